#include "platform/system/CloudContainer.h"

#include "platform/foundation/AppPaths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// One folder lies inside the other, or they are the same folder.
bool overlaps(const QString& a, const QString& b)
{
    const QString left = QDir::cleanPath(a) + u'/';
    const QString right = QDir::cleanPath(b) + u'/';
    return left.startsWith(right) || right.startsWith(left);
}

// The real location of a folder (links resolved) when it exists, else its clean path.
QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace

std::optional<QString> CloudContainer::containerPath(const std::optional<QString>& chosenFolder)
{
    if (!chosenFolder || !QDir::isAbsolutePath(*chosenFolder) || !QFileInfo(*chosenFolder).isDir()) {
        return std::nullopt;
    }
    const QString container = resolved(*chosenFolder) + QStringLiteral("/Velloraph");
    if (overlaps(documentsPath(container), resolved(AppPaths::documentsDir()))) {
        return std::nullopt;
    }
    if (!QFileInfo(container).isDir() && !QDir().mkdir(container)) {
        return std::nullopt;
    }
    return container;
}

QString CloudContainer::documentsPath(const QString& container)
{
    return container + QStringLiteral("/Documents");
}
