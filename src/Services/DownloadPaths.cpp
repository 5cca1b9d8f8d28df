#include "Services/DownloadPaths.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/FileOrigin.h"
#include "platform/foundation/FileStorage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <cstdio>

namespace {

const QString folder = QStringLiteral("downloaded/");
constexpr qsizetype maximumNameBytes = 255; // of one file name, on every Linux file system

// The title as one file name (see the header), uncut; nullopt for a refused title. Copies made
// before control characters were replaced carry them as they are (`earlierRule`).
std::optional<QString> titleName(const QString& title, bool earlierRule = false)
{
    QString name = title;
    name.remove(QChar(0));
    if (name.split(u'/').contains(QStringLiteral(".."))) {
        return std::nullopt;
    }
    if (!earlierRule) {
        name = DownloadPaths::controlsReplaced(name);
    }
    name.replace(u' ', QStringLiteral("%20"));
    name.replace(u'/', QStringLiteral("%2F"));
    if (name == u"." || name == u"..") {
        return std::nullopt;
    }
    return name;
}

// The name cut at a character boundary so that it and the ending fit in one file name.
QString fitted(const QString& name, const QString& ending)
{
    const QByteArray bytes = QFile::encodeName(name);
    qsizetype end = maximumNameBytes - QFile::encodeName(ending).size();
    if (bytes.size() <= end) {
        return name;
    }
    while (end > 0 && (uchar(bytes[end]) & 0xC0) == 0x80) {
        --end; // a continuation byte: the character it belongs to would be cut
    }
    return QFile::decodeName(bytes.first(end));
}

struct Names {
    QString plain;       // the title's name
    QString distinct;    // the title's name with digits of the stream address
    QStringList lookups; // the names a copy may have, in the order they are looked up
};

std::optional<Names> namesOf(const QString& title, const QString& streamUrl)
{
    const std::optional<QString> name = titleName(title);
    if (!name) {
        return std::nullopt;
    }
    const QString digits = QString::fromLatin1(
        QCryptographicHash::hash(streamUrl.toUtf8(), QCryptographicHash::Sha256).toHex().first(8));
    const QString distinctEnding = u'-' + digits + DownloadPaths::mp3Extension;
    Names names{folder + fitted(*name, DownloadPaths::mp3Extension) + DownloadPaths::mp3Extension,
                folder + fitted(*name, distinctEnding) + distinctEnding,
                {}};
    // The distinct name first: on a file system that records no addresses, the title's name
    // may hold another episode's copy.
    names.lookups = {names.distinct, names.plain};
    const std::optional<QString> earlier = titleName(title, true);
    if (earlier && *earlier != *name) {
        names.lookups.append(folder + *earlier + DownloadPaths::mp3Extension);
    }
    return names;
}

bool isCopyOf(const QString& path, const QString& streamUrl)
{
    const std::optional<QString> origin = FileOrigin::read(path);
    return !origin || *origin == streamUrl;
}

} // namespace

QString DownloadPaths::controlsReplaced(const QString& text)
{
    QString replaced;
    replaced.reserve(text.size());
    for (const QChar c : text) {
        replaced += c.category() == QChar::Other_Control ? QString::fromLatin1(QString(c).toUtf8().toPercentEncoding()) : QString(c);
    }
    return replaced;
}

std::optional<QString> DownloadPaths::relativePath(const QString& title, const QString& extension)
{
    const std::optional<QString> name = titleName(title);
    return name ? std::optional(folder + fitted(*name, extension) + extension) : std::nullopt;
}

std::optional<QString> DownloadPaths::existingCopy(const Episode& episode)
{
    const std::optional<Names> names = namesOf(episode.title, episode.streamUrl);
    if (!names) {
        return std::nullopt;
    }
    for (const QString& name : names->lookups) {
        const std::optional<QString> path = FileStorage::existingPath(name);
        if (path && isCopyOf(*path, episode.streamUrl)) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<QString> DownloadPaths::receivingPath(const Episode& episode)
{
    if (!titleName(episode.title)) {
        return std::nullopt;
    }
    const QByteArray key = (episode.title + u'\n' + episode.streamUrl).toUtf8();
    return FileStorage::absolutePath(folder + u'.' +
                                     QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) +
                                     QStringLiteral(".part"));
}

QString DownloadPaths::folderPath()
{
    return AppPaths::documentsDir() + u'/' + folder;
}

bool DownloadPaths::isReceivingName(const QString& fileName)
{
    // "." and the 64 hexadecimal digits of a SHA-256 (receivingPath), then what the file
    // system's temporary name adds: six letters or digits.
    static const QRegularExpression name(QStringLiteral("^\\.[0-9a-f]{64}\\.part(\\.[A-Za-z0-9]{6})?$"));
    return name.match(fileName).hasMatch();
}

bool DownloadPaths::putInPlace(const QString& receivedPath, const QString& title, const QString& streamUrl, QString* error)
{
    const std::optional<Names> names = namesOf(title, streamUrl);
    const std::optional<QString> plain = names ? FileStorage::absolutePath(names->plain) : std::nullopt;
    const std::optional<QString> distinct = names ? FileStorage::absolutePath(names->distinct) : std::nullopt;
    if (!plain || !distinct) {
        *error = QStringLiteral("the title names no file");
        return false;
    }
    // The title's name only where the copy can say whose it is, and no other episode's copy is there.
    const bool recorded = FileOrigin::write(receivedPath, streamUrl);
    const bool plainIsFree = !QFileInfo::exists(*plain) || isCopyOf(*plain, streamUrl);
    const QString& target = recorded && plainIsFree && !QFileInfo::exists(*distinct) ? *plain : *distinct;
    // Unlike QFile::rename, rename(2) replaces an earlier copy in one step.
    if (std::rename(QFile::encodeName(receivedPath).constData(), QFile::encodeName(target).constData()) != 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(target, qt_error_string(errno));
        return false;
    }
    return true;
}
