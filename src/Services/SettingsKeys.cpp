/*
 * Resolves three settings that need more than a store read: the system locale's region code, and
 * the directory address and cloud folder, where an environment variable with a non-empty value
 * wins over the stored text.
 */
#include "Services/SettingsKeys.h"

#include "Model/GlobalStruct.h"
#include "platform/foundation/Console.h"

#include <QDir>

QString SettingsKeys::localeRegionCode()
{
    return GlobalStruct::regionCode(QLocale::system());
}

QString SettingsKeys::directoryBaseUrl(const UserDefaults& defaults)
{
    const QString fromEnvironment = qEnvironmentVariable("VELLORAPH_DIRECTORY_URL");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    // A stored empty text is returned as it is; only a missing or non-text key falls back to the
    // default.
    return read(directoryBaseURL, defaults).value_or(directoryBaseURL.fallback());
}

std::optional<QString> SettingsKeys::cloudFolderPath(const UserDefaults& defaults)
{
    QString path = qEnvironmentVariable("VELLORAPH_CLOUD_FOLDER");
    if (path.isEmpty()) {
        path = read(cloudFolder, defaults).value_or(QString());
    }
    if (path.isEmpty()) {
        return std::nullopt;
    }
    if (!QDir::isAbsolutePath(path)) {
        Console::print(QStringLiteral("cloud folder is not an absolute path: ") + path);
        return std::nullopt;
    }
    // cleanPath turns "/a/b/../c/" into "/a/c".
    return QDir::cleanPath(path);
}
