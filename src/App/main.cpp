// The program entry: one running program per session (a later launch hands its request to
// it and exits), then the application delegate, the window scene and the menu bar.
#include "App/AppDelegate.h"
#include "App/SceneDelegate.h"
#include "Services/CloudDataManager.h"
#include "platform/foundation/MainQueue.h"
#include "platform/system/Mpris.h"
#include "platform/system/SingleInstance.h"

#include <QApplication>
#include <QMainWindow>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velloraph"));
    QApplication::setDesktopFileName(QStringLiteral("velloraph"));
    std::setlocale(LC_NUMERIC, "C"); // libmpv requires the C numeric locale

    const LaunchRequest request = LaunchRequest::fromArguments(QApplication::arguments().mid(1));
    SingleInstance instance;
    if (!instance.registerPrimary() && SingleInstance::forward(request)) {
        return 0;
    }
    CloudDataManager::installAsMirror(); // every successful save of a library file now mirrors
    // The desktop's media keys and now-playing panel, over the centres the player uses.
    Mpris mediaControls(NowPlayingInfoCenter::defaultCenter(), RemoteCommandCenter::shared());

    AppDelegate appDelegate;
    appDelegate.didFinishLaunching();
    const SceneConfiguration configuration = appDelegate.configurationForConnectingSceneSession(QStringLiteral("window"));

    QMainWindow window;
    window.setObjectName(configuration.name);
    window.resize(1280, 800);
    SceneDelegate scene;
    scene.window = &window;
    scene.sceneWillConnect();
    scene.setMenuBarSequences(appDelegate.buildMenu(&window, scene.keyCommandDispatcher(), scene.rootViewController()));
    scene.followSceneLife();
    QObject::connect(&instance, &SingleInstance::activated, &scene, [&scene] { scene.handleLaunchRequest({}); });
    QObject::connect(&instance, &SingleInstance::fileOpened, &scene, [&scene](const QString& path) {
        scene.handleLaunchRequest({LaunchRequest::Kind::OpenFile, path});
    });
    QObject::connect(&instance, &SingleInstance::activityContinued, &scene, [&scene](const QString& type) {
        scene.handleLaunchRequest({LaunchRequest::Kind::Activity, type});
    });
    QObject::connect(&instance, &SingleInstance::quickActionPerformed, &scene, [&scene](const QString& type) {
        scene.handleLaunchRequest({LaunchRequest::Kind::QuickAction, type});
    });

    window.show();
    if (request.kind != LaunchRequest::Kind::None) {
        MainQueue::async([&scene, request] { scene.handleLaunchRequest(request); });
    }
    return QApplication::exec();
}
