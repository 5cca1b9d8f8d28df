// The program entry: one running program per session (a later launch hands its request to
// it and exits), then the application delegate, the window scene and the menu bar.
#include "App/AppDelegate.h"
#include "App/SceneDelegate.h"
#include "Services/CloudDataManager.h"
#include "Settings/IconViewController.h"
#include "platform/foundation/MainQueue.h"
#include "platform/media/MediaLibraries.h"
#include "platform/system/AlternateIcons.h"
#include "platform/system/Mpris.h"
#include "platform/system/SingleInstance.h"
#include "platform/ui/FirstFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QMainWindow>
#include <QThreadPool>
#include <clocale>
#include <cstdio>

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    MediaLibraries::useOneHeap();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velloraph"));
    QApplication::setApplicationVersion(QStringLiteral(VELLORAPH_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("velloraph"));
    std::setlocale(LC_NUMERIC, "C"); // libmpv requires the C numeric locale

    const LaunchRequest request = LaunchRequest::fromArguments(QApplication::arguments().mid(1));
    SingleInstance instance;
    switch (instance.start(request)) {
    case SingleInstance::Launch::HandedOver:
        return 0;
    case SingleInstance::Launch::NotAnswered:
        return 1;
    case SingleInstance::Launch::RunsHere:
        break;
    }
    // The font files and the text shaper load on a worker thread while this one builds the
    // window; the first text measured would wait for them. Only the program itself starts
    // this: a launch that exits at once would tear the application down under the worker,
    // which then finds no font database.
    QThreadPool::globalInstance()->start([] { QFontMetricsF(QApplication::font()).horizontalAdvance(QStringLiteral("Velloraph")); });
    CloudDataManager::installAsMirror(); // every successful save of a library file now mirrors
    // The icon chosen on the icon screen in an earlier run shows from the first frame.
    AlternateIcons::declare(IconViewController::primaryIconFile, IconViewController::alternateIconFiles());
    // The desktop's media keys and now-playing panel, over the centres the player uses.
    Mpris mediaControls(NowPlayingInfoCenter::defaultCenter(), RemoteCommandCenter::shared());

    AppDelegate appDelegate;
    appDelegate.didFinishLaunching();
    const SceneConfiguration configuration = appDelegate.configurationForConnectingSceneSession(QStringLiteral("window"));

    QMainWindow window;
    window.setObjectName(configuration.name);
    window.resize(1280, 800);
    // The player is made with the main screen; libmpv loads on a worker thread once the window
    // is up and idle.
    MediaLibraries::loadAfterFirstFrame(&window);
    SceneDelegate scene;
    scene.window = &window;
    scene.sceneWillConnect();
    scene.setMenuBarSequences(appDelegate.buildMenu(&window, scene.keyCommandDispatcher(), scene.rootViewController()));
    scene.followSceneLife();
    scene.followLaunchRequests(instance);

    if (qEnvironmentVariableIsSet("VELLORAPH_STARTUP_PROBE")) {
        // For bench/startup: the milliseconds from main to the first frame on the screen.
        FirstFrame::whenPainted(&window, [sinceMain] {
            std::printf("first-frame %lld\n", sinceMain.elapsed());
            std::fflush(stdout);
        });
    }
    window.show();
    if (request.kind != LaunchRequest::Kind::None) {
        MainQueue::async([&scene, request] { scene.handleLaunchRequest(request); });
    }
    return QApplication::exec();
}
