// How long a 30-second clip takes to make once its recording has ended, and how much memory
// the whole clip run needs, on a generated 60-minute MP3 episode served from 127.0.0.1 by a
// separate HTTP server process (so its copy of the file is not counted here).
//
// Each run records the share-clip screen's turntable picture in real time for 30 s, then the
// screen fetches the episode into a file, cuts 30 s from the middle, encodes and joins it
// with the recording, and writes "VelloraphClip.mp4". The figure is the time from the end
// of the recording to the finished clip (median of three runs); the memory is the peak
// resident size of this process over all runs. --quick: one run on a 2-minute episode.
#include "BenchSupport.h"
#include "Clip/ShareClipViewController.h"
#include "Model/GlobalStruct.h"
#include "platform/foundation/Console.h"
#include "platform/media/ViewRecorder.h"
#include "platform/ui/NavigationController.h"
#include "support/AudioFixtures.h"
#include "support/FakeAudioPlayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int clipSeconds = 30;

// The episode's length and the runs made on it.
struct Form {
    int episodeMinutes;
    int runs;
};

// The clip starts in the middle of the episode, off a whole second.
float clipStart(const Form& form)
{
    return float(form.episodeMinutes) * 30.0f + 0.37f;
}

// The episode, made once and kept in the temporary folder for later runs of the bench; it is
// written under a name of this process's own first, as another run may be making it too.
QString episodeFile(const Form& form)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/velloraph-bench-clip");
    const QString path = dir + QStringLiteral("/episode-%1min.mp3").arg(form.episodeMinutes);
    if (QFileInfo(path).size() > 0) {
        return path;
    }
    QDir().mkpath(dir);
    std::printf("generating the %d-minute episode (once)...\n", form.episodeMinutes);
    std::fflush(stdout);
    const double seconds = form.episodeMinutes * 60.0;
    const QList<AudioFixtures::Segment> programme = {{clipStart(form), false}, {seconds - clipStart(form), true}};
    const QString part = path + QStringLiteral(".part%1").arg(QCoreApplication::applicationPid());
    QString error;
    if (!AudioFixtures::encode(part, "mp3", programme, {}, 4, &error) || !QFile::rename(part, path)) {
        QFile::remove(part);
        if (QFileInfo(path).size() > 0) {
            return path;
        }
        std::fprintf(stderr, "cannot generate the episode: %s\n", qPrintable(error));
        return {};
    }
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    const Form form = BenchSupport::quickForm(argc, argv) ? Form{2, 1} : Form{60, 3};
    BenchSupport::Application app(argc, argv);

    const QString episode = episodeFile(form);
    if (episode.isEmpty()) {
        return 1;
    }
    BenchSupport::FolderServer server(QFileInfo(episode).absolutePath());
    if (server.port == 0) {
        std::fprintf(stderr, "the HTTP server did not start\n");
        return 1;
    }
    const QString address = server.address(QFileInfo(episode).fileName());
    GlobalStruct::currentEpisode = {std::make_shared<Episode>(QStringLiteral("Bench Episode"), 0.0, QString(), QString(),
                                                              std::nullopt, address, form.episodeMinutes * 60.0)};
    GlobalStruct::currentEpisodeTime = clipStart(form);

    QStringList lines;
    Console::setCaptureHook([&lines](const QString& line) { lines.append(line); });
    ViewControllerBase host;
    host.view()->resize(900, 800);
    host.view()->show();

    QList<double> exportMs;
    for (int run = 0; run < form.runs; ++run) {
        auto* screen = new ShareClipViewController(new FakeAudioPlayer);
        host.present(new NavigationController(screen), false);
        BenchSupport::waitFor([&] { return screen->containerView->parentWidget() == screen->view(); }, 5000);
        screen->offsetTime = clipSeconds;
        lines.clear();
        screen->forwardTap();
        BenchSupport::waitFor([&] { return screen->recorder && !screen->recorder->isRecording(); }, (clipSeconds + 10) * 1000);
        const qint64 frames = screen->recorder ? screen->recorder->frameCount() : 0;
        QElapsedTimer clock;
        clock.start();
        BenchSupport::waitFor([&] { return !screen->isRunning(); }, 120000);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (!lines.contains(QStringLiteral("success"))) {
            std::fprintf(stderr, "run %d failed: %s\n", run + 1, qPrintable(lines.join(QStringLiteral(" | "))));
            return 1;
        }
        std::printf("run %d: %lld frames recorded, clip ready %.0f ms after the recording ended\n", run + 1,
                    static_cast<long long>(frames), ms);
        std::fflush(stdout);
        exportMs.append(ms);
        host.dismiss(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Console::setCaptureHook({});
    std::sort(exportMs.begin(), exportMs.end());
    std::printf("figure: clip_export_30s_ms %.0f ms\n", exportMs[exportMs.size() / 2]);
    std::printf("figure: clip_run_peak_rss_mib %.1f MiB\n", BenchSupport::ownMemoryMiB("VmHWM"));
    return 0;
}
