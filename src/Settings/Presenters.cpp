// Key-command and menu-bar actions that present a screen or open a podcast.
#include "Player/ViewController.h"

#include "Episodes/ChaptersViewController.h"
#include "Episodes/SingleEpisodeViewController.h"
#include "Model/GlobalStruct.h"
#include "Services/FetchContent.h"
#include "Settings/GesturesViewController.h"
#include "Settings/IconViewController.h"
#include "Settings/ShortcutsViewController.h"
#include "Settings/TintViewController.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

void ViewController::presentInNavigationController(ViewControllerBase* screen)
{
    present(new NavigationController(screen, this), true);
}

void ViewController::appTint()
{
    presentInNavigationController(new TintViewController);
}

void ViewController::appIcon()
{
    presentInNavigationController(new IconViewController);
}

void ViewController::siriShortcuts()
{
    presentInNavigationController(new ShortcutsViewController);
}

void ViewController::gesturesView()
{
    presentInNavigationController(new GesturesViewController);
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
    presentInNavigationController(details);
}

void ViewController::episodeChapters()
{
    if (GlobalStruct::currentEpisode.isEmpty()) {
        return;
    }
    presentInNavigationController(new ChaptersViewController);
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
