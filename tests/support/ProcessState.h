/*
 * Resets, at the start of every test, the state that a test program's process keeps between tests.
 * ProcessStateReset is a googletest event listener. Its constructor takes a snapshot of the
 * environment once. OnTestStart then restores that snapshot, and only after that does it wipe the
 * data, config and cache folders, because their paths are read from the environment just restored.
 * It then reloads the settings store and puts every singleton and hook back to its start value,
 * ending with the media controls.
 */
#pragma once
// The one fixture under every test: before each test starts, the state a process keeps between
// tests is put back as the program starts with it — the environment, empty data, settings and
// cache folders, the shared state, the settings store, the library mirror, the media controls,
// the hooks and the clock — so tests pass the same whether each runs in a process of its own
// (CTest) or a whole suite in one.
#include "Model/GlobalStruct.h"
#include "Services/CloudDataManager.h"
#include "Services/LibraryFiles.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageLoader.h"
#include "platform/system/NowPlayingInfoCenter.h"
#include "platform/system/RemoteCommandCenter.h"

#include <QDir>
#include <QList>
#include <QPair>
#include <gtest/gtest.h>
#include <optional>

// Appended to the listener list in main, so its OnTestStart runs before each test's fixture is
// built.
class ProcessStateReset : public testing::EmptyTestEventListener {
public:
    // Remembers the environment as the test program set it up.
    ProcessStateReset()
    {
        // Runs when the listener is made, after main has set these variables, so the snapshot
        // holds the temporary home folders rather than the user's own.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR",
                                 "VELLORAPH_CLOUD_FOLDER", "VELLORAPH_DIRECTORY_URL", "VELLORAPH_AO"}) {
            // An unset variable is stored as nullopt, so OnTestStart unsets it again instead of
            // setting it to an empty value.
            m_environment.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        }
    }

    void OnTestStart(const testing::TestInfo&) override
    {
        for (const auto& [name, value] : m_environment) {
            // A variable that a test set but that was unset at the snapshot is removed, and one
            // the test changed gets its snapshot value back.
            value ? qputenv(name, *value) : qunsetenv(name);
        }
        // The folders come from the environment restored just above, so a test that pointed
        // XDG_DATA_HOME elsewhere does not get that other folder wiped.
        for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            QDir(qEnvironmentVariable(folder)).removeRecursively();
        }
        // Reloaded only after the folders are gone, so the store no longer holds what a previous
        // test wrote.
        UserDefaults::standard().reload();
        resetSharedState();
        CloudDataManager::shared().startOver();
        LibraryFiles::startOver();
        LibraryFiles::setMirror({});
        Console::setCaptureHook({});
        Clock::setNowSource({});
        Clock::setDateTimeSource({});
        // Both clients, the shared one and the transfer one, get each timeout and limit back from
        // its default constant.
        for (HttpClient* client : {&HttpClient::shared(), &HttpClient::transfers()}) {
            client->setTimeout(HttpClient::defaultTimeoutMs);
            client->setTimeLimit(HttpClient::defaultTimeLimitMs);
            client->setLowSpeedLimit(HttpClient::defaultLowSpeedBytes, HttpClient::defaultLowSpeedWindowMs);
            client->setDownloadLimit(HttpClient::defaultDownloadLimitBytes);
        }
        // Both the memory cache and the disk cache are cleared, so an image fetched in one test is
        // not served to the next.
        ImageLoader::shared().clearMemory();
        ImageLoader::shared().clearDisk();
        resetMediaControls();
    }

private:
    // For each of the four commands, the command is disabled and its intervals and handler are
    // emptied, so no handler set up by a previous test's screen is still called.
    static void resetMediaControls()
    {
        NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo({});
        RemoteCommandCenter& commands = RemoteCommandCenter::shared();
        for (RemoteCommandKind kind : {RemoteCommandKind::Play, RemoteCommandKind::Pause, RemoteCommandKind::SkipForward,
                                       RemoteCommandKind::SkipBackward}) {
            commands.setEnabled(kind, false);
            commands.setPreferredIntervals(kind, {});
            commands.setHandler(kind, {});
        }
    }

    // The values set here, not zero, are the start-up ones: the category is Arts with id 26, skips
    // are 15 seconds and speed is 1. The country code is worked out again from the system locale.
    static void resetSharedState()
    {
        GlobalStruct::bookmarkedPodcasts.clear();
        GlobalStruct::queuedEpisodes.clear();
        GlobalStruct::markedEpisodes.clear();
        GlobalStruct::currentEpisode.clear();
        GlobalStruct::currentEpisodeTime = 0;
        GlobalStruct::extraDetails.clear();
        GlobalStruct::requestedEpisodes.clear();
        GlobalStruct::queueIndex = 0;
        GlobalStruct::isPlaying = false;
        GlobalStruct::sleepTimerActive = false;
        GlobalStruct::chapterStartTime = 0;
        GlobalStruct::topPodcasts.clear();
        GlobalStruct::timelineEpisodes.clear();
        GlobalStruct::searchFeedEpisodes.clear();
        GlobalStruct::currentPodcast.clear();
        GlobalStruct::currentFeedUrl.clear();
        GlobalStruct::categoryTitle = QStringLiteral("Arts");
        GlobalStruct::categoryId = QStringLiteral("26");
        GlobalStruct::segmentIndex = 0;
        GlobalStruct::armNeedsSetup = true;
        GlobalStruct::episodesAppearAnimationPending = true;
        GlobalStruct::chevronHapticPending = false;
        GlobalStruct::playbackSpeed = 1.0f;
        GlobalStruct::backwardsSeconds = 15;
        GlobalStruct::forwardsSeconds = 15;
        GlobalStruct::skipSilence = false;
        GlobalStruct::autoDownloads = false;
        GlobalStruct::countryCode = GlobalStruct::regionCode(QLocale::system());
        GlobalStruct::baseTint = Color::systemIndigo();
        GlobalStruct::scratchTurntableEnabled = true;
        GlobalStruct::swipeUpEnabled = true;
        GlobalStruct::longPressEnabled = true;
        GlobalStruct::currentOrderNormal = true;
        GlobalStruct::currentOrderNormal2 = true;
        GlobalStruct::pullDownGesture = 0;
        GlobalStruct::siriPhrases.clear();
    }

    QList<QPair<const char*, std::optional<QByteArray>>> m_environment;
};
