#include "platform/system/CloudContainer.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/UserDefaults.h"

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

std::optional<QString> CloudContainer::chosenFolder()
{
    QString folder = qEnvironmentVariable("VELLORAPH_CLOUD_FOLDER");
    if (folder.isEmpty()) {
        // The settings key of the same name in the app's settings table; read here directly
        // because this layer knows nothing of the app.
        folder = UserDefaults::standard().stringValue(QStringLiteral("cloudFolder")).value_or(QString());
    }
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        return std::nullopt;
    }
    return QDir::cleanPath(folder);
}

std::optional<QString> CloudContainer::containerPath()
{
    const std::optional<QString> folder = chosenFolder();
    if (!folder || !QFileInfo(*folder).isDir()) {
        return std::nullopt;
    }
    const QString container = resolved(*folder) + QStringLiteral("/Velloraph");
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
