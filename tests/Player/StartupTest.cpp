// The main screen's load and first appearance: settings read and written back, list-panel
// geometry, the queue re-add, quick actions, the car display and the watch message, and the
// notification table.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Services/CloudDataManager.h"
#include "Services/WatchSessionManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/media/QueuedAudioPlayer.h"
#include "platform/system/ShortcutItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SegmentedControl.h"
#include "support/ConsoleCapture.h"
#include "support/HttpTestServer.h"
#include "support/WatchCompanion.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Each test points the top-chart directory at m_directory and pins the layout to a tablet in a
// full portrait window, so the frames the cases expect do not depend on the machine; TearDown sets
// each override back to nullopt so later tests see the platform's own answers.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The top-chart request of the load goes to a local server, never to the network.
        qputenv("VELLORAPH_DIRECTORY_URL", m_directory.url(QString()).toString().toUtf8());
        ViewControllerBase::setIdiomOverride(UserInterfaceIdiom::Pad);
        ViewControllerBase::setSplitScreenOverride(false);
        ViewControllerBase::setLandscapeOverride(false);
    }
    void TearDown() override
    {
        ViewControllerBase::setIdiomOverride(std::nullopt);
        ViewControllerBase::setSplitScreenOverride(std::nullopt);
        ViewControllerBase::setLandscapeOverride(std::nullopt);
    }

    // The player gets the "null" audio output, so nothing is heard. loadedViewSize is the size the
    // view is laid out at when view() first loads it: 1280 x 800 unless a case needs 1000 x 700.
    static std::unique_ptr<ViewController> makeScreen(QSize size = {1280, 800})
    {
        QueuedAudioPlayer::Options options;
        options.audioOutput = QStringLiteral("null");
        auto screen = std::make_unique<ViewController>(new QueuedAudioPlayer(options));
        screen->loadedViewSize = size;
        return screen;
    }

    // The same store the screen reads at load, so a value set here before view() is what the load
    // sees, and what the load writes is read back here.
    static UserDefaults& settings() { return UserDefaults::standard(); }

    HttpTestServer m_directory;
};

// A first launch writes nine keys, and each must have the expected type as well as the expected
// value. playbackSpeed, backwardsSeconds and forwardsSeconds are not among them, so their defaults
// are checked only in GlobalStruct.
TEST_F(StartupTest, FirstLaunchWritesExactlyTheNineMissingKeysWithTheirTypes)
{
    auto screen = makeScreen();
    screen->view();

    using Type = UserDefaults::Type;
    const QMap<QString, Type> expectedTypes = {
        {QStringLiteral("gesture1"), Type::Bool},           {QStringLiteral("gesture2"), Type::Bool},
        {QStringLiteral("gesture3"), Type::Bool},           {QStringLiteral("skipsilence"), Type::Bool},
        {QStringLiteral("autoDownloads"), Type::Bool},      {QStringLiteral("isSearchLocal"), Type::Bool},
        {QStringLiteral("currentOrderNormal"), Type::Bool}, {QStringLiteral("currentOrderNormal2"), Type::Bool},
        {QStringLiteral("pullDownGesture"), Type::Int},
    };
    QStringList keys = settings().keys();
    // QMap::keys() comes in ascending order, so the stored keys are sorted before they are
    // compared to it; the store's own order is not relied on.
    keys.sort();
    EXPECT_EQ(keys, expectedTypes.keys());
    for (const QString& key : expectedTypes.keys()) {
        EXPECT_EQ(settings().type(key), expectedTypes.value(key)) << key.toStdString();
    }
    for (const char* key : {"gesture1", "gesture2", "gesture3", "currentOrderNormal", "currentOrderNormal2"}) {
        EXPECT_EQ(settings().boolValue(QString::fromLatin1(key)), true) << key;
    }
    for (const char* key : {"skipsilence", "autoDownloads", "isSearchLocal"}) {
        EXPECT_EQ(settings().boolValue(QString::fromLatin1(key)), false) << key;
    }
    EXPECT_EQ(settings().intValue(QStringLiteral("pullDownGesture")), 0);
    EXPECT_EQ(GlobalStruct::playbackSpeed, 1.0f);
    EXPECT_EQ(GlobalStruct::backwardsSeconds, 15);
    EXPECT_EQ(GlobalStruct::forwardsSeconds, 15);
    EXPECT_EQ(GlobalStruct::baseTint, Color::systemIndigo());
}

// Correctly typed values are taken. A mistyped value falls back to its default, and whether it is
// then overwritten differs by key, as the two text values show.
TEST_F(StartupTest, StoredSettingsAreTakenAndMistypedOnesFallBack)
{
    settings().setDouble(QStringLiteral("playbackSpeed"), 1.5);
    settings().setInt(QStringLiteral("backwardsSeconds"), 30);
    settings().setString(QStringLiteral("forwardsSeconds"), QStringLiteral("45")); // text: falls back, not rewritten
    settings().setBool(QStringLiteral("gesture1"), false);
    settings().setString(QStringLiteral("gesture2"), QStringLiteral("no")); // text: falls back and is rewritten
    settings().setInt(QStringLiteral("pullDownGesture"), 1);
    settings().setBool(QStringLiteral("isSearchLocal"), true);

    auto screen = makeScreen();
    screen->view();

    EXPECT_EQ(GlobalStruct::playbackSpeed, 1.5f);
    EXPECT_EQ(GlobalStruct::backwardsSeconds, 30);
    EXPECT_EQ(GlobalStruct::forwardsSeconds, 15);
    EXPECT_EQ(settings().stringValue(QStringLiteral("forwardsSeconds")), QStringLiteral("45"));
    // gesture1 stored as false turns the turntable off. gesture2 held text, so it falls back to
    // true; the swipe stays on and the key is rewritten as the bool true.
    EXPECT_FALSE(GlobalStruct::scratchTurntableEnabled);
    EXPECT_TRUE(GlobalStruct::swipeUpEnabled);
    EXPECT_EQ(settings().boolValue(QStringLiteral("gesture2")), true);
    EXPECT_EQ(GlobalStruct::pullDownGesture, 1);
    EXPECT_TRUE(screen->isSearchLocal);
}

// Only the integers 0 to 2 are taken. Any other integer, such as 7 or -1, leaves segmentIndex at
// the 1 it held before the load, while both controls show 0. A missing value, text such as "2" or
// a fraction all set the index to 0.
TEST_F(StartupTest, StoredSectionIsTakenOnlyWhenItIsOneOfTheThree)
{
    struct Case {
        const char* name;
        std::optional<UserDefaults::Value> stored;
        int expectedIndex;    // GlobalStruct::segmentIndex, which is 1 before each load
        int expectedSelected; // both segmented controls
    };
    const QList<Case> cases = {
        {"missing", std::nullopt, 0, 0},
        {"Topics", UserDefaults::Value(qint64(2)), 2, 2},
        {"outside the range", UserDefaults::Value(qint64(7)), 1, 0},
        {"negative", UserDefaults::Value(qint64(-1)), 1, 0},
        {"text", UserDefaults::Value(QStringLiteral("2")), 0, 0},
        {"fraction", UserDefaults::Value(1.0 / 3), 0, 0},
    };
    for (const Case& c : cases) {
        settings().remove(QStringLiteral("segseg"));
        if (c.stored) {
            settings().set(QStringLiteral("segseg"), *c.stored);
        }
        // Reset before each load, because the out-of-range cases leave the index at whatever it
        // was.
        GlobalStruct::segmentIndex = 1;
        auto screen = makeScreen();
        screen->view();
        EXPECT_EQ(GlobalStruct::segmentIndex, c.expectedIndex) << c.name;
        EXPECT_EQ(screen->segment->selectedSegmentIndex(), c.expectedSelected) << c.name;
        EXPECT_EQ(screen->segmentL->selectedSegmentIndex(), c.expectedSelected) << c.name;
        // Segment 1 is titled Library whatever value is stored.
        EXPECT_EQ(screen->segment->titleForSegment(1), QStringLiteral("Library")) << c.name;
    }
}

// The x values are the same in every case: search at 940 is the width 1000 less 20 and the
// button's 40, which mirrors the chevron's x of 20, and the segment is centred at half of 1000.
// Only the y values move with the split and the landscape overrides.
TEST_F(StartupTest, ListPanelControlsArePlacedFromTheViewWidthAndPanelOffset)
{
    struct Case {
        const char* name;
        bool split;
        bool landscape;
        double segmentY;
        QRectF search;
        double chevronY;
    };
    // View 1000 x 700; the panel offset is 280 on a full tablet window and 120 when split.
    const QList<Case> cases = {
        {"full window", false, false, 410, QRectF(940, 407, 40, 40), 407},
        {"split window", true, false, 490, QRectF(940, 487, 40, 40), 487},
        {"landscape", false, true, 410, QRectF(940, 407, 40, 40), 257},
    };
    for (const Case& c : cases) {
        ViewControllerBase::setSplitScreenOverride(c.split);
        ViewControllerBase::setLandscapeOverride(c.landscape);
        auto screen = makeScreen({1000, 700});
        View* view = screen->view();
        EXPECT_DOUBLE_EQ(screen->segment->frame().y(), c.segmentY) << c.name;
        EXPECT_DOUBLE_EQ(screen->segment->center().x(), 500) << c.name;
        EXPECT_EQ(screen->search->frame(), c.search) << c.name;
        EXPECT_EQ(screen->dismissAffordance->frame(), QRectF(20, c.chevronY, 40, 40)) << c.name;
        for (QWidget* control : {static_cast<QWidget*>(screen->segment), static_cast<QWidget*>(screen->search),
                                 static_cast<QWidget*>(screen->dismissAffordance)}) {
            EXPECT_EQ(control->parentWidget(), view) << c.name;
            // Each of the three controls is placed on the view itself and starts fully
            // transparent.
            EXPECT_EQ(Views::alpha(control), 0.0) << c.name;
        }
        EXPECT_NE(screen->segmentL->parentWidget(), view) << "the window's root has no navigation bar";
    }
}

// With the landscape override cleared, the load has to ask the screen the window will open on. The
// window is not shown yet when the frames are read.
TEST_F(StartupTest, LandscapeIsTakenFromTheScreenTheWindowWillOpenOn)
{
    // The main screen loads before its window is shown; the offscreen screen is landscape.
    ViewControllerBase::setLandscapeOverride(std::nullopt);
    // Set so that the load places playerArm, whose frame is checked below.
    GlobalStruct::armNeedsSetup = true;
    QMainWindow window;
    auto screen = makeScreen({1000, 700});
    window.setCentralWidget(screen->view());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(screen->dismissAffordance->frame(), QRectF(20, 257, 40, 40)); // (height - 280) / 2 + 47
    // The y is 1000 / 4.5 - 140, about 222.2 - 140 = 82.2.
    EXPECT_EQ(screen->playerArm->frame(), QRectF(580, 1000 / 4.5 - 140, 350, 250));
}

// The episodes go into GlobalStruct::queuedEpisodes before the screen is made, so the load finds
// them and re-adds them. The test expects one "error adding to queue" line for each of the two and
// an empty player queue.
TEST_F(StartupTest, QueuedEpisodesAreOfferedAtTheQueueLengthAndRefused)
{
    for (const char* address : {"http://127.0.0.1:1/one.mp3", "http://127.0.0.1:1/two.mp3"}) {
        GlobalStruct::queuedEpisodes.append(std::make_shared<Episode>(
            QStringLiteral("t"), 0.0, QStringLiteral("d"), QStringLiteral("a"), std::nullopt,
            QString::fromLatin1(address), std::nullopt));
    }
    ConsoleCapture console;
    auto screen = makeScreen();
    screen->view();
    EXPECT_EQ(console.count(QStringLiteral("error adding to queue")), 2);
    EXPECT_EQ(screen->player->itemCount(), 0);
}

// A second load must replace the quick actions rather than add to them: after it there are still
// three, not six.
TEST_F(StartupTest, EveryLoadReplacesTheQuickActionsWithTheSameThree)
{
    const QList<ShortcutItem> expected = {
        {QStringLiteral("com.velloraph.Vello.popularP"), QStringLiteral("Popular"), QStringLiteral("star"),
         QStringLiteral("Popular")},
        {QStringLiteral("com.velloraph.Vello.libraryP"), QStringLiteral("Library"), QStringLiteral("moon"),
         QStringLiteral("Library")},
        {QStringLiteral("com.velloraph.Vello.topicsP"), QStringLiteral("Topics"), QStringLiteral("cube.box"),
         QStringLiteral("Topics")},
    };
    makeScreen()->view();
    EXPECT_EQ(ShortcutItems::items(), expected);
    makeScreen()->view();
    EXPECT_EQ(ShortcutItems::items(), expected);
}

TEST_F(StartupTest, AppearanceRegistersTheCarDisplayAndSendsAnEmptySubscriptionList)
{
    // The companion listens before the session's socket name is set, and both come before the
    // screen is made, so the first message the appearance sends can reach it.
    WatchCompanion companion;
    ASSERT_TRUE(companion.listen());
    WatchSessionManager::shared().session()->setSocketName(companion.name());

    auto screen = makeScreen();
    screen->view()->show();
    CloudDataManager::shared().restoreFromCloud(); // the first read finds no library: the list is empty
    ASSERT_TRUE(QTest::qWaitFor([&] { return !companion.frames().isEmpty(); }));
    // The first frame received is the subscription list, and it is empty.
    EXPECT_EQ(companion.frames().first(), QByteArray(R"({"bookmarks":[]})"));
    EXPECT_EQ(PlayableContentManager::shared().dataSource(), screen.get());
    EXPECT_EQ(PlayableContentManager::shared().delegate(), screen.get());
    EXPECT_GE(PlayableContentManager::shared().reloadCount(), 1);

    // Destroying the screen must remove it as the car display's data source, so the shared manager
    // is not left pointing at a deleted object.
    screen.reset();
    EXPECT_EQ(PlayableContentManager::shared().dataSource(), nullptr);
}

// The table is compared entry by entry and in order, so reordering it fails here as well as
// renaming an entry. Some names route to a handler with a different name, such as playP to playA
// and settingsTap to moreTap.
TEST_F(StartupTest, NotificationTableRoutesEachNameToItsHandler)
{
    using VC = ViewController;
    const QList<QPair<const char*, void (VC::*)()>> expected = {
        {"playNew", &VC::playNew},
        {"refreshTable", &VC::refreshTable},
        {"addToQueueNext", &VC::addToQueueNext},
        {"addToQueueLast", &VC::addToQueueLast},
        {"setupRotation", &VC::setupRotation},
        {"updateTint", &VC::updateTint},
        {"reloadTablesLibrary", &VC::reloadTablesLibrary},
        {"chevronChange", &VC::chevronChange},
        {"chevronChange2", &VC::chevronChange2},
        {"popP", &VC::popP},
        {"libP", &VC::libP},
        {"topP", &VC::topP},
        {"playP", &VC::playA},
        {"pauseP", &VC::pauseA},
        {"forwP", &VC::forwardA},
        {"backwP", &VC::backA},
        {"settingsTap", &VC::moreTap},
        {"searchThis", &VC::searchTap},
        {"segChanged", &VC::segChanged},
        {"chapterSelected", &VC::chapterSelected},
        {"updatePlayer1", &VC::updatePlayer1},
        {"updateLib", &VC::updateLib},
        {"createTimeline", &VC::createTimeline},
    };
    const QList<VC::NotificationRoute>& table = VC::notificationTable();
    ASSERT_EQ(table.size(), expected.size());
    for (int i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].name, QString::fromLatin1(expected[i].first)) << i;
        EXPECT_TRUE(table[i].handler == expected[i].second) << expected[i].first;
    }

    // After the load, each name in the table has exactly one observer; a second registration would
    // show as 2. The keyboard and audio-route notifications are also observed once.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    auto screen = makeScreen();
    screen->view();
    for (const VC::NotificationRoute& route : table) {
        EXPECT_EQ(center.observerCount(route.name), 1) << route.name.toStdString();
    }
    EXPECT_EQ(center.observerCount(VC::keyboardWillShowNotification), 1);
    EXPECT_EQ(center.observerCount(AudioSession::routeChangeNotification), 1);
    screen.reset();
    // Destroying the screen takes its observers away.
    EXPECT_EQ(center.observerCount(QStringLiteral("playNew")), 0);
}

// A post from a worker thread must reach observers on the GUI thread, not on the thread that
// posted it.
TEST_F(StartupTest, PostFromAnotherThreadReachesTheScreenOnTheGuiThread)
{
    auto screen = makeScreen();
    screen->view();
    // Observers run in registration order on one delivery, so this one runs right after the
    // screen's handler, on the same thread.
    QThread* deliveredOn = nullptr;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("playP"), screen.get(),
                                                    [&](const Notification&) { deliveredOn = QThread::currentThread(); });
    // QThread::create runs the post on a new thread, so it does not come from the GUI thread.
    QThread* poster = QThread::create([] { NotificationCenter::defaultCenter().post(QStringLiteral("playP")); });
    poster->start();
    // The wait keeps the GUI event loop running. This lets a delivery that has been handed to the
    // GUI thread actually run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return deliveredOn != nullptr; }));
    // poster is joined before it is deleted, so a running thread is never destroyed.
    poster->wait();
    delete poster;
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

} // namespace
