#include "App/SceneDelegate.h"

#include "Model/GlobalStruct.h"
#include "Player/ViewController.h"
#include "Services/CloudDataManager.h"
#include "Services/FeedConversion.h"
#include "Services/LibraryFiles.h"
#include "Services/OpmlReader.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/FeedParser.h"
#include "platform/ui/Colors.h"
#include "platform/ui/FirstFrame.h"
#include "platform/ui/SegmentedControl.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QThreadPool>
#include <QToolBar>

namespace {

// Two optional texts are equal when both are absent or both hold the same text.
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a == b;
}

// Keeps the first of any subscriptions with the same author and title, in order.
QList<PodcastPtr> withoutRepeatedTitles(const QList<PodcastPtr>& podcasts)
{
    QList<PodcastPtr> kept;
    for (const PodcastPtr& podcast : podcasts) {
        const bool repeated = std::any_of(kept.cbegin(), kept.cend(), [&](const PodcastPtr& earlier) {
            return sameText(earlier->artistName, podcast->artistName) && sameText(earlier->trackName, podcast->trackName);
        });
        if (!repeated) {
            kept.append(podcast);
        }
    }
    return kept;
}

} // namespace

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
    if (!window) {
        return;
    }
    View::setDefaultTintColor(Colors::label());
    window->setWindowTitle(QStringLiteral("Velloraph"));
    m_toolbar = makeToolbar();
    window->addToolBar(Qt::TopToolBarArea, m_toolbar);

    m_root = new ViewController(m_player, this);
    m_player = nullptr; // the main screen owns it now
    m_root->loadedViewSize = window->size() - QSize(0, m_toolbar->sizeHint().height());
    window->setCentralWidget(m_root->view());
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
        // meantime wait for that read (CloudDataManager::afterLibraryRead).
        FirstFrame::whenPainted(window, [scene = QPointer<SceneDelegate>(this)] {
            if (scene) {
                scene->m_startupReadDone = true;
                scene->sceneDidBecomeActive();
            }
        });
    }
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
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
        window->installEventFilter(this);
    }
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
    QPointer<SceneDelegate> guard(this);
    QThreadPool::globalInstance()->start([guard, path = url.toLocalFile()] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Console::print(QStringLiteral("could not read ") + path + QStringLiteral(": ") + file.errorString());
            return;
        }
        const std::optional<QList<QUrl>> feeds = opmlFeedURLs(file.readAll());
        if (!feeds) {
            return;
        }
        for (const QUrl& feedUrl : *feeds) {
            FeedParser(feedUrl).parseAsync([guard, feedUrl](const FeedParseResult& result) {
                if (result.isFailure()) {
                    Console::print(result.error);
                    return;
                }
                if (result.format != FeedFormat::rss) {
                    return;
                }
                MainQueue::async([guard, result, feedUrl] {
                    // Added to the subscriptions read from disk, never to a list not read yet.
                    CloudDataManager::shared().afterLibraryRead([guard, result, feedUrl] {
                        if (guard) {
                            guard->addImportedFeed(result, feedUrl);
                        }
                    });
                });
            });
        }
    });
}

void SceneDelegate::addImportedFeed(const FeedParseResult& result, const QUrl& feedUrl)
{
    GlobalStruct::bookmarkedPodcasts.append(makePodcast(result.rss, feedUrl));
    GlobalStruct::bookmarkedPodcasts = withoutRepeatedTitles(GlobalStruct::bookmarkedPodcasts);
    NotificationCenter::defaultCenter().post(QStringLiteral("reloadTablesLibrary"), this);
    LibraryFiles::save(LibraryFile::BookmarkedPodcasts);
}

void SceneDelegate::continueUserActivity(const QString& type)
{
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
        if (window) {
            window->show();
            window->raise();
            window->activateWindow();
        }
        break;
    case LaunchRequest::Kind::OpenFile:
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
