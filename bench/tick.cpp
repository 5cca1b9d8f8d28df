// The one-second playback tick of the main screen on the real player (libmpv, null output):
//   - time of one start tick (slider, time titles, the position save, the now-playing
//     refresh, silence check) while an episode plays: median and 95th percentile of 2000;
//   - with --soak SECONDS: plays a long generated episode for that long with the tick timer
//     running every 10 ms (100 ticks a second, so ten minutes stand for about 17 hours of
//     ticks), sampling the resident memory once a minute.
//   - with --quick: 200 start ticks.
// Runs in temporary home and XDG folders; nothing of the user's is read or written.
#include "Model/Episode.h"
#include "Model/GlobalStruct.h"
#include "Player/ViewController.h"
#include "BenchSupport.h"
#include "platform/foundation/AppPaths.h"
#include "platform/media/QueuedAudioPlayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Handles events for that long, sleeping between them.
void processFor(int ms)
{
    BenchSupport::waitFor([] { return false; }, ms);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = BenchSupport::quickForm(argc, argv) ? 200 : 2000;
    const BenchSupport::Application app(argc, argv);
    const QStringList args = app.gui.arguments();
    const int soakIndex = int(args.indexOf(QStringLiteral("--soak")));
    const int soakSeconds = soakIndex > 0 && soakIndex + 1 < args.size() ? args.at(soakIndex + 1).toInt() : 0;

    // The episode's downloaded copy: long enough to play through the soak.
    const int episodeSeconds = std::max(120, soakSeconds + 60);
    const QString downloads = AppPaths::documentsDir() + QStringLiteral("/downloaded");
    QDir().mkpath(downloads);
    QFile copy(downloads + QStringLiteral("/Bench%20Episode.mp3"));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(BenchSupport::toneWav(episodeSeconds, 8000, true)) < 0) {
        std::fprintf(stderr, "cannot write the episode file\n");
        return 1;
    }
    copy.close();

    QueuedAudioPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    auto* player = new QueuedAudioPlayer(options);
    ViewController screen(player);
    screen.view();
    GlobalStruct::skipSilence = true;
    GlobalStruct::requestedEpisodes = {std::make_shared<Episode>(
        QStringLiteral("Bench Episode"), 0.0, QString(), QStringLiteral("Bench"), std::nullopt,
        QStringLiteral("http://127.0.0.1:9/bench.mp3"), std::nullopt)};
    screen.playNew();
    screen.playTap();
    if (!BenchSupport::waitFor([&] { return player->duration() > 0 && player->wrapper().currentTime() > 0.2; }, 15000)) {
        std::fprintf(stderr, "the episode did not start\n");
        return 1;
    }

    // One tick at a time, the timer stopped, events handled between ticks (not timed).
    screen.timer->stop();
    std::vector<double> micros;
    micros.reserve(runs);
    QElapsedTimer clock;
    for (int i = 0; i < runs; ++i) {
        QCoreApplication::processEvents();
        clock.start();
        screen.playbackTick();
        micros.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    const double median = micros[runs / 2];
    const double p95 = micros[runs * 95 / 100];
    std::printf("start tick: median %.1f us, p95 %.1f us over %d ticks\n", median, p95, runs);

    if (soakSeconds > 0) {
        screen.timer->setInterval(10);
        screen.timer->start();
        processFor(5000); // settle: caches, first meter readings
        const double first = BenchSupport::ownMemoryMiB("VmRSS");
        double last = first;
        double peak = first;
        std::printf("soak: %d s, RSS %.1f MiB after warm-up\n", soakSeconds, first);
        for (int elapsed = 0; elapsed < soakSeconds; elapsed += 60) {
            processFor(std::min(60, soakSeconds - elapsed) * 1000);
            last = BenchSupport::ownMemoryMiB("VmRSS");
            peak = std::max(peak, last);
            std::printf("soak: %4d s position %.0f s RSS %.1f MiB\n", elapsed + 60,
                        player->wrapper().currentTime(), last);
            std::fflush(stdout);
        }
        std::printf("figure: soak_rss_start %.1f MiB\n", first);
        std::printf("figure: soak_rss_end %.1f MiB\n", last);
        std::printf("figure: soak_rss_growth %.1f MiB\n", last - first);
        std::printf("figure: soak_rss_peak %.1f MiB\n", peak);
    }
    std::printf("figure: start_tick_median %.1f us\n", median);
    std::printf("figure: start_tick_p95 %.1f us\n", p95);
    return 0;
}
