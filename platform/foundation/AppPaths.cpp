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
    // Qt gives an empty path when $TMPDIR names no existing folder; an empty folder would put
    // temporary files at the root, so the configured folder is kept and writes there fail.
    const QString path = QDir::tempPath();
    if (!path.isEmpty()) {
        return path;
    }
    const QString configured = qEnvironmentVariable("TMPDIR");
    return QDir::isAbsolutePath(configured) ? QDir::cleanPath(configured) : QStringLiteral("/tmp");
}
