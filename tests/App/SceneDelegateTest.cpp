// The window scene: its dressing, the saves on resign and close, activation, user
// activities and quick actions, opened OPML files, and the toolbar.
#include "App/SceneDelegate.h"

#include "App/AppDelegate.h"

#include "Model/GlobalStruct.h"
#include "Player/ViewController.h"
#include "Services/CloudDataManager.h"
#include "Services/DownloadPaths.h"
#include "Services/LibraryFiles.h"
#include "Services/WatchSessionManager.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/QueuedAudioPlayer.h"
#include "platform/foundation/FileStorage.h"
#include "support/ConsoleCapture.h"
#include "support/HttpTestServer.h"
#include "support/MainScreen.h"
#include "support/WatchCompanion.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Records the posts of some notification names, with their objects.
class PostRecorder {
public:
    // Every observer shares m_context as its context object.
    explicit PostRecorder(const QStringList& names)
    {
        for (const QString& name : names) {
            NotificationCenter::defaultCenter().addObserver(name, &m_context, [this](const Notification& n) {
                // Kept in arrival order with the posting object, so tests check both the count and
                // the sender.
                posts.append({n.name, n.object});
            });
        }
    }
    QList<QPair<QString, QObject*>> posts;

private:
    QObject m_context;
};

class SceneDelegateTest : public ::testing::Test {
protected:
    // Each test gets a local directory server and a temporary cloud folder whose Documents folder
    // exists beforehand.
    void SetUp() override
    {
        qputenv("VELLORAPH_DIRECTORY_URL", m_server.url(QString()).toString().toUtf8());
        qputenv("VELLORAPH_CLOUD_FOLDER", m_cloud.path().toUtf8());
        QDir().mkpath(m_cloud.path() + QStringLiteral("/Velloraph/Documents"));
        // Installed before the scene is made, so the scene's saves already see the mirror.
        CloudDataManager::installAsMirror();
        QueuedAudioPlayer::Options options;
        options.audioOutput = QStringLiteral("null");
        m_scene = std::make_unique<SceneDelegate>(new QueuedAudioPlayer(options));
        // A fixed size keeps toolbar and segment geometry the same on every run.
        m_window.resize(1000, 700);
        m_scene->window = &m_window;
        // Connecting builds the root screen, the toolbar and the key dispatcher that the tests
        // read.
        m_scene->sceneWillConnect();
    }

    // A minimal subscription: title, author and a feed address, every other field absent.
    static PodcastPtr podcast(const char* title, const char* author)
    {
        return std::make_shared<Podcast>(QString::fromLatin1(title), QString::fromLatin1(author), std::nullopt,
                                         std::nullopt, QStringLiteral("https://example.org/feed"), std::nullopt,
                                         std::nullopt);
    }
    // The local subscriptions file; cloudFile is its copy in the mirror folder.
    static QString documentsFile() { return AppPaths::documentsDir() + QStringLiteral("/bookmarkedPodcasts.json"); }
    QString cloudFile() const { return m_cloud.path() + QStringLiteral("/Velloraph/Documents/bookmarkedPodcasts.json"); }

    HttpTestServer m_server;
    QTemporaryDir m_cloud;
    QMainWindow m_window;
    std::unique_ptr<SceneDelegate> m_scene;
};

TEST_F(SceneDelegateTest, ConnectingDressesTheWindowAndMakesTheMainScreenItsRoot)
{
    EXPECT_EQ(m_window.windowTitle(), QStringLiteral("Velloraph"));
    QToolBar* toolbar = m_scene->toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->objectName(), QStringLiteral("Toolbar"));
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    ASSERT_NE(m_scene->rootViewController(), nullptr);
    EXPECT_EQ(m_window.centralWidget(), m_scene->rootViewController()->view());
    EXPECT_NE(m_scene->keyCommandDispatcher(), nullptr);

    // Asked of a fresh app delegate, independently of the scene under test.
    const SceneConfiguration configuration = AppDelegate().configurationForConnectingSceneSession(QStringLiteral("window"));
    EXPECT_EQ(configuration.name, QStringLiteral("Default Configuration"));
    EXPECT_EQ(configuration.role, QStringLiteral("window"));
}

TEST_F(SceneDelegateTest, ResignSavesOnlyAListThatHoldsSubscriptionsAndCloseAlsoMirrors)
{
    m_scene->sceneDidBecomeActive(); // the library has been read
    m_scene->sceneWillResignActive();
    // A resign with no subscriptions writes no file.
    EXPECT_FALSE(QFile::exists(documentsFile()));

    GlobalStruct::bookmarkedPodcasts = {podcast("A", "B")};
    m_scene->sceneWillResignActive();
    EXPECT_TRUE(QFile::exists(documentsFile()));
    // Resigning writes only the local copy; the mirror copy comes with the disconnect.
    EXPECT_FALSE(QFile::exists(cloudFile()));

    m_scene->sceneDidDisconnect();
    EXPECT_TRUE(QFile::exists(cloudFile()));
}

TEST_F(SceneDelegateTest, ActivationRestoresFromTheCloudThenPostsSetupRotation)
{
    // A subscription only in the cloud copy is read in before "setupRotation" goes out.
    QFile cloud(cloudFile());
    ASSERT_TRUE(cloud.open(QIODevice::WriteOnly));
    // One subscription with only a title, enough to be counted.
    cloud.write(R"([{"trackName":"From the cloud"}])");
    cloud.close();

    int subscriptionsAtRotation = -1;
    QObject context;
    // The observer runs during the post, so the size is taken at the moment the notice goes out;
    // -1 means it never went out.
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("setupRotation"), &context, [&](const Notification& n) {
        EXPECT_EQ(n.object, m_scene.get());
        subscriptionsAtRotation = int(GlobalStruct::bookmarkedPodcasts.size());
    });
    m_scene->sceneDidBecomeActive();
    EXPECT_EQ(subscriptionsAtRotation, 1);
}

TEST_F(SceneDelegateTest, AtStartUpTheLibraryIsReadOnceTheWindowShowsItsFirstFrame)
{
    PostRecorder recorder({QStringLiteral("setupRotation")});
    // Hooks the scene to application state changes and to the window's first frame.
    m_scene->followSceneLife();
    // An activation before the window has shown must not read the library.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QTest::qWait(50); // time for a wrong read to show; nothing below waits on it
    EXPECT_TRUE(recorder.posts.isEmpty());

    m_window.show();
    // Showing the window paints the first frame, which brings the one read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.posts.size() == 1; }));

    // Each later activation reads the library again.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    // The read on a later activation happens during the signal, so no wait is needed.
    EXPECT_EQ(recorder.posts.size(), 2);
}

// Files that downloads of an earlier run were received at and never moved into place (the
// program ended after the transfer, or during it where the file system has no unnamed temporary
// files) go once the window shows its first frame; the finished downloads beside them stay.
TEST_F(SceneDelegateTest, AtStartUpWhatDownloadsOfEarlierRunsLeftIsRemovedOnceTheWindowShowsItsFirstFrame)
{
    const QString folder = AppPaths::documentsDir() + QStringLiteral("/downloaded/");
    const auto episode = [](const char* title) {
        return Episode(QString::fromLatin1(title), 0.0, QString(), QString(), std::nullopt,
                       QStringLiteral("https://example.org/%1.mp3").arg(QString::fromLatin1(title)), std::nullopt);
    };
    ASSERT_TRUE(QDir().mkpath(folder));
    // Two receiving files, one as named and one with an extra suffix, beside two finished
    // downloads, 4096 bytes each.
    for (const QString& path : {*DownloadPaths::receivingPath(episode("complete")),
                                *DownloadPaths::receivingPath(episode("cut")) + QStringLiteral(".q7Rm2X"),
                                folder + QStringLiteral("Finished%20Episode.mp3"), folder + QStringLiteral("Finished%20Episode-0c1d2e3f.mp3")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 'a')) == 4096);
    }
    // Listed in the name order entryList returns, so the comparison below needs no sort.
    const QStringList finished = {QStringLiteral("Finished%20Episode-0c1d2e3f.mp3"), QStringLiteral("Finished%20Episode.mp3")};
    // Hidden files are counted too.
    const auto files = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden); };
    m_scene->followSceneLife();
    // Nothing is removed before the first frame.
    EXPECT_EQ(files().size(), 4);

    m_window.show();
    // Waits until only the finished downloads remain; on failure the remaining names are printed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return files() == finished; })) << files().join(u' ').toStdString();
}

TEST_F(SceneDelegateTest, UserActivitiesAndQuickActionsPostTheirNotifications)
{
    // A null post means no notification is expected on that path.
    struct Case {
        const char* type;
        const char* activityPost; // null: nothing
        const char* quickActionPost;
    };
    // The first three types work as both user activities and quick actions, the playback ones only
    // as activities, and an unknown type does nothing on either path.
    const QList<Case> cases = {
        {"com.velloraph.Vello.popularP", "popP", "popP"},
        {"com.velloraph.Vello.libraryP", "libP", "libP"},
        {"com.velloraph.Vello.topicsP", "topP", "topP"},
        {"com.velloraph.Vello.playP", "playP", nullptr},
        {"com.velloraph.Vello.pauseP", "pauseP", nullptr},
        {"com.velloraph.Vello.forwP", "forwP", nullptr},
        {"com.velloraph.Vello.backwP", "backwP", nullptr},
        {"com.velloraph.Vello.unknown", nullptr, nullptr},
    };
    const QStringList names = {QStringLiteral("popP"),  QStringLiteral("libP"),   QStringLiteral("topP"),
                               QStringLiteral("playP"), QStringLiteral("pauseP"), QStringLiteral("forwP"),
                               QStringLiteral("backwP")};
    for (const Case& c : cases) {
        const QString type = QString::fromLatin1(c.type);
        // A fresh recorder per path so the activity's posts are not counted for the quick action.
        PostRecorder activity(names);
        m_scene->continueUserActivity(type);
        if (c.activityPost) {
            ASSERT_EQ(activity.posts.size(), 1) << c.type;
            EXPECT_EQ(activity.posts[0].first, QString::fromLatin1(c.activityPost)) << c.type;
            // User activities post with no object.
            EXPECT_EQ(activity.posts[0].second, nullptr) << c.type;
        } else {
            EXPECT_TRUE(activity.posts.isEmpty()) << c.type;
        }

        PostRecorder quick(names);
        std::optional<bool> completed;
        m_scene->performActionForShortcutItem(type, [&](bool success) { completed = success; });
        if (c.quickActionPost) {
            ASSERT_EQ(quick.posts.size(), 1) << c.type;
            EXPECT_EQ(quick.posts[0].first, QString::fromLatin1(c.quickActionPost)) << c.type;
            // Quick actions post with the scene as object and report success to the completion
            // handler.
            EXPECT_EQ(quick.posts[0].second, m_scene.get()) << c.type;
            EXPECT_EQ(completed, true) << c.type;
        } else {
            EXPECT_TRUE(quick.posts.isEmpty()) << c.type;
            // For a type that is no quick action the completion handler is never called.
            EXPECT_FALSE(completed.has_value()) << c.type;
        }
    }
}

TEST_F(SceneDelegateTest, OpenedOpmlFileSubscribesToItsRssFeedsOnly)
{
    // Two RSS feeds and one Atom feed are served.
    m_server.route(QStringLiteral("/one.xml"),
                   HttpTestServer::fixture(QStringLiteral("feed-channel-subscription-fields.xml"), "application/rss+xml"));
    m_server.route(QStringLiteral("/two.xml"),
                   HttpTestServer::fixture(QStringLiteral("feed-channel-itunes-image-no-items.xml"), "application/rss+xml"));
    m_server.route(QStringLiteral("/atom.xml"), HttpTestServer::fixture(QStringLiteral("feed-atom.xml"), "application/atom+xml"));
    QTemporaryDir folder;
    const QString opmlPath = folder.filePath(QStringLiteral("subscriptions.opml"));
    QFile opml(opmlPath);
    ASSERT_TRUE(opml.open(QIODevice::WriteOnly));
    // All three outlines say type rss, with the Atom feed's address in the middle.
    opml.write(QStringLiteral(R"(<opml version="1.0"><body><outline text="feeds">
        <outline type="rss" xmlUrl="%1"/><outline type="rss" xmlUrl="%2"/><outline type="rss" xmlUrl="%3"/>
        </outline></body></opml>)")
                   .arg(m_server.url(QStringLiteral("/one.xml")).toString(), m_server.url(QStringLiteral("/atom.xml")).toString(),
                        m_server.url(QStringLiteral("/two.xml")).toString())
                   .toUtf8());
    opml.close();

    // The library must have been read before the import is merged into it.
    m_scene->sceneDidBecomeActive(); // the library has been read
    PostRecorder reloads({QStringLiteral("reloadTablesLibrary")});
    m_scene->openURLContexts({QUrl::fromLocalFile(opmlPath)});
    // Only the two RSS feeds end up subscribed; the Atom feed adds nothing.
    ASSERT_TRUE(QTest::qWaitFor([] { return GlobalStruct::bookmarkedPodcasts.size() == 2; }));
    // One reload for each batch of feeds that answered, not one for each feed.
    ASSERT_FALSE(reloads.posts.isEmpty());
    EXPECT_EQ(reloads.posts[0].second, m_scene.get());

    PodcastPtr night;
    PodcastPtr quiet;
    for (const PodcastPtr& p : GlobalStruct::bookmarkedPodcasts) {
        (p->trackName == QStringLiteral("Night Signals") ? night : quiet) = p;
    }
    // Any subscription not titled Night Signals is taken for the second feed; the checks below
    // confirm it.
    ASSERT_TRUE(night && quiet);
    EXPECT_EQ(night->artistName, QStringLiteral("Ada Radio"));
    EXPECT_EQ(night->artworkUrl600, QStringLiteral("https://example.org/night.png"));
    // The first fixture gives a count of 2, while the no-items fixture leaves the count unset.
    EXPECT_EQ(night->trackCount, 2);
    // The feed address kept is the one the OPML listed, not one read from the feed.
    EXPECT_EQ(night->feedUrl, m_server.url(QStringLiteral("/one.xml")).toString());
    EXPECT_EQ(night->primaryGenreName, QStringLiteral("Science"));
    EXPECT_EQ(night->contentAdvisoryRating, QStringLiteral("yes"));
    EXPECT_EQ(quiet->trackName, QStringLiteral("Quiet Hours"));
    EXPECT_EQ(quiet->artworkUrl600, QStringLiteral("https://example.org/quiet.jpg"));
    EXPECT_EQ(quiet->trackCount, std::nullopt);
    EXPECT_EQ(quiet->artistName, std::nullopt);
    // Written on a thread of its own, then mirrored.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(documentsFile()) && QFile::exists(cloudFile()); }));

    // The same file again keeps one entry per author and title.
    const qsizetype reloadsBefore = reloads.posts.size();
    // Counting reloads first lets the wait below end once the second import has answered.
    m_scene->openURLContexts({QUrl::fromLocalFile(opmlPath)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloads.posts.size() > reloadsBefore; }));
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts.size(), 2);
}

TEST_F(SceneDelegateTest, UnreadableOpenedFileChangesNothingAndSaysSo)
{
    ConsoleCapture console;
    // A path that cannot exist, so the read fails.
    const QString missing = QStringLiteral("/nonexistent/folder/list.opml");
    m_scene->openURLContexts({QUrl::fromLocalFile(missing)});
    // The main screen's directory request may answer in between, so the line is looked for.
    const auto saysSo = [&] {
        const QStringList lines = console.lines();
        return std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(QStringLiteral("could not read ") + missing);
        });
    };
    ASSERT_TRUE(QTest::qWaitFor(saysSo));
    // The opened URL is the first console line, printed before the read is tried.
    EXPECT_EQ(console.lines().first(), QUrl::fromLocalFile(missing).toString());
    // The failed read leaves the subscriptions untouched.
    EXPECT_TRUE(GlobalStruct::bookmarkedPodcasts.isEmpty());
}

TEST_F(SceneDelegateTest, ToolbarItemsInOrderWithSymbolsAndToolTipsOnly)
{
    // Settings, a flexible space, the section group, another flexible space and search; the
    // allowed list equals the default one.
    const QStringList expected = {QStringLiteral("settingsID"), QStringLiteral("NSToolbarFlexibleSpaceItem"),
                                  QStringLiteral("PrimaryGroup"), QStringLiteral("NSToolbarFlexibleSpaceItem"),
                                  QStringLiteral("searchID")};
    EXPECT_EQ(m_scene->toolbarDefaultItemIdentifiers(), expected);
    EXPECT_EQ(m_scene->toolbarAllowedItemIdentifiers(), expected);
    // The scene's own toolbar already holds all five items.
    EXPECT_EQ(m_scene->toolbar()->actions().size(), 5);

    QToolBar toolbar;
    // An unknown identifier gives no item.
    EXPECT_EQ(m_scene->toolbarItemForIdentifier(QStringLiteral("other"), &toolbar), nullptr);
    QAction* search = m_scene->toolbarItemForIdentifier(QStringLiteral("searchID"), &toolbar);
    QAction* settings = m_scene->toolbarItemForIdentifier(QStringLiteral("settingsID"), &toolbar);
    // The items made here are the ones the scene keeps in button1 and button3.
    EXPECT_EQ(m_scene->button1, search);
    EXPECT_EQ(m_scene->button3, settings);
    // The items show icons only; their names are in the tool tips.
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(search->toolTip(), QStringLiteral("Search"));
    EXPECT_FALSE(search->icon().isNull());
    EXPECT_TRUE(settings->text().isEmpty());
    EXPECT_EQ(settings->toolTip(), QStringLiteral("Settings"));

    PostRecorder posts({QStringLiteral("searchThis"), QStringLiteral("settingsTap")});
    search->trigger();
    settings->trigger();
    // Both post with no object, in trigger order.
    const QList<QPair<QString, QObject*>> expectedPosts = {{QStringLiteral("searchThis"), nullptr},
                                                           {QStringLiteral("settingsTap"), nullptr}};
    EXPECT_EQ(posts.posts, expectedPosts);
}

TEST_F(SceneDelegateTest, ToolbarGroupSelectsTheStoredSection)
{
    struct Case {
        const char* name;
        std::optional<UserDefaults::Value> stored;
        int expectedIndex; // GlobalStruct::segmentIndex, which is 1 before each request
        int expectedSelected;
    };
    // A missing or text value gives 0 and selects the first segment; 2 selects Topics; 7 lies
    // outside the three segments, so segmentIndex stays 1 and nothing is selected (-1).
    const QList<Case> cases = {
        {"missing", std::nullopt, 0, 0},
        {"Topics", UserDefaults::Value(qint64(2)), 2, 2},
        {"outside the range", UserDefaults::Value(qint64(7)), 1, -1},
        {"text", UserDefaults::Value(QStringLiteral("1")), 0, 0},
    };
    QToolBar toolbar;
    for (const Case& c : cases) {
        // Removed first so one case's value does not carry into the next.
        UserDefaults::standard().remove(QStringLiteral("segseg"));
        if (c.stored) {
            UserDefaults::standard().set(QStringLiteral("segseg"), *c.stored);
        }
        // Reset each time so a case that leaves the index unchanged can be told from one that sets
        // it to 0.
        GlobalStruct::segmentIndex = 1;
        // Making the group item reads segseg and applies it.
        ASSERT_NE(m_scene->toolbarItemForIdentifier(QStringLiteral("PrimaryGroup"), &toolbar), nullptr);
        SegmentedControl* group = m_scene->segmentToolbarGroup();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->numberOfSegments(), 3);
        EXPECT_EQ(group->titleForSegment(2), QStringLiteral("Topics"));
        EXPECT_EQ(group->selectedSegmentIndex(), c.expectedSelected) << c.name;
        EXPECT_EQ(GlobalStruct::segmentIndex, c.expectedIndex) << c.name;
    }
}

TEST_F(SceneDelegateTest, ChoosingAToolbarSectionStoresItAndPostsOnce)
{
    PostRecorder posts({QStringLiteral("segChanged")});
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    SegmentedControl* group = m_scene->segmentToolbarGroup();
    // Clicks the centre of segment 1, the Library.
    QTest::mouseClick(group, Qt::LeftButton, {}, group->segmentRect(1).center().toPoint());
    // One click gives exactly one post, with no object.
    ASSERT_EQ(posts.posts.size(), 1);
    EXPECT_EQ(posts.posts[0].second, nullptr);
    EXPECT_EQ(GlobalStruct::segmentIndex, 1);
    // The choice is saved under segseg as an integer.
    EXPECT_EQ(UserDefaults::standard().intValue(QStringLiteral("segseg")), 1);
}

// The panel can change its section without the toolbar (subscribing from a podcast page shows
// the Library); the toolbar group must then show the same section.
TEST_F(SceneDelegateTest, TheToolbarGroupFollowsTheSectionThePanelShows)
{
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    SegmentedControl* group = m_scene->segmentToolbarGroup();
    ASSERT_EQ(group->selectedSegmentIndex(), 0);
    // A Library reload moves the group to segment 1; popP moves it back to 0.
    NotificationCenter::defaultCenter().post(QStringLiteral("reloadTablesLibrary"));
    EXPECT_EQ(group->selectedSegmentIndex(), 1);
    NotificationCenter::defaultCenter().post(QStringLiteral("popP"));
    EXPECT_EQ(group->selectedSegmentIndex(), 0);
}

// A previous run's library (three subscriptions, three played marks, the last episode standing
// at its end) and a window that shows without ever becoming the active window.
class SceneBeforeTheLibraryIsReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A refused directory address, so the main screen's directory request adds nothing to the
        // library.
        qputenv("VELLORAPH_DIRECTORY_URL", HttpTestServer::refusedUrl(QString()).toString().toUtf8());
        qputenv("VELLORAPH_CLOUD_FOLDER", m_cloud.path().toUtf8());
        QDir().mkpath(m_cloud.path() + QStringLiteral("/Velloraph/Documents"));
        CloudDataManager::installAsMirror();
        // The earlier run's files are written before the scene exists, so sceneWillConnect
        // restores from them.
        ASSERT_TRUE(FileStorage::saveBytes(LibraryFiles::bookmarkedPodcastsName, subscriptionsBefore));
        ASSERT_TRUE(FileStorage::saveBytes(LibraryFiles::markedEpisodesName, marksBefore));
        ASSERT_TRUE(FileStorage::saveBytes(LibraryFiles::currentEpisodeName,
                                           R"([{"title":"Last","pubDate":0,"descriptionLabel":"","author":"Host",)"
                                           R"("streamUrl":"https://old.example/last.mp3"}])"));
        // The saved position equals the fake player's length, so the restored episode stands at
        // its end.
        ASSERT_TRUE(FileStorage::saveBytes(LibraryFiles::currentEpisodeTimeName, "1800"));

        auto* player = new FakeAudioPlayer;
        player->length = 1800;
        m_scene = std::make_unique<SceneDelegate>(player);
        // The offscreen platform makes every window it shows the active one, tool tips
        // excepted: this one stands for a window the desktop never gives the focus.
        m_window.setWindowFlags(m_window.windowFlags() | Qt::ToolTip);
        m_window.resize(1000, 700);
        m_scene->window = &m_window;
        // The restored episode's end-of-play mark arises here, before the library is read.
        m_scene->sceneWillConnect(); // the main screen loads and restores the last episode
        m_scene->followSceneLife();
    }

    // The texts of one key in every object of a JSON array file.
    static QStringList field(const QString& path, const char* key)
    {
        // A null key reads each element as a plain string, as the marks file holds; a file that
        // cannot be opened gives an empty list.
        QFile file(path);
        QStringList texts;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
                texts.append(key ? value[QLatin1String(key)].toString() : value.toString());
            }
        }
        return texts;
    }
    // A file's full path in the documents folder.
    static QString documents(const QString& name) { return AppPaths::documentsDir() + u'/' + name; }

    const QByteArray subscriptionsBefore = R"([{"trackName":"Old One"},{"trackName":"Old Two"},{"trackName":"Old Three"}])";
    const QByteArray marksBefore = R"(["https://old.example/1.mp3","https://old.example/2.mp3","https://old.example/3.mp3"])";
    HttpTestServer m_server;
    QTemporaryDir m_cloud;
    QMainWindow m_window;
    std::unique_ptr<SceneDelegate> m_scene;
};

TEST_F(SceneBeforeTheLibraryIsReadTest, AnImportAndAMarkArrivingBeforeTheReadAreAddedToTheLibraryOnDisk)
{
    m_server.route(QStringLiteral("/one.xml"),
                   HttpTestServer::fixture(QStringLiteral("feed-channel-subscription-fields.xml"), "application/rss+xml"));
    m_server.route(QStringLiteral("/two.xml"),
                   HttpTestServer::fixture(QStringLiteral("feed-channel-itunes-image-no-items.xml"), "application/rss+xml"));
    QTemporaryDir folder;
    const QString opmlPath = folder.filePath(QStringLiteral("subscriptions.opml"));
    QFile opml(opmlPath);
    ASSERT_TRUE(opml.open(QIODevice::WriteOnly));
    opml.write(QStringLiteral(R"(<opml version="1.0"><body><outline type="rss" xmlUrl="%1"/><outline type="rss" xmlUrl="%2"/></body></opml>)")
                   .arg(m_server.url(QStringLiteral("/one.xml")).toString(), m_server.url(QStringLiteral("/two.xml")).toString())
                   .toUtf8());
    opml.close();

    // The restored episode's mark, then the batch of both imported feeds, wait for the read;
    // nothing is written meanwhile.
    m_scene->openURLContexts({QUrl::fromLocalFile(opmlPath)});
    // Waits until at least two changes are held back; the earlier run's files must still be
    // untouched.
    ASSERT_TRUE(QTest::qWaitFor([] { return CloudDataManager::shared().changesAwaitingRead() >= 2; }));
    EXPECT_EQ(MainScreen::documentsFile(LibraryFiles::bookmarkedPodcastsName), subscriptionsBefore);
    EXPECT_EQ(MainScreen::documentsFile(LibraryFiles::markedEpisodesName), marksBefore);

    // Counts activation signals so the read can be shown to come from the first frame alone.
    QSignalSpy stateChanges(qApp, &QGuiApplication::applicationStateChanged);
    m_window.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return CloudDataManager::shared().libraryRead(); }));
    EXPECT_FALSE(m_window.isActiveWindow());
    EXPECT_EQ(stateChanges.count(), 0); // the read came with the first frame, not with an activation
    // The three earlier subscriptions plus the two imported feeds.
    ASSERT_TRUE(QTest::qWaitFor([] { return GlobalStruct::bookmarkedPodcasts.size() == 5; }));
    // Written on a thread of its own, then mirrored.
    const QString mirrored = m_cloud.path() + QStringLiteral("/Velloraph/Documents/") + LibraryFiles::bookmarkedPodcastsName;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return field(documents(LibraryFiles::bookmarkedPodcastsName), "trackName").size() == 5 && field(mirrored, "trackName").size() == 5;
    }));

    // Read only after both copies hold five entries, so this list is the final one.
    const QStringList subscriptions = field(documents(LibraryFiles::bookmarkedPodcastsName), "trackName");
    // The list panel may have put the subscriptions in title order; what counts is that none is lost.
    QStringList titles = subscriptions;
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Night Signals"), QStringLiteral("Old One"), QStringLiteral("Old Three"),
                                   QStringLiteral("Old Two"), QStringLiteral("Quiet Hours")}));
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts.size(), 5);
    // The mirror holds the same list, in the same order, as the local file.
    EXPECT_EQ(field(m_cloud.path() + QStringLiteral("/Velloraph/Documents/") + LibraryFiles::bookmarkedPodcastsName, "trackName"),
              subscriptions);

    // The three earlier marks, then the restored episode's address, added after them rather than
    // replacing them.
    const QStringList marks = {QStringLiteral("https://old.example/1.mp3"), QStringLiteral("https://old.example/2.mp3"),
                               QStringLiteral("https://old.example/3.mp3"), QStringLiteral("https://old.example/last.mp3")};
    EXPECT_EQ(field(documents(LibraryFiles::markedEpisodesName), nullptr), marks);
    EXPECT_EQ(GlobalStruct::markedEpisodes, marks);
}

TEST_F(SceneBeforeTheLibraryIsReadTest, TheWatchsFirstMessageHoldsTheSubscriptionsOnDisk)
{
    WatchCompanion companion;
    ASSERT_TRUE(companion.listen());
    // The watch session is pointed at the test companion's socket before the window shows.
    WatchSessionManager::shared().session()->setSocketName(companion.name());

    m_window.show(); // the main screen appears, then its first frame has the library read
    ASSERT_TRUE(QTest::qWaitFor([&] { return !companion.frames().isEmpty(); }));
    // The first message carries the three earlier subscriptions as read from disk, not an empty
    // list.
    EXPECT_EQ(companion.frames().first(), QByteArray(R"({"bookmarks":[{"trackName":"Old One"},{"trackName":"Old Two"},)"
                                                     R"({"trackName":"Old Three"}]})"));
}

// The Library chosen at launch (a quick action or a user activity), before the library files are
// first read: what the panel and its empty-library notice show once the read is done.
struct FirstRead {
    const char* name;
    QByteArray subscriptions; // the files' contents; empty: no such file
    QByteArray queue;
    QByteArray mirroredSubscriptions;
    // Expected rows of table section 2 (subscriptions) and section 1 (playlist) once the read is
    // done.
    int subscriptionRows;
    int playlistRows;
    // Expected alpha of the empty-library notice: 1 shown, 0 hidden.
    double notice;
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const FirstRead& read, std::ostream* out)
{
    *out << read.name;
}

class LibraryShownBeforeItsFirstReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VELLORAPH_DIRECTORY_URL", HttpTestServer::refusedUrl(QString()).toString().toUtf8());
        qputenv("VELLORAPH_CLOUD_FOLDER", m_cloud.path().toUtf8());
        QDir().mkpath(mirror());
        CloudDataManager::installAsMirror();
        m_scene = std::make_unique<SceneDelegate>(new FakeAudioPlayer);
        m_window.resize(1000, 700);
        m_scene->window = &m_window;
        m_scene->sceneWillConnect();
        m_scene->followSceneLife();
    }

    QString mirror() const { return m_cloud.path() + QStringLiteral("/Velloraph/Documents"); }
    static void write(const QString& path, const QByteArray& bytes)
    {
        // Empty bytes write nothing, so the file stays absent, as FirstRead's fields mean.
        if (!bytes.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
    }
    void writeLibrary(const QByteArray& subscriptions, const QByteArray& queue)
    {
        // Made first, since the documents folder may not exist yet in a fresh run.
        QDir().mkpath(AppPaths::documentsDir());
        write(AppPaths::documentsDir() + u'/' + LibraryFiles::bookmarkedPodcastsName, subscriptions);
        write(AppPaths::documentsDir() + u'/' + LibraryFiles::queuedEpisodesName, queue);
    }

    // As a launch with the quick action does: the Library before the first frame, whose
    // painting has the library read.
    void launchIntoTheLibrary()
    {
        m_scene->handleLaunchRequest({LaunchRequest::Kind::QuickAction, QStringLiteral("com.velloraph.Vello.libraryP")});
        // Before any read the notice shows fully.
        EXPECT_EQ(screen()->nothingHere->alpha(), 1); // nothing is read yet
        m_window.show();
        ASSERT_TRUE(QTest::qWaitFor([] { return CloudDataManager::shared().libraryRead(); }));
    }

    ViewController* screen() const { return m_scene->rootViewController(); }
    // Rows in one section of the main screen's table.
    int rows(int section) const { return screen()->tableView->numberOfRows(section); }

    QTemporaryDir m_cloud;
    QMainWindow m_window;
    std::unique_ptr<SceneDelegate> m_scene;
};

class LibraryFirstReadTest : public LibraryShownBeforeItsFirstReadTest, public ::testing::WithParamInterface<FirstRead> {};

const QByteArray aSubscription = R"([{"trackName":"Kept"}])";
const QByteArray anEpisode = R"([{"title":"Queued","pubDate":0,"descriptionLabel":"","author":"Host",)"
                             R"("streamUrl":"https://old.example/queued.mp3"}])";

TEST_P(LibraryFirstReadTest, ThePanelAndTheNoticeFollowWhatTheReadFound)
{
    const FirstRead& read = GetParam();
    writeLibrary(read.subscriptions, read.queue);
    // A mirror copy is written only when the case has one.
    write(mirror() + u'/' + LibraryFiles::bookmarkedPodcastsName, read.mirroredSubscriptions);

    launchIntoTheLibrary();
    // The quick action left the panel on the Library.
    EXPECT_EQ(GlobalStruct::segmentIndex, 1);
    // A copy back from the mirror has the panel reloaded on a later turn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows(2) == read.subscriptionRows && rows(1) == read.playlistRows; }));
    // Checked after the rows settle, so a copy back from the mirror has already taken effect.
    EXPECT_EQ(screen()->nothingHere->alpha(), read.notice);
}

// Either list non-empty hides the notice, a subscription found only in the mirror is copied back
// and counts, and only both lists empty shows it; each case is named after its name field.
INSTANTIATE_TEST_SUITE_P(
    Reads, LibraryFirstReadTest,
    ::testing::Values(FirstRead{"subscriptions", aSubscription, "[]", {}, 1, 0, 0},
                      FirstRead{"aPlaylistOnly", {}, anEpisode, {}, 0, 1, 0},
                      FirstRead{"subscriptionsOnlyInTheMirror", {}, {}, aSubscription, 1, 0, 0},
                      FirstRead{"bothEmpty", "[]", "[]", {}, 0, 0, 1}),
    [](const ::testing::TestParamInfo<FirstRead>& info) { return std::string(info.param.name); });

TEST_F(LibraryShownBeforeItsFirstReadTest, AReadFindingBothListsEmptyShowsTheNotice)
{
    writeLibrary(aSubscription, anEpisode);
    launchIntoTheLibrary();
    // Both lists hold an entry, so the notice is hidden.
    EXPECT_EQ(screen()->nothingHere->alpha(), 0);

    writeLibrary("[]", "[]"); // emptied on disk, as another program may
    // A later activation reads the emptied files again, clearing both sections and showing the
    // notice once more.
    m_scene->sceneDidBecomeActive();
    EXPECT_EQ(rows(2), 0);
    EXPECT_EQ(rows(1), 0);
    EXPECT_EQ(screen()->nothingHere->alpha(), 1);
}

} // namespace
