// The region picker and the top charts.
#include "Player/ViewController.h"

void ViewController::changeRegion()
{
}

void ViewController::showTopPodcasts(const QList<PodcastPtr>&)
{
}
