#pragma once
// The application-wide state the screens share, as static members only. Every member is read
// and written on the GUI thread. A screen writes a member, then posts a notification or shows
// the next screen, which reads it. Lists that stand for one current item (currentEpisode,
// currentPodcast, extraDetails, requestedEpisodes) use only their first element.
#include "Model/Episode.h"
#include "Model/Podcast.h"
#include "platform/foundation/Color.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

struct GlobalStruct {
    GlobalStruct() = delete;

    // The two-letter region of a locale; empty when the locale has none (the "C" locale).
    static QString regionCode(const QLocale& locale);

    // Library and player state. The first five lists and the time persist in the library files.
    static inline QList<PodcastPtr> bookmarkedPodcasts;   // subscriptions, in the order added
    static inline QList<EpisodePtr> queuedEpisodes;       // the play queue, front first
    static inline QStringList markedEpisodes;             // streamUrl of every played episode
    static inline QList<EpisodePtr> currentEpisode;       // [0]: the episode loaded in the player
    static inline float currentEpisodeTime = 0;           // its position in seconds
    static inline QStringList extraDetails;               // [0]: podcast title of the episode chosen last
    static inline QList<EpisodePtr> requestedEpisodes;    // [0]: the episode "playNew" starts
    static inline int queueIndex = 0;                     // play-queue row chosen in the Library panel
    static inline bool isPlaying = false;                 // the main screen's play/pause state
    static inline bool sleepTimerActive = false;
    static inline double chapterStartTime = 0;            // seconds, read on "chapterSelected"

    // Lists and navigation state.
    static inline QList<PodcastPtr> topPodcasts;          // the Popular top-chart list
    static inline QList<EpisodePtr> timelineEpisodes;     // recent episodes of the subscriptions
    static inline QList<EpisodePtr> searchFeedEpisodes;   // the car display's opened podcast
    static inline QList<PodcastPtr> currentPodcast;       // [0]: the podcast the podcast page shows
    static inline QString currentFeedUrl;
    static inline QString categoryTitle = QStringLiteral("Arts"); // genre or artist list title
    static inline QString categoryId = QStringLiteral("26");      // genre id, or the artist's name
    static inline int segmentIndex = 0;                   // 0 Popular, 1 Library, 2 (and others) Topics
    static inline bool armNeedsSetup = true;
    static inline bool episodesAppearAnimationPending = true;
    static inline bool chevronHapticPending = false;

    // Settings, mirrored from their settings keys when the main screen loads.
    static inline float playbackSpeed = 1.0f;             // "playbackSpeed"
    static inline int backwardsSeconds = 15;              // "backwardsSeconds"
    static inline int forwardsSeconds = 15;               // "forwardsSeconds"
    static inline bool skipSilence = false;               // "skipsilence"
    static inline bool autoDownloads = false;             // "autoDownloads"
    static inline QString countryCode = regionCode(QLocale::system()); // "countryCode"
    static inline Color baseTint = Color::systemIndigo(); // "baseTint"
    static inline bool scratchTurntableEnabled = true;    // "gesture1"
    static inline bool swipeUpEnabled = true;             // "gesture2"
    static inline bool longPressEnabled = true;           // "gesture3"
    static inline bool currentOrderNormal = true;         // "currentOrderNormal": newest first
    static inline bool currentOrderNormal2 = true;        // "currentOrderNormal2": newest first
    static inline int pullDownGesture = 0;                // "pullDownGesture": 0 Dismiss, else Search
    static inline QStringList siriPhrases;                // "siriPhrases"

    // Constant tables.
    static const QList<Color> tintPalette;                // 24 tint choices, the system indigo first
    static const QStringList categoryTitles;              // 67 genre names, in Topics order
    static const QStringList categoryIds;                 // the directory genre id of each name
};
