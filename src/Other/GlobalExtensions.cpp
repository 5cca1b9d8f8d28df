/*
 * Free helpers for text, images, settings and temporary files. The text helpers strip markup from
 * titles and descriptions, and formatDuration turns seconds into "00h 00m 00s" form. None keeps
 * state between calls except the compiled patterns held in function-local statics.
 */
#include "Other/GlobalExtensions.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileStorage.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/UserDefaults.h"

#include <QPainter>
#include <QRegularExpression>
#include <QUuid>
#include <cmath>

// Two texts count as duplicates when their NFC forms are equal, so a precomposed accented letter
// and its decomposed form match. The first occurrence is kept as written, and the original order
// is preserved.
QStringList removingDuplicates(const QStringList& texts)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString& text : texts) {
        const QString normalized = text.normalized(QString::NormalizationForm_C);
        if (!seen.contains(normalized)) {
            seen.insert(normalized);
            result.append(text);
        }
    }
    return result;
}

// SourceIn keeps the drawn image's alpha and replaces every color with `color`, giving a one-color
// silhouette of the image's shape.
QImage tinted(const QImage& image, const Color& color)
{
    if (image.isNull()) {
        return {};
    }
    // Paint in pixels, then give the result the source's device pixel ratio.
    QImage source = image;
    // A ratio of 1 makes drawImage copy pixels one to one instead of scaling them by the source's
    // ratio.
    source.setDevicePixelRatio(1.0);
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.drawImage(0, 0, source);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(result.rect(), color.resolved());
    }
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

// Returns absent when the key holds no data; otherwise, returns whatever unarchiving the stored
// bytes as a color gives.
std::optional<Color> colorForKey(const UserDefaults& defaults, const QString& key)
{
    const std::optional<QByteArray> data = defaults.dataValue(key);
    if (!data) {
        return std::nullopt;
    }
    return KeyedArchive::unarchivedColor(*data);
}

QString formatDuration(double seconds)
{
    // 2^63 itself does not fit; every double below it does.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(seconds) || seconds >= limit || seconds < -limit) {
        return QStringLiteral("00s");
    }
    // The conversion truncates toward zero. For example, 3725.9 becomes 3725, so h = 1, m = 62 -
    // 60 = 2, r = 5, and the text is "01h 02m 05s"; 59 gives "59s".
    const qint64 s = qint64(seconds);
    const qint64 h = s / 3600;
    const qint64 m = s / 60 - h * 60;
    const qint64 r = s % 60;
    if (h != 0) {
        return QString::asprintf("%.2lldh %.2lldm %.2llds", h, m, r);
    }
    if (m != 0) {
        return QString::asprintf("%.2lldm %.2llds", m, r);
    }
    return QString::asprintf("%.2llds", r);
}

QString strippingHTML(const QString& html)
{
    // Applied in order, each to the result of the one before; "&amp;" goes before "&lt;" and
    // "&gt;", so "&amp;lt;" ends as "<".
    static const std::pair<QRegularExpression, QString> replacements[] = {
        {QRegularExpression(QStringLiteral("</p><p>")), QStringLiteral("\n\n")},
        {QRegularExpression(QStringLiteral("<br>")), QStringLiteral("\n")},
        {QRegularExpression(QStringLiteral("<br />")), QStringLiteral("\n")},
        {QRegularExpression(QStringLiteral("<br/>")), QStringLiteral("\n")},
        {QRegularExpression(QStringLiteral("<[^>]+>")), QString()},
        {QRegularExpression(QStringLiteral("&apos;")), QStringLiteral("'")},
        {QRegularExpression(QStringLiteral("&quot;")), QStringLiteral("\"")},
        {QRegularExpression(QStringLiteral("&amp;")), QStringLiteral("&")},
        {QRegularExpression(QStringLiteral("&nbsp;")), QStringLiteral(" ")},
        {QRegularExpression(QStringLiteral("&lt;")), QStringLiteral("<")},
        {QRegularExpression(QStringLiteral("&gt;")), QStringLiteral(">")},
        {QRegularExpression(QStringLiteral("&#39;")), QStringLiteral("'")},
    };
    // Tags are removed before entities are decoded, so an escaped "&lt;b&gt;" survives as the text
    // "<b>".
    QString text = html;
    for (const auto& [pattern, replacement] : replacements) {
        text.replace(pattern, replacement);
    }
    return text;
}

QString plainDescription(const QString& description)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    // Tags are removed and the text trimmed before the five entities below are decoded. Any other
    // entity, such as "&amp;", stays as written.
    QString text = QString(description).remove(tag).trimmed();
    text.replace(QStringLiteral("&#8217;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&#8230;"), QStringLiteral("..."));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    return text;
}

QUrl makeTemporaryAudioAsset(const QByteArray& bytes)
{
    const QString path =
        AppPaths::tempDir() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mp3");
    // A failed write is only printed, and the URL of the intended path is returned either way.
    QString error;
    if (!FileStorage::writeFileAtomically(path, bytes, &error)) {
        Console::print(QStringLiteral("could not write temporary audio %1: %2").arg(path, error));
    }
    return QUrl::fromLocalFile(path);
}
