/*
 * Converts a KeyedArchive to and from JSON bytes through Json::write and Json::parse. Entries are
 * kept in a QMap by key: encode adds or replaces them, and each typed getter returns a value only
 * when the stored alternative matches its type. toData wraps each entry as a one-key object that
 * names its kind. fromData checks the archive marker and the class before it decodes the entries
 * one at a time, keeping those that decode and dropping the rest. archivedColor and
 * unarchivedColor form a round trip for one colour under class Color and key color.
 */
#include "platform/foundation/KeyedArchive.h"

#include "platform/foundation/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>
#include <cmath>

// Bytes form: {"archive":"velloraph.keyed.1","class":NAME,"entries":{KEY:{KIND:VALUE}}}
// with KIND one of text, number, data (base64), date (seconds since 2001-01-01 UTC) and
// color ({"system":NAME} or {"rgba":[r,g,b,a]} with components from 0 to 1).
namespace {

// Written into every archive; fromData refuses text whose marker does not match exactly.
const QString kMagic = QStringLiteral("velloraph.keyed.1");
const QDateTime& referenceDate()
{
    // Built once, on first use. Every date entry is stored as seconds relative to it.
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

// The date `seconds` after the reference date; nullopt when the milliseconds would not fit
// the 64-bit count a date keeps (a corrupt archive: {"date":1e16}).
std::optional<QDateTime> dateAfterReference(double seconds)
{
    constexpr double maxMs = 9.2e18; // below 2^63, with room for the reference date's own count
    const double ms = seconds * 1000.0;
    if (!(std::fabs(ms) <= maxMs)) { // also refuses NaN
        return std::nullopt;
    }
    // Rounded, not truncated: a written date is milliseconds / 1000, and 16501.099 * 1000 comes
    // out a hair below 16501099, which truncation would turn into a date one millisecond earlier
    // at every save.
    return QDateTime::fromMSecsSinceEpoch(referenceDate().toMSecsSinceEpoch() + std::llround(ms), Qt::UTC);
}

QJsonValue encodeColor(const Color& color)
{
    // A system colour keeps only its name, so decoding gives back a system colour, not fixed
    // components.
    if (color.isSystem()) {
        return QJsonObject{{QStringLiteral("system"), color.systemName()}};
    }
    const QColor c = color.resolved(false);
    return QJsonObject{{QStringLiteral("rgba"), QJsonArray{c.redF(), c.greenF(), c.blueF(), c.alphaF()}}};
}

std::optional<Color> decodeColor(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    // A value that is not an object reads as an empty object, so it fails both checks and ends in
    // nullopt.
    if (object.value(QStringLiteral("system")).isString()) {
        return Color::system(object.value(QStringLiteral("system")).toString());
    }
    const QJsonArray rgba = object.value(QStringLiteral("rgba")).toArray();
    if (rgba.size() != 4) {
        return std::nullopt;
    }
    for (const QJsonValue& component : rgba) {
        // Every component must be a number from 0 to 1; [1, 0.5, 0, 1.2] or a text component
        // refuses the whole colour.
        if (!component.isDouble() || component.toDouble() < 0 || component.toDouble() > 1) {
            return std::nullopt;
        }
    }
    return Color::fixed(QColor::fromRgbF(float(rgba[0].toDouble()), float(rgba[1].toDouble()),
                                         float(rgba[2].toDouble()), float(rgba[3].toDouble())));
}

QJsonValue encodeEntry(const KeyedArchive::Entry& entry)
{
    return std::visit(
        [](const auto& v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            // There is one branch for each alternative of Entry, and the final else covers Color,
            // the only one left.
            if constexpr (std::is_same_v<T, QString>) {
                return QJsonObject{{QStringLiteral("text"), v}};
            } else if constexpr (std::is_same_v<T, double>) {
                return QJsonObject{{QStringLiteral("number"), v}};
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                return QJsonObject{{QStringLiteral("data"), QString::fromLatin1(v.toBase64())}};
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                // Milliseconds are stored as fractional seconds: 16501099 ms after the reference
                // date is written as 16501.099.
                return QJsonObject{{QStringLiteral("date"), double(referenceDate().msecsTo(v)) / 1000.0}};
            } else {
                return QJsonObject{{QStringLiteral("color"), encodeColor(v)}};
            }
        },
        entry);
}

std::optional<KeyedArchive::Entry> decodeEntry(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    // The object must hold exactly one key, naming the kind; a non-object, an empty object and an
    // object with two keys are all refused.
    if (object.size() != 1) {
        return std::nullopt;
    }
    const QString kind = object.begin().key();
    const QJsonValue v = object.begin().value();
    // A known kind whose value has the wrong JSON type falls through every test to nullopt.
    if (kind == u"text" && v.isString()) {
        return KeyedArchive::Entry(v.toString());
    }
    if (kind == u"number" && v.isDouble()) {
        return KeyedArchive::Entry(v.toDouble());
    }
    if (kind == u"data" && v.isString()) {
        // Decoding aborts on characters outside base64, so corrupt data drops the entry instead of
        // giving altered bytes.
        if (auto bytes = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors)) {
            return KeyedArchive::Entry(*bytes);
        }
    }
    if (kind == u"date" && v.isDouble()) {
        if (auto date = dateAfterReference(v.toDouble())) {
            return KeyedArchive::Entry(*date);
        }
    }
    if (kind == u"color") {
        if (auto color = decodeColor(v)) {
            return KeyedArchive::Entry(*color);
        }
    }
    return std::nullopt;
}

template <typename T>
std::optional<T> entryOf(const QMap<QString, KeyedArchive::Entry>& entries, const QString& key)
{
    const auto it = entries.constFind(key);
    // A missing key and a key holding another alternative both give nullopt: number(k) on a text
    // entry reads as absent.
    if (it != entries.cend() && std::holds_alternative<T>(*it)) {
        return std::get<T>(*it);
    }
    return std::nullopt;
}

} // namespace

KeyedArchive::KeyedArchive(QString className)
    : m_className(std::move(className))
{
}

void KeyedArchive::encode(const QString& key, const Entry& entry)
{
    // QMap::insert replaces an entry with the same key, so the last encode wins.
    m_entries.insert(key, entry);
}

std::optional<QString> KeyedArchive::text(const QString& key) const { return entryOf<QString>(m_entries, key); }
std::optional<double> KeyedArchive::number(const QString& key) const { return entryOf<double>(m_entries, key); }
std::optional<QByteArray> KeyedArchive::data(const QString& key) const { return entryOf<QByteArray>(m_entries, key); }
std::optional<QDateTime> KeyedArchive::date(const QString& key) const { return entryOf<QDateTime>(m_entries, key); }
std::optional<Color> KeyedArchive::color(const QString& key) const { return entryOf<Color>(m_entries, key); }

QByteArray KeyedArchive::toData() const
{
    QJsonObject entries;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        entries.insert(it.key(), encodeEntry(it.value()));
    }
    const QJsonObject root{{QStringLiteral("archive"), kMagic},
                           {QStringLiteral("class"), m_className},
                           {QStringLiteral("entries"), entries}};
    // Non-finite numbers cannot be archived; they are written as absent entries.
    if (auto text = Json::write(root)) {
        return *text;
    }
    // Each encoded entry is written on its own to find those that fail; only the failing ones are
    // left out, and the rest keep their values.
    QJsonObject finiteEntries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (Json::write(it.value())) {
            finiteEntries.insert(it.key(), it.value());
        }
    }
    QJsonObject finiteRoot = root;
    finiteRoot.insert(QStringLiteral("entries"), finiteEntries);
    // Empty bytes come back only if even the trimmed root cannot be written.
    return Json::write(finiteRoot).value_or(QByteArray());
}

std::optional<KeyedArchive> KeyedArchive::fromData(const QByteArray& bytes)
{
    const std::optional<QJsonValue> root = Json::parse(bytes);
    if (!root || !root->isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = root->toObject();
    // The marker must match and the class must be a string; an empty class string is accepted.
    if (object.value(QStringLiteral("archive")).toString() != kMagic || !object.value(QStringLiteral("class")).isString()) {
        return std::nullopt;
    }
    KeyedArchive archive(object.value(QStringLiteral("class")).toString());
    // A missing or non-object entries field gives an empty object, so the archive simply has no
    // entries.
    const QJsonObject entries = object.value(QStringLiteral("entries")).toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (auto entry = decodeEntry(it.value())) {
            archive.encode(it.key(), *entry);
        }
    }
    return archive;
}

QByteArray KeyedArchive::archivedColor(const Color& color)
{
    KeyedArchive archive(QStringLiteral("Color"));
    archive.encode(QStringLiteral("color"), color);
    return archive.toData();
}

std::optional<Color> KeyedArchive::unarchivedColor(const QByteArray& bytes)
{
    const std::optional<KeyedArchive> archive = fromData(bytes);
    // An archive of another class is refused even when it holds a colour under the same key.
    if (!archive || archive->className() != u"Color") {
        return std::nullopt;
    }
    return archive->color(QStringLiteral("color"));
}
