/*
 * Ties the main window to the app's services across the scene's life. sceneWillConnect builds the
 * toolbar, the main screen and a key dispatcher. followSceneLife links the first painted frame,
 * application activation and window closing to restoring from the cloud and saving subscriptions.
 * followLaunchRequests routes messages from another launch to raising the window, OPML import,
 * activities or quick actions. activityNotifications maps activity types to notification names,
 * and its first quickActionCount rows also serve as quick actions.
 */
#include "App/SceneDelegate.h"

#include "Model/GlobalStruct.h"
#include "Player/ViewController.h"
#include "Services/CloudDataManager.h"
#include "Services/DownloadService.h"
#include "Services/LibraryFiles.h"
#include "Services/OpmlImport.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Colors.h"
#include "platform/ui/FirstFrame.h"
#include "platform/ui/SegmentedControl.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QToolBar>

const QList<QPair<QString, QString>>& SceneDelegate::activityNotifications()
{
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("com.velloraph.Vello.popularP"), QStringLiteral("popP")},
        {QStringLiteral("com.velloraph.Vello.libraryP"), QStringLiteral("libP")},
        {QStringLiteral("com.velloraph.Vello.topicsP"), QStringLiteral("topP")},
        {QStringLiteral("com.velloraph.Vello.playP"), QStringLiteral("playP")},
        {QStringLiteral("com.velloraph.Vello.pauseP"), QStringLiteral("pauseP")},
        {QStringLiteral("com.velloraph.Vello.forwP"), QStringLiteral("forwP")},
        {QStringLiteral("com.velloraph.Vello.backwP"), QStringLiteral("backwP")},
    };
    return table;
}

// The player is held only until sceneWillConnect hands it to the main screen.
SceneDelegate::SceneDelegate(AudioPlayer* player, QObject* parent)
    : QObject(parent)
    , button1(new QAction(this))
    , button2(new QAction(this))
    , button3(new QAction(this))
    , m_player(player)
{
}

SceneDelegate::~SceneDelegate() = default;

ViewController* SceneDelegate::rootViewController() const
{
    return m_root;
}

void SceneDelegate::sceneWillConnect()
{
    // Without a window nothing is built, and rootViewController stays null.
    if (!window) {
        return;
    }
    View::setDefaultTintColor(Colors::label());
    window->setWindowTitle(QStringLiteral("Velloraph"));
    m_toolbar = makeToolbar();
    window->addToolBar(Qt::TopToolBarArea, m_toolbar);

    m_root = new ViewController(m_player, this);
    m_player = nullptr; // the main screen owns it now
    // The toolbar's height is subtracted, so the main screen sizes its view for the area below the
    // toolbar. For example, a 1200×800 window with a 40-pixel toolbar gives 1200×760.
    m_root->loadedViewSize = window->size() - QSize(0, m_toolbar->sizeHint().height());
    window->setCentralWidget(m_root->view());
    // Keeps the toolbar's segmented control in step when the main screen changes mode itself.
    connect(m_root, &ViewController::modeSelected, this, [this](int mode) {
        if (m_segmentToolbarGroup) {
            m_segmentToolbarGroup->setSelectedSegmentIndex(mode);
        }
    });
    // The dispatcher is given a function rather than a list, so the commands it gets reflect the
    // main screen and menu sequences at the time it asks.
    m_dispatcher = new KeyCommandDispatcher(window, [this] { return responderCommands(); });
}

QList<KeyCommand> SceneDelegate::responderCommands() const
{
    // Each key sequence is bound once: the menu bar's entries win over the main screen's.
    QList<KeyCommand> commands;
    if (!m_root) {
        return commands;
    }
    QList<QKeySequence> bound = m_menuBarSequences;
    for (const KeyCommand& command : m_root->keyCommands()) {
        // Adding to bound also drops a later main-screen command that repeats an earlier sequence.
        // For example, of two commands on Control+F, only the first is kept.
        if (!bound.contains(command.input)) {
            bound.append(command.input);
            commands.append(command);
        }
    }
    return commands;
}

void SceneDelegate::followSceneLife()
{
    if (window) {
        // The library is read once the window shows its first frame, whether or not it ever
        // gets the focus: a window may open without it, and imports or marks arriving in the
        // meantime wait for that read (CloudDataManager::afterLibraryRead). What downloads of
        // earlier runs left goes first, before the read can lead to downloads of this one.
        FirstFrame::whenPainted(window, [scene = QPointer<SceneDelegate>(this)] {
            if (scene) {
                DownloadService::shared().removeLeftovers();
                scene->m_startupReadDone = true;
                scene->sceneDidBecomeActive();
            }
        });
    }
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        // Repeated notices of the same state are ignored, so each real change runs one handler.
        if (active == m_active) {
            return;
        }
        m_active = active;
        if (!active) {
            sceneWillResignActive();
        } else if (!window || m_startupReadDone) {
            sceneDidBecomeActive();
        } // else the start-up read, due after the first frame, stands for this activation
    });
    if (window) {
        // Filtering the window's events catches its Close, which disconnects the scene.
        window->installEventFilter(this);
    }
    // Quitting also disconnects; m_disconnected limits the final save to one run, whichever of
    // close and quit comes first.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SceneDelegate::sceneDidDisconnect);
}

bool SceneDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window && event->type() == QEvent::Close) {
        sceneDidDisconnect();
    }
    return QObject::eventFilter(watched, event);
}

void SceneDelegate::sceneDidBecomeActive()
{
    CloudDataManager::shared().restoreFromCloud();
    NotificationCenter::defaultCenter().post(QStringLiteral("setupRotation"), this);
}

void SceneDelegate::sceneWillResignActive()
{
    // Leaving the foreground saves without the mirror step; only disconnecting runs it.
    saveSubscriptions(false);
}

void SceneDelegate::sceneDidDisconnect()
{
    if (m_disconnected) {
        return;
    }
    m_disconnected = true;
    saveSubscriptions(true);
}

void SceneDelegate::saveSubscriptions(bool mirror)
{
    // An empty list is never written: it would wipe subscriptions not read in yet.
    if (GlobalStruct::bookmarkedPodcasts.isEmpty()) {
        return;
    }
    LibraryFiles::save(LibraryFile::BookmarkedPodcasts, mirror ? LibraryFiles::Mirror::Run : LibraryFiles::Mirror::Skip);
}

void SceneDelegate::openURLContexts(const QList<QUrl>& urls)
{
    // Only the first URL is imported; any others are ignored.
    if (!urls.isEmpty()) {
        importOpml(urls.first());
    }
}

void SceneDelegate::importOpml(const QUrl& url)
{
    Console::print(url.toString());
    if (!url.isLocalFile()) {
        Console::print(QStringLiteral("not a local file: ") + url.toString());
        return;
    }
    // Once the file is read, the podcasts are added, the library tables are told to reload and the
    // subscriptions are saved.
    OpmlImport::importFile(url.toLocalFile(), this, [this](const QList<PodcastPtr>& podcasts) {
        OpmlImport::addSubscriptions(podcasts);
        NotificationCenter::defaultCenter().post(QStringLiteral("reloadTablesLibrary"), this);
        LibraryFiles::saveSubscriptionsInBackground();
    });
}

void SceneDelegate::continueUserActivity(const QString& type)
{
    // The first row with a matching type wins, and an unknown type posts nothing. These posts
    // carry no sender.
    for (const auto& [activity, name] : activityNotifications()) {
        if (activity == type) {
            NotificationCenter::defaultCenter().post(name);
            return;
        }
    }
}

void SceneDelegate::performActionForShortcutItem(const QString& type, const std::function<void(bool)>& completion)
{
    const QList<QPair<QString, QString>>& table = activityNotifications();
    // Only the first quickActionCount rows count as quick actions. A match posts with this object
    // as sender and reports true.
    for (int i = 0; i < quickActionCount; ++i) {
        if (table[i].first == type) {
            NotificationCenter::defaultCenter().post(table[i].second, this);
            if (completion) {
                completion(true);
            }
            return;
        }
    }
}

void SceneDelegate::handleLaunchRequest(const LaunchRequest& request)
{
    switch (request.kind) {
    case LaunchRequest::Kind::None:
        // A plain activation from another launch brings the existing window to the front.
        if (window) {
            window->show();
            window->raise();
            window->activateWindow();
        }
        break;
    case LaunchRequest::Kind::OpenFile:
        // The path becomes a local file URL, so it passes the local-file check in importOpml.
        openURLContexts({QUrl::fromLocalFile(request.value)});
        break;
    case LaunchRequest::Kind::Activity:
        continueUserActivity(request.value);
        break;
    case LaunchRequest::Kind::QuickAction:
        performActionForShortcutItem(request.value, {});
        break;
    }
}

void SceneDelegate::followLaunchRequests(SingleInstance& instance)
{
    // Each signal becomes a LaunchRequest, so every route goes through handleLaunchRequest.
    connect(&instance, &SingleInstance::activated, this, [this] { handleLaunchRequest({}); });
    connect(&instance, &SingleInstance::fileOpened, this, [this](const QString& path) {
        handleLaunchRequest({LaunchRequest::Kind::OpenFile, path});
    });
    connect(&instance, &SingleInstance::activityContinued, this, [this](const QString& type) {
        handleLaunchRequest({LaunchRequest::Kind::Activity, type});
    });
    connect(&instance, &SingleInstance::quickActionPerformed, this, [this](const QString& type) {
        handleLaunchRequest({LaunchRequest::Kind::QuickAction, type});
    });
}
