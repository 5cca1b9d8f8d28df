// The sleep timer: pauses playback once a chosen number of seconds has passed.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/AlertController.h"

#include <QTimer>
#include <memory>

namespace {

constexpr int sleepTickMs = 1000;

struct Duration {
    int count;
    const char* unit;
    int seconds;
};

constexpr Duration durations[] = {
    {30, "Seconds", 30}, {1, "Minute", 60},    {5, "Minutes", 300},
    {15, "Minutes", 900}, {30, "Minutes", 1800}, {1, "Hour", 3600},
};

} // namespace

void ViewController::showSleepTimerOptions()
{
    auto* sheet = new AlertController(std::nullopt, std::nullopt, AlertController::Style::ActionSheet, this);
    for (const Duration& duration : durations) {
        const int seconds = duration.seconds;
        sheet->addAction(AlertAction(QString::number(duration.count) + u' ' + Localization::tr(duration.unit),
                                     AlertAction::Style::Default, [this, seconds] { startSleepTimer(seconds); },
                                     Image(), Qt::AlignLeft));
    }
    // The end of an episode already pauses it (the tick's end test), so this entry adds nothing.
    sheet->addAction(
        AlertAction(Localization::tr("End of Episode"), AlertAction::Style::Default, [] {}, Image(), Qt::AlignLeft));
    sheet->addAction(AlertAction(Localization::tr("Dismiss"), AlertAction::Style::Cancel, [] {}));
    sheet->setSourceView(playButton, playButton->bounds());
    present(sheet, true);
}

void ViewController::startSleepTimer(int seconds)
{
    cancelSleepTimer();
    GlobalStruct::sleepTimerActive = true;
    sleepTimer = new QTimer(this);
    sleepTimer->setInterval(sleepTickMs);
    // The count starts with the first tick a second from now, so the pause comes after the
    // whole chosen time.
    auto ticks = std::make_shared<int>(0);
    connect(sleepTimer, &QTimer::timeout, this, [this, ticks, seconds] {
        if (++*ticks != seconds) {
            return;
        }
        // Only a playing episode is paused: one the user paused meanwhile stays paused.
        if (GlobalStruct::isPlaying) {
            playTap();
        }
        cancelSleepTimer();
    });
    sleepTimer->start();
}

void ViewController::cancelSleepTimer()
{
    if (sleepTimer) {
        sleepTimer->stop();
        sleepTimer->deleteLater(); // may be the timer whose tick is running now
        sleepTimer = nullptr;
    }
    GlobalStruct::sleepTimerActive = false;
}
