// The menu bar: its menus, sections, titles and key sequences, and one binding per sequence
// across the menu bar and the main screen's key commands.
#include "App/AppDelegate.h"
#include "App/SceneDelegate.h"

#include "Model/AudioThing.h"
#include "Model/Episode.h"
#include "Model/GlobalStruct.h"
#include "Player/ViewController.h"
#include "platform/media/QueuedAudioPlayer.h"
#include "support/HttpTestServer.h"

#include <QMenuBar>
#include <gtest/gtest.h>

namespace {

// Builds a scene with a silent audio output and a local directory server, then the menu bar, whose
// bound key sequences are handed to the scene before any test reads its commands.
class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Directory requests of the main screen go to the test server.
        qputenv("VELLORAPH_DIRECTORY_URL", m_server.url(QString()).toString().toUtf8());
        // Pinned to portrait here; TearDown clears the override for later tests.
        ViewControllerBase::setLandscapeOverride(false);
        QueuedAudioPlayer::Options options;
        // A null audio output lets the player run without a sound device.
        options.audioOutput = QStringLiteral("null");
        m_scene = std::make_unique<SceneDelegate>(new QueuedAudioPlayer(options));
        m_scene->window = &m_window;
        m_scene->sceneWillConnect();
        m_bound = m_app.buildMenu(&m_window, m_scene->keyCommandDispatcher(), m_scene->rootViewController());
        m_scene->setMenuBarSequences(m_bound);
    }
    void TearDown() override { ViewControllerBase::setLandscapeOverride(std::nullopt); }

    // "Title\tShortcut" per entry, "-" per separator.
    static QStringList entries(const QMenu* menu)
    {
        QStringList lines;
        for (const QAction* action : menu->actions()) {
            // Entries that have a shortcut give title, tab and native key text in one string.
            lines.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return lines;
    }

    HttpTestServer m_server;
    QMainWindow m_window;
    AppDelegate m_app;
    std::unique_ptr<SceneDelegate> m_scene;
    QList<QKeySequence> m_bound;
};

TEST_F(MenuBarTest, MenusSectionsAndEntriesInOrder)
{
    // Builds the expected text with the key sequence in native form, so the comparison holds on
    // any platform's key names.
    const auto entry = [](const char* title, const char* keys) {
        return QString::fromLatin1(title) + QLatin1Char('\t') +
               QKeySequence::fromString(QString::fromLatin1(keys)).toString(QKeySequence::NativeText);
    };
    QStringList titles;
    for (const QAction* menu : m_window.menuBar()->actions()) {
        titles.append(menu->text());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("File"), QStringLiteral("View"), QStringLiteral("Help")}));

    // Direct children only, so a nested submenu would not be counted as a menu.
    const QList<QMenu*> menus = m_window.menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(menus.size(), 3);
    const QStringList file = {
        entry("Play/Pause", "Ctrl+Return"),
        entry("Skip Forwards", "Ctrl+Right"),
        entry("Skip Backwards", "Ctrl+Left"),
        entry("Change Playback Speed", "Ctrl+Shift+P"),
        entry("Toggle Skipping Silence", "Ctrl+Shift+K"),
        entry("Toggle Automatic Downloads", "Ctrl+Shift+U"),
        QStringLiteral("-"),
        entry("Episode Details", "Ctrl+Shift+D"),
        entry("Episode Chapters", "Ctrl+Shift+C"),
        entry("All Episodes in Podcast", "Ctrl+Shift+A"),
        entry("Change Region", "Ctrl+Shift+R"),
        entry("Search", "Ctrl+F"),
        QStringLiteral("-"),
        entry("Import Podcasts", "Ctrl+Shift+I"),
        entry("Export Podcasts", "Ctrl+Shift+E"),
        QStringLiteral("-"),
        entry("Close Window", "Ctrl+W"),
        entry("Quit", "Ctrl+Q"),
    };
    // File holds playback, episode and browsing, import and export, then window commands, each
    // group split by a separator.
    EXPECT_EQ(entries(menus[0]), file);
    // View entries without a shortcut have no tab part at all.
    EXPECT_EQ(entries(menus[1]), (QStringList{entry("App Tint", "Ctrl+Shift+T"), QStringLiteral("App Icon"),
                                              QStringLiteral("Gestures"), QStringLiteral("Siri Shortcuts"),
                                              QStringLiteral("-"), entry("Full Screen", "F11")}));
    EXPECT_EQ(entries(menus[2]), QStringList{QStringLiteral("Support")});
}

TEST_F(MenuBarTest, EveryKeySequenceIsBoundOnceAndTheMenuBarWins)
{
    // With an item in the player's queue the main screen offers all its commands.
    ViewController* screen = m_scene->rootViewController();
    ASSERT_TRUE(screen->player->add(std::make_shared<AudioThing>(QStringLiteral("http://127.0.0.1:1/a.mp3"), std::nullopt,
                                                                std::nullopt, std::nullopt, SourceType::Stream,
                                                                std::nullopt, std::nullopt),
                                    false));
    // The dispatcher's list spans the menu bar and the main screen; an input seen twice fails and
    // prints the sequence.
    const QList<KeyCommand> commands = m_scene->keyCommandDispatcher()->commands();
    QList<QKeySequence> seen;
    for (const KeyCommand& command : commands) {
        EXPECT_FALSE(seen.contains(command.input)) << command.input.toString().toStdString();
        seen.append(command.input);
    }
    const auto titleOf = [&](const char* keys) {
        const QKeySequence input = QKeySequence::fromString(QString::fromLatin1(keys));
        for (const KeyCommand& command : commands) {
            if (command.input == input) {
                return command.discoverabilityTitle;
            }
        }
        return QString();
    };
    // titleOf gives the first command with that input, or an empty string when none has it.
    EXPECT_EQ(titleOf("Ctrl+Shift+I"), QStringLiteral("Import Podcasts"));
    EXPECT_EQ(titleOf("Ctrl+Shift+U"), QStringLiteral("Toggle Automatic Downloads"));
    // The main screen's own keys stay: play/pause, the list panel and the gestures screen.
    EXPECT_EQ(titleOf("Space"), GlobalStruct::isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play"));
    EXPECT_EQ(titleOf("Ctrl+Shift+L"), QStringLiteral("View Podcast Lists"));
    EXPECT_EQ(titleOf("Ctrl+Shift+G"), QStringLiteral("Gestures"));
}

TEST_F(MenuBarTest, MainScreenKeyCommandsFollowItsState)
{
    ViewController* screen = m_scene->rootViewController();
    const auto inputs = [&] {
        QStringList list;
        for (const KeyCommand& command : screen->keyCommands()) {
            list.append(command.input.toString());
        }
        return list;
    };
    EXPECT_FALSE(inputs().contains(QStringLiteral("Ctrl+Shift+D"))) << "episode commands need a queued item";
    // In landscape the list-panel key is not offered.
    ViewControllerBase::setLandscapeOverride(true);
    EXPECT_FALSE(inputs().contains(QStringLiteral("Ctrl+Shift+L")));
    ViewControllerBase::setLandscapeOverride(false);

    // Set before the request and expected cleared after it.
    screen->doOnceKey2 = true;
    screen->keyCommands();
    EXPECT_FALSE(screen->doOnceKey2) << "each request of the list re-arms the one-press actions";
}

TEST_F(MenuBarTest, MenuEntriesWithOnePressGuardsWorkEachTimeTheMenuIsOpened)
{
    ViewController* screen = m_scene->rootViewController();
    // An episode in the current list so the episode entries have something to act on.
    GlobalStruct::currentEpisode = {std::make_shared<Episode>(QStringLiteral("Episode"), 0.0, QString(), QStringLiteral("Host"),
                                                              std::nullopt, QStringLiteral("http://127.0.0.1:1/a.mp3"),
                                                              std::nullopt)};
    GlobalStruct::isPlaying = false;
    QMenu* file = m_window.menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).first();
    // Opens the menu, triggers the entry whose text starts with the title and a tab, then hides
    // it, so each choice passes through the menu's opening.
    const auto choose = [&](const QString& title) {
        file->popup(QPoint(0, 0));
        for (QAction* action : file->actions()) {
            if (action->text().startsWith(title + QLatin1Char('\t'))) {
                action->trigger();
            }
        }
        file->hide();
    };

    // Chosen twice in a row: a guard left set by the first choice would block the second.
    choose(QStringLiteral("Play/Pause"));
    EXPECT_TRUE(GlobalStruct::isPlaying);
    choose(QStringLiteral("Play/Pause"));
    EXPECT_FALSE(GlobalStruct::isPlaying) << "the second choice runs the toggle again";

    choose(QStringLiteral("Search"));
    // The search entry leaves the flag set until the menu opens again.
    EXPECT_TRUE(screen->doOnceKey);
    file->popup(QPoint(0, 0));
    EXPECT_FALSE(screen->doOnceKey) << "opening the menu re-arms the search entry";
    file->hide();
}

} // namespace
