/*
 * Reads and writes a file's origin address as an extended attribute, stored as UTF-8 bytes with no
 * terminating NUL.
 */
#include "platform/foundation/FileOrigin.h"

#include <QByteArray>
#include <QFile>
#include <sys/xattr.h>

namespace {

constexpr const char* attribute = "user.xdg.origin.url";

} // namespace

std::optional<QString> FileOrigin::read(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // The first call passes no buffer and only learns the value's size; the second fills a buffer
    // of that size. A value that shrank in between is cut to what was read, and one that grew
    // makes the second call fail.
    const ssize_t size = ::getxattr(name.constData(), attribute, nullptr, 0);
    if (size < 0) {
        return std::nullopt;
    }
    QByteArray value(size, Qt::Uninitialized);
    const ssize_t read = ::getxattr(name.constData(), attribute, value.data(), value.size());
    if (read < 0) {
        return std::nullopt;
    }
    value.truncate(read);
    return QString::fromUtf8(value);
}

bool FileOrigin::write(const QString& path, const QString& address)
{
    const QByteArray value = address.toUtf8();
    return ::setxattr(QFile::encodeName(path).constData(), attribute, value.constData(), value.size(), 0) == 0;
}
