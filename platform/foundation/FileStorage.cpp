/*
 * Resolves relative paths under the documents folder and reads, writes, copies and removes files
 * there. Reads go through openRegularFile, which opens the path non-blocking and refuses anything
 * but a regular file before Qt is handed the descriptor. Writes go through a QSaveFile opened
 * unbuffered, so the old file is replaced only by commit() after every byte is written. A failed
 * write cancels the replacement and leaves the old file in place. Each failing function sets the
 * optional error text when one is passed.
 */
#include "platform/foundation/FileStorage.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void setError(QString* error, const QString& text)
{
    if (error) {
        *error = text;
    }
}

// Whether nothing is left at the path (a link that points nowhere is still something).
bool isGone(const QString& path)
{
    const QFileInfo info(path);
    return !info.exists() && !info.isSymLink();
}

// A folder goes with its contents; a link goes itself, whatever it points to. What is gone by
// the time it is removed counts as removed, and its folder still goes: another removal may take
// it first (the image cache clears its own folder on a thread of its own while the caches
// folder around it is cleared).
bool removeEntry(const QFileInfo& entry)
{
    const QString path = entry.filePath();
    // A link to a folder is removed as a link, never followed into its target's contents.
    if (entry.isDir() && !entry.isSymLink()) {
        bool emptied = true;
        const QFileInfoList children =
            QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& child : children) {
            // Every child is tried even after a failure; once any removal fails, emptied stays
            // false.
            emptied = removeEntry(child) && emptied;
        }
        // rmdir runs only when every child went, yet a folder already gone counts as removed
        // either way.
        return (emptied && QDir().rmdir(path)) || isGone(path);
    }
    return QFile::remove(path) || isGone(path);
}
} // namespace

std::optional<QString> FileStorage::absolutePath(const QString& relativePath)
{
    // Empty, absolute and NUL-holding paths are refused. For example, "/etc/x" gives nullopt,
    // while "a/b.json" becomes the documents folder plus "/a/b.json".
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath) || relativePath.contains(QChar(0))) {
        return std::nullopt;
    }
    const QStringList components = relativePath.split(u'/');
    // Any ".." component is refused, even in "a/../b"; "." and empty components such as "a//b"
    // pass.
    if (components.contains(QStringLiteral(".."))) {
        return std::nullopt;
    }
    return AppPaths::documentsDir() + u'/' + relativePath;
}

bool FileStorage::openRegularFile(QFile& file, const QString& path, QString* error)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO. The type is then checked with fstat on the
    // open descriptor, so the object checked is the one that is read.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        setError(error, qt_error_string(errno));
        return false;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        setError(error, QStringLiteral("not a regular file"));
        return false;
    }
    file.setFileName(path);
    // On success the QFile owns the descriptor and closes it; on failure it is closed here.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        setError(error, file.errorString());
        return false;
    }
    return true;
}

std::optional<QByteArray> FileStorage::readRegularFile(const QString& path, QString* error, qint64 maxBytes)
{
    QFile file;
    if (!openRegularFile(file, path, error)) {
        return std::nullopt;
    }
    // A negative maxBytes reads the whole file; otherwise at most maxBytes bytes are read, and a
    // longer file is not an error.
    const QByteArray bytes = maxBytes < 0 ? file.readAll() : file.read(maxBytes);
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        return std::nullopt;
    }
    return bytes;
}

bool FileStorage::writeAll(QFileDevice& file, QByteArrayView bytes)
{
    // A write may take fewer bytes than asked, so the rest is written again until nothing is left;
    // a write of zero bytes or an error gives false.
    while (!bytes.isEmpty()) {
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0) {
            return false;
        }
        bytes = bytes.sliced(written);
    }
    return true;
}

namespace {

// Opens the file for replacing it whole, creating missing folders. Unbuffered, so a failed
// write (a full disk) fails at the write: a buffered write fails only in commit()'s flush,
// which QSaveFile does not check, and the cut-off file would replace the old one.
bool openForReplacing(QSaveFile& file, QString* error)
{
    const QFileInfo info(file.fileName());
    if (!QDir().mkpath(info.absolutePath())) {
        setError(error, QStringLiteral("cannot create folder %1").arg(info.absolutePath()));
        return false;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

bool commit(QSaveFile& file, QString* error)
{
    if (!file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

} // namespace

bool FileStorage::writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!openForReplacing(file, error)) {
        return false;
    }
    if (!writeAll(file, bytes)) {
        setError(error, file.errorString());
        // A cancelled QSaveFile discards its temporary file, so the file at path stays as it was.
        file.cancelWriting();
        return false;
    }
    return commit(file, error);
}

bool FileStorage::copyFileAtomically(const QString& sourcePath, const QString& path, QString* error)
{
    // The copy goes in pieces of 1 MiB (1 << 20 bytes), so a large source is never held whole in
    // memory.
    constexpr qint64 piece = 1 << 20;
    QFile source;
    if (!openRegularFile(source, sourcePath, error)) {
        return false;
    }
    QSaveFile file(path);
    if (!openForReplacing(file, error)) {
        return false;
    }
    while (!source.atEnd()) {
        const QByteArray bytes = source.read(piece);
        // An empty read before the end counts as a read error and is reported with the source's
        // error text.
        if (bytes.isEmpty() || !writeAll(file, bytes)) {
            setError(error, bytes.isEmpty() ? source.errorString() : file.errorString());
            file.cancelWriting();
            return false;
        }
    }
    return commit(file, error);
}

bool FileStorage::save(const QString& relativePath, const QJsonValue& value, QString* error)
{
    const std::optional<QByteArray> text = Json::write(value);
    if (!text) {
        // When the value cannot be written as text, nothing on disk is touched.
        setError(error, QStringLiteral("the value holds a number that JSON cannot represent"));
        return false;
    }
    return saveBytes(relativePath, *text, error);
}

bool FileStorage::saveBytes(const QString& relativePath, const QByteArray& bytes, QString* error)
{
    const std::optional<QString> path = absolutePath(relativePath);
    if (!path) {
        setError(error, QStringLiteral("refused path %1").arg(relativePath));
        return false;
    }
    return writeFileAtomically(*path, bytes, error);
}

std::optional<QJsonValue> FileStorage::read(const QString& relativePath, QString* error)
{
    const std::optional<QByteArray> bytes = readBytes(relativePath, error);
    // A read failure and a parse failure both give nullopt, with the error text of whichever step
    // failed.
    return bytes ? Json::parse(*bytes, error) : std::nullopt;
}

std::optional<QByteArray> FileStorage::readBytes(const QString& relativePath, QString* error)
{
    const std::optional<QString> path = absolutePath(relativePath);
    if (!path) {
        setError(error, QStringLiteral("refused path %1").arg(relativePath));
        return std::nullopt;
    }
    return readRegularFile(*path, error);
}

std::optional<QString> FileStorage::existingPath(const QString& relativePath)
{
    const std::optional<QString> path = absolutePath(relativePath);
    // QFileInfo::exists follows links, so a link whose target is missing gives nullopt.
    if (!path || !QFileInfo::exists(*path)) {
        return std::nullopt;
    }
    return path;
}

bool FileStorage::remove(const QString& relativePath, QString* error)
{
    const std::optional<QString> path = absolutePath(relativePath);
    if (!path) {
        setError(error, QStringLiteral("refused path %1").arg(relativePath));
        return false;
    }
    const QFileInfo info(*path);
    // A path with nothing at it counts as removed, but a dangling link is still removed.
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    const bool removed = removeEntry(info);
    if (!removed) {
        setError(error, QStringLiteral("cannot remove %1").arg(relativePath));
    }
    return removed;
}

bool FileStorage::clearFolder(const QString& folder, QString* error)
{
    const QFileInfo info(folder);
    if (!info.exists()) {
        return true;
    }
    // A folder that cannot be listed fails before anything in it is removed.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
        setError(error, QStringLiteral("cannot list %1").arg(folder));
        return false;
    }
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Failures of single entries are ignored, so the result is true whenever the folder could
        // be listed.
        removeEntry(entry);
    }
    return true;
}
