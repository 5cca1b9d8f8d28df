// The main screen's key commands over its states, and the two commands that act once until
// the list is asked for again.
#include "Model/AudioThing.h"
#include "Other/SmallControls.h"
#include "platform/ui/AlertController.h"
#include "support/MainScreen.h"

#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>

using namespace MainScreen;

namespace {

// "keys|title" per command, in the list's order.
QStringList listed(const ViewController& screen)
{
    // Builds one line per command, the key sequence as text and then the title, so a whole list
    // compares as a single string list and a mismatch shows which line differs.
    QStringList lines;
    for (const KeyCommand& command : screen.keyCommands()) {
        lines.append(command.input.toString() + u'|' + command.discoverabilityTitle);
    }
    return lines;
}

// Queues one stream item; the list cases below show that a queued item is what adds the three
// episode commands.
void queueOneItem(Screen& screen)
{
    ASSERT_TRUE(screen.fake->add(std::make_shared<AudioThing>(QStringLiteral("http://127.0.0.1:9/a.mp3"), std::nullopt,
                                                              std::nullopt, std::nullopt, SourceType::Stream,
                                                              std::nullopt, std::nullopt),
                                 false));
}

class MainScreenKeyCommandsTest : public ::testing::Test {
protected:
    // Every test sets the landscape override, so it is cleared here and a later test gets the
    // orientation the platform reports, not a leftover value.
    void TearDown() override { ViewControllerBase::setLandscapeOverride(std::nullopt); }
};

} // namespace

TEST_F(MainScreenKeyCommandsTest, ListFollowsOrientationQueuePlaybackAndPanel)
{
    const QStringList everything = texts({
        "Space|Play",
        "Ctrl+Right|Skip Forwards",
        "Ctrl+Left|Skip Backwards",
        "Ctrl+Shift+K|Toggle Skipping Silence",
        "Ctrl+Shift+P|Change Playback Speed",
        "Ctrl+Shift+L|View Podcast Lists",
        "Ctrl+Shift+D|Episode Details",
        "Ctrl+Shift+C|Episode Chapters",
        "Ctrl+Shift+A|All Episodes in Podcast",
        "Ctrl+Shift+T|App Tint",
        "Ctrl+Shift+I|App Icon",
        "Ctrl+Shift+R|Change Region",
        "Ctrl+Shift+U|Siri Shortcuts",
        "Ctrl+Shift+G|Gestures",
        "Ctrl+F|Search",
        "Ctrl+Shift+I|Import Podcasts",
        "Ctrl+Shift+E|Export Podcasts",
    });
    // Copies the full list minus every line whose key part equals one of the given keys, so a key
    // shared by two commands would drop both lines.
    const auto without = [&](std::initializer_list<const char*> keys) {
        QStringList list = everything;
        for (const char* key : keys) {
            list.removeIf([&](const QString& line) { return line.startsWith(QString::fromLatin1(key) + u'|'); });
        }
        return list;
    };
    // Copies the full list with one whole line swapped for another in the same place, so the order
    // is kept; the from line has to be in the list.
    const auto replaced = [&](const char* from, const char* to) {
        QStringList list = everything;
        list.replace(list.indexOf(QString::fromLatin1(from)), QString::fromLatin1(to));
        return list;
    };
    struct Case {
        const char* state;
        bool landscape;
        bool queued;
        bool playing;
        bool panelShown;
        QStringList expected;
    };
    // Landscape drops View Podcast Lists, an empty queue drops the three episode commands, playing
    // renames Play to Pause, and a shown panel renames View to Dismiss. For example, landscape
    // with nothing queued removes 4 of the 17 lines and leaves 13.
    const Case cases[] = {
        {"portrait, an item queued", false, true, false, false, everything},
        {"landscape, nothing queued", true, false, false, false,
         without({"Ctrl+Shift+L", "Ctrl+Shift+D", "Ctrl+Shift+C", "Ctrl+Shift+A"})},
        {"landscape, an item queued", true, true, false, false, without({"Ctrl+Shift+L"})},
        {"portrait, nothing queued", false, false, false, false,
         without({"Ctrl+Shift+D", "Ctrl+Shift+C", "Ctrl+Shift+A"})},
        {"playing", false, true, true, false, replaced("Space|Play", "Space|Pause")},
        {"panel shown", false, true, false, true,
         replaced("Ctrl+Shift+L|View Podcast Lists", "Ctrl+Shift+L|Dismiss Podcast Lists")},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh screen, but the orientation, the playing flag and the panel flag
        // are global and are set again for each case.
        Screen screen;
        if (c.queued) {
            queueOneItem(screen);
        }
        ViewControllerBase::setLandscapeOverride(c.landscape);
        GlobalStruct::isPlaying = c.playing;
        screen->isList = c.panelShown;
        EXPECT_EQ(listed(*screen.controller), c.expected) << c.state;
    }
    // These counts check the table itself: a line added to the full list without updating the
    // cases changes them.
    EXPECT_EQ(everything.size(), 17);
    EXPECT_EQ(without({"Ctrl+Shift+L", "Ctrl+Shift+D", "Ctrl+Shift+C", "Ctrl+Shift+A"}).size(), 13);
}

TEST_F(MainScreenKeyCommandsTest, WhileTheSearchFieldIsEditedOnlyEscapeClosesTheOverlay)
{
    Screen screen;
    queueOneItem(screen);
    // Focus in the search field puts the screen in editing mode, where the list shrinks to the one
    // Escape command even with an item queued.
    screen->searchTextField->becomeFirstResponder();
    EXPECT_EQ(listed(*screen.controller), texts({"Esc|Search"}));
}

TEST_F(MainScreenKeyCommandsTest, PlayAndSearchActOnceUntilTheListIsAskedForAgain)
{
    Screen screen;
    GlobalStruct::requestedEpisodes = {episode(QStringLiteral("Episode"), QStringLiteral("http://127.0.0.1:9/e.mp3"))};
    // playNew loads the requested episode without starting it, so isPlaying begins as false.
    screen->playNew();
    ASSERT_FALSE(GlobalStruct::isPlaying);

    // Asking for the list clears both once-guards. The first playKey then toggles to playing and
    // sets its guard, so the second press is ignored.
    screen->keyCommands();
    screen->playKey();
    screen->playKey();
    EXPECT_TRUE(GlobalStruct::isPlaying) << "the second press before a new list does nothing";
    // A new list clears the guard again, so the next press toggles back to paused.
    screen->keyCommands();
    screen->playKey();
    EXPECT_FALSE(GlobalStruct::isPlaying);

    // doOnceKey is still set from the last playKey and searchKey sets doOnceKey2; one new list
    // clears both.
    screen->searchKey();
    EXPECT_TRUE(screen->doOnceKey);
    EXPECT_TRUE(screen->doOnceKey2) << "each guard has its own flag";
    screen->keyCommands();
    EXPECT_FALSE(screen->doOnceKey);
    EXPECT_FALSE(screen->doOnceKey2);
}

TEST_F(MainScreenKeyCommandsTest, EpisodeCommandsWithoutALoadedEpisodeDoNothing)
{
    Screen screen;
    HttpTestServer directory; // "All Episodes in Podcast" would search it
    // The directory address is read from this variable, so any search reaches the local server and
    // can be counted.
    qputenv("VELLORAPH_DIRECTORY_URL", directory.url(QString()).toString().toUtf8());
    queueOneItem(screen); // a restored queue can hold an item before any episode is loaded
    // With the queue holding an item but no current episode, the three episode commands are listed
    // yet have nothing to act on.
    GlobalStruct::currentEpisode.clear();
    GlobalStruct::extraDetails = {QStringLiteral("Unloaded")};
    // Each command is found by title in a freshly built list and called directly; none of them may
    // present a screen.
    for (const char* title : {"Episode Details", "Episode Chapters", "All Episodes in Podcast"}) {
        const QList<KeyCommand> commands = screen->keyCommands();
        const auto command = std::find_if(commands.begin(), commands.end(), [&](const KeyCommand& c) {
            return c.discoverabilityTitle == QString::fromLatin1(title);
        });
        ASSERT_NE(command, commands.end()) << title;
        command->action();
        EXPECT_EQ(screen->presentedViewController(), nullptr) << title;
    }
    // With an episode loaded the search goes out; one started above would have gone first.
    GlobalStruct::currentEpisode = {episode(QStringLiteral("Loaded"), QStringLiteral("http://127.0.0.1:9/l.mp3"))};
    GlobalStruct::extraDetails = {QStringLiteral("Night Shift")};
    // viewPod searches with extraDetails as the term. Exactly one request shows that All Episodes
    // in Podcast sent none in the loop above.
    screen->viewPod();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !directory.requests().isEmpty(); }, 5000));
    ASSERT_EQ(directory.requests().size(), 1);
    // The term is read fully decoded, so the blank in Night Shift compares as a blank.
    EXPECT_EQ(directory.requests().first().query.queryItemValue(QStringLiteral("term"), QUrl::FullyDecoded),
              QStringLiteral("Night Shift"));
}
