// The region picker and the top charts.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"

#include <QTimer>

void ViewController::changeRegion()
{
}

void ViewController::showTopPodcasts(const QList<PodcastPtr>& podcasts)
{
    GlobalStruct::topPodcasts = podcasts;
    QTimer::singleShot(0, this, [this] { reloadListPanel(); });
}
