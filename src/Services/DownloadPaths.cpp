#include "Services/DownloadPaths.h"

#include "platform/foundation/FileStorage.h"

#include <QStringList>

std::optional<QString> DownloadPaths::relativePath(const QString& title, const QString& extension)
{
    QString name = title;
    name.remove(QChar(0));
    if (name.split(u'/').contains(QStringLiteral(".."))) {
        return std::nullopt;
    }
    name.replace(u' ', QStringLiteral("%20"));
    name.replace(u'/', QStringLiteral("%2F"));
    if (name == u"." || name == u"..") {
        return std::nullopt;
    }
    return QStringLiteral("downloaded/") + name + extension;
}

std::optional<QString> DownloadPaths::existingCopy(const QString& title)
{
    const std::optional<QString> path = relativePath(title);
    return path ? FileStorage::existingPath(*path) : std::nullopt;
}
