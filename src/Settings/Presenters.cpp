// Key-command and menu-bar actions that present a screen or open a podcast.
#include "Player/ViewController.h"

#include "Episodes/ChaptersViewController.h"
#include "Episodes/SingleEpisodeViewController.h"
#include "Model/GlobalStruct.h"
#include "Services/FetchContent.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

void ViewController::appTint()
{
}

void ViewController::appIcon()
{
}

void ViewController::siriShortcuts()
{
}

void ViewController::gesturesView()
{
}

// The episode commands are offered whenever the player holds an item, which a restored queue
// may do before any episode is loaded: without one they have nothing to show.

void ViewController::episodeDetails()
{
    if (GlobalStruct::currentEpisode.isEmpty()) {
        return;
    }
    auto* details = new SingleEpisodeViewController;
    details->episodesEp = {GlobalStruct::currentEpisode.first()};
    details->isFromMain = true;
    present(new NavigationController(details), true);
}

void ViewController::episodeChapters()
{
    if (GlobalStruct::currentEpisode.isEmpty()) {
        return;
    }
    present(new NavigationController(new ChaptersViewController), true);
}

void ViewController::viewPod()
{
    if (GlobalStruct::currentEpisode.isEmpty()) {
        return;
    }
    const QString term = GlobalStruct::extraDetails.isEmpty() ? QString() : GlobalStruct::extraDetails.first();
    QPointer<ViewController> screen(this);
    FetchContent::shared().searchPodcasts(term, [screen](const QList<PodcastPtr>& results) {
        // The first result need not be the episode's podcast when several share its title.
        if (screen && !results.isEmpty()) {
            screen->openPodcastPage(results.first());
        }
    });
}

void ViewController::handleLongPress(LongPressGestureRecognizer* recognizer)
{
    if (GlobalStruct::longPressEnabled && recognizer->state() == GestureRecognizer::State::Began) {
        episodeChapters();
    }
}
