// Start-up of the program: the time from starting the process to the first painted frame of
// the main window (median of 10 launches), and the resident memory 3 s after that frame (by
// then the audio engine has loaded), with an empty library and with 1,000 subscriptions and
// 2,000 queued episodes.
//
// The machine's load moves these times a lot, so each launch of the program is followed by
// one of bench/qt_floor, a bare Qt Widgets program showing one window of the same size, in
// the same conditions; the ratio of the two medians is the figure that stays comparable.
//
// Each launch runs build/velloraph with private XDG folders, the null audio output, a
// directory address that refuses connections (start-up must not wait on the network) and a
// private session bus; the program prints "first-frame" when VELLORAPH_STARTUP_PROBE is set.
// The platform is offscreen unless DISPLAY is set (run under xvfb-run for X11). The launches
// share one cache folder and one uncounted launch comes first, so the figures are of a warm
// start: a fresh cache folder makes fontconfig rebuild its cache, which takes most of a second.
// --quick: one counted launch of each, its memory measured.
#include "BenchSupport.h"
#include "Model/Episode.h"
#include "Model/Podcast.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int settleMs = 3000;

// The launches counted, and how many of them measure the memory too.
struct Launches {
    int count;
    int withMemory;
};

void writeJson(const QString& path, const QJsonArray& array)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void writeLargeLibrary(const QString& documents)
{
    QList<PodcastPtr> podcasts;
    for (int i = 0; i < 1000; ++i) {
        podcasts.append(std::make_shared<Podcast>(
            QStringLiteral("Podcast %1").arg(i), QStringLiteral("Author %1").arg(i),
            QStringLiteral("https://example.org/art/%1.jpg").arg(i), 100 + i,
            QStringLiteral("https://example.org/feed/%1.xml").arg(i), QStringLiteral("Technology"), QStringLiteral("no")));
    }
    QList<EpisodePtr> episodes;
    for (int i = 0; i < 2000; ++i) {
        episodes.append(std::make_shared<Episode>(
            QStringLiteral("Episode %1").arg(i), 700000000.0 + i * 3600, QStringLiteral("<p>Notes of episode %1</p>").arg(i),
            QStringLiteral("Author %1").arg(i % 1000), QStringLiteral("https://example.org/ep/%1.jpg").arg(i),
            QStringLiteral("https://example.org/ep/%1.mp3").arg(i), 1800.0 + i));
    }
    writeJson(documents + QStringLiteral("/bookmarkedPodcasts.json"), Podcast::toJsonArray(podcasts));
    writeJson(documents + QStringLiteral("/queuedEpisodes.json"), Episode::toJsonArray(episodes));
}

std::optional<double> residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return std::nullopt;
}

struct Launch {
    double firstFrameMs = -1;     // from starting the process
    double mainToFrameMs = -1;    // from the program's main (what the program's own work costs)
    std::optional<double> rssMiB;
};

Launch launchOnce(const QString& program, const QProcessEnvironment& environment, bool measureMemory)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    Launch launch;
    while (clock.elapsed() < 20000 && launch.firstFrameMs < 0) {
        if (!process.waitForReadyRead(20000)) {
            break;
        }
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("first-frame")) {
                launch.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
                launch.mainToFrameMs = line.mid(12).toDouble();
            }
        }
    }
    if (measureMemory && launch.firstFrameMs >= 0) {
        QThread::msleep(settleMs);
        launch.rssMiB = residentMiB(process.processId());
    }
    process.kill();
    process.waitForFinished();
    return launch;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? -1 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

struct Result {
    double firstFrameMs;
    double mainToFrameMs;
    double rssMiB;
    double floorFirstFrameMs;
};

Result measure(const QString& program, const QString& floor, const QString& busAddress, bool largeLibrary,
               const Launches& launches)
{
    QTemporaryDir home;
    const QString documents = home.path() + QStringLiteral("/data/Velloraph/Documents");
    QDir().mkpath(documents);
    QDir().mkpath(home.path() + QStringLiteral("/runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (largeLibrary) {
        writeLargeLibrary(documents);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("VELLORAPH_STARTUP_PROBE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("VELLORAPH_AO"), QStringLiteral("null"));
    environment.insert(QStringLiteral("VELLORAPH_DIRECTORY_URL"), QStringLiteral("http://127.0.0.1:9"));
    environment.remove(QStringLiteral("VELLORAPH_CLOUD_FOLDER"));
    if (!busAddress.isEmpty()) {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    }
    if (!environment.contains(QStringLiteral("DISPLAY")) && !environment.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    launchOnce(program, environment, false); // warms the font cache
    launchOnce(floor, environment, false);
    QList<double> frames;
    QList<double> fromMain;
    QList<double> memory;
    QList<double> floorFrames;
    for (int i = 0; i < launches.count; ++i) {
        const Launch bare = launchOnce(floor, environment, false);
        if (bare.firstFrameMs >= 0) {
            floorFrames.append(bare.firstFrameMs);
        }
        const Launch launch = launchOnce(program, environment, i < launches.withMemory);
        if (launch.firstFrameMs < 0) {
            std::fprintf(stderr, "launch %d showed no frame\n", i + 1);
            continue;
        }
        frames.append(launch.firstFrameMs);
        fromMain.append(launch.mainToFrameMs);
        if (launch.rssMiB) {
            memory.append(*launch.rssMiB);
        }
        std::printf("%s launch %d: first frame %.1f ms (%.0f ms after main)%s; bare Qt window %.1f ms\n",
                    largeLibrary ? "large" : "empty", i + 1, launch.firstFrameMs, launch.mainToFrameMs,
                    launch.rssMiB ? qPrintable(QStringLiteral(", RSS %1 MiB").arg(*launch.rssMiB, 0, 'f', 1)) : "",
                    bare.firstFrameMs);
    }
    return {median(frames), median(fromMain), median(memory), median(floorFrames)};
}

} // namespace

int main(int argc, char** argv)
{
    const Launches launches = BenchSupport::quickForm(argc, argv) ? Launches{1, 1} : Launches{10, 3};
    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../velloraph");
    const QString floor = QCoreApplication::applicationDirPath() + QStringLiteral("/qt_floor");
    for (const QString& path : {program, floor}) {
        if (!QFile::exists(path)) {
            std::fprintf(stderr, "build the programs first: %s\n", qPrintable(path));
            return 1;
        }
    }

    // A private session bus, so the launches register their name as they would on a desktop.
    QProcess bus;
    QString busAddress;
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    if (bus.waitForReadyRead(5000)) {
        busAddress = QString::fromUtf8(bus.readLine().trimmed());
    }

    const Result empty = measure(program, floor, busAddress, false, launches);
    const Result large = measure(program, floor, busAddress, true, launches);
    bus.kill();
    bus.waitForFinished();

    std::printf("figure: startup_first_frame_ms %.1f ms\n", empty.firstFrameMs);
    std::printf("figure: startup_first_frame_large_library_ms %.1f ms\n", large.firstFrameMs);
    std::printf("figure: startup_main_to_first_frame_ms %.1f ms\n", empty.mainToFrameMs);
    std::printf("figure: startup_qt_floor_first_frame_ms %.1f ms\n", empty.floorFirstFrameMs);
    std::printf("figure: startup_ratio_to_qt_floor %.2f x\n", empty.firstFrameMs / empty.floorFirstFrameMs);
    std::printf("figure: startup_rss_mib %.1f MiB\n", empty.rssMiB);
    std::printf("figure: startup_rss_large_library_mib %.1f MiB\n", large.rssMiB);
    return 0;
}
