/*
 * Handles launch, names the scene configuration and opens the support page for the application
 * delegate; its menu bar is built in the menu bar source.
 */
#include "App/AppDelegate.h"

#include "Services/WatchSessionManager.h"

#include <QDesktopServices>

bool AppDelegate::didFinishLaunching()
{
    WatchSessionManager& watch = WatchSessionManager::shared();
    if (watch.session()) {
        watch.activateSession();
    }
    return true;
}

SceneConfiguration AppDelegate::configurationForConnectingSceneSession(const QString& role) const
{
    return {QStringLiteral("Default Configuration"), role};
}

QUrl AppDelegate::supportUrl()
{
    return QUrl(QStringLiteral("https://velloraph.org/support"));
}

void AppDelegate::supportPage()
{
    const QUrl url = supportUrl();
    // An invalid URL is ignored and is never handed to the desktop.
    if (url.isValid()) {
        QDesktopServices::openUrl(url);
    }
}
