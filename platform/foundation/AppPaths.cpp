#include "platform/foundation/AppPaths.h"

#include <QDir>

namespace {
QString xdgDir(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    return QDir::homePath() + fallbackUnderHome;
}
const QString appName = QStringLiteral("Velloraph");
} // namespace

QString AppPaths::documentsDir()
{
    return xdgDir("XDG_DATA_HOME", QStringLiteral("/.local/share")) + u'/' + appName + QStringLiteral("/Documents");
}

QString AppPaths::configDir()
{
    return xdgDir("XDG_CONFIG_HOME", QStringLiteral("/.config")) + u'/' + appName;
}

QString AppPaths::settingsFile()
{
    return configDir() + QStringLiteral("/UserDefaults.json");
}

QString AppPaths::cacheDir()
{
    return xdgDir("XDG_CACHE_HOME", QStringLiteral("/.cache")) + u'/' + appName;
}

QString AppPaths::tempDir()
{
    return QDir::tempPath();
}
