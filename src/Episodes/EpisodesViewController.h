#pragma once
// The podcast page. It shows the podcast that its opener put first in
// GlobalStruct::currentPodcast (taken when the page loads); the feed address is
// GlobalStruct::currentFeedUrl. Opened from the main screen it is the root of a modal
// navigation controller with a close button; pushed onto another screen's navigation
// controller it has the back button instead.
#include "Model/Podcast.h"
#include "platform/ui/ViewControllerBase.h"

class EpisodesViewController : public ViewControllerBase {
    Q_OBJECT
public:
    explicit EpisodesViewController(QObject* parent = nullptr);

    bool isFromMain = false; // set by the main screen's openers before the page loads
    bool doneOnce = false;
    bool onlyOnce = true;

    PodcastPtr podcast() const { return m_podcast; }

    void closeTap();
    QList<KeyCommand> keyCommands() const override;

protected:
    void viewDidLoad() override;

private:
    PodcastPtr m_podcast;
};
