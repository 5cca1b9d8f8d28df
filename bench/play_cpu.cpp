// CPU of the whole program while it plays, against mpv alone on the same file.
//
// The program (build/velloraph, the real window) restores a 60 s 128 kb/s MP3 episode served
// on 127.0.0.1 with its artwork, is told to play over MPRIS on a private session bus, and
// plays it with the null audio output while the record turns. Its CPU (all threads) is read
// from /proc over a window of the playing minute, on an X server (Xvfb at 1280×800, started
// here; its own CPU over the same window is the X server figure) and on the offscreen
// platform. Between those runs, `mpv --no-config --no-video --ao=null` plays the same address
// for the same window. CPU seconds are what is compared: the machine's load moves wall times
// a lot and CPU seconds much less; the rounds interleave the three, and the figures are the
// medians of the rounds.
//
// Per minute of audio, with the null output playing in real time: CPU seconds × 60 / window.
// Each run also prints the CPU by thread name, the profile of where the program's time goes.
//
//   play_cpu [--quick] [--rounds N] [--seconds S] [--screenshots DIR] [--profile FILE]
// --quick makes one round over a window of 5 s (3 rounds of 50 s without it).
// --screenshots takes two pictures of the X display 0.7 s apart while the program plays, and
// --profile records the program and the X server with perf (sampled CPU clock, call graphs)
// over the window into FILE; either measures nothing else.
#include "Model/Episode.h"
#include "support/HttpTestServer.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusArgument>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.velloraph");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
constexpr int kEpisodeSeconds = 60;
constexpr double kSettleSeconds = 2.0; // after the play command, before the window opens

// Thrown where the measurement cannot go on; the processes started so far end as it unwinds.
struct Failure {
    QString message;
};

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(100);
    }
    return true;
}

// What the threads of one name used: CPU seconds (user + system) and times they went to sleep
// and were woken (voluntary context switches).
struct ThreadUse {
    double seconds = 0;
    double wakeups = 0;
};

QByteArray procFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMap<QString, ThreadUse> threadUse(qint64 pid)
{
    QMap<QString, ThreadUse> use;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = procFile(tasks.filePath(task + QStringLiteral("/stat")));
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        // After the name: state is field 3, utime and stime are fields 14 and 15.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (open < 0 || close < 0 || fields.size() < 13) {
            continue; // the thread ended
        }
        ThreadUse& named = use[QString::fromUtf8(stat.mid(open + 1, close - open - 1))];
        named.seconds += (fields[11].toDouble() + fields[12].toDouble()) / tick;
        for (const QByteArray& line : procFile(tasks.filePath(task + QStringLiteral("/status"))).split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:")) {
                named.wakeups += line.mid(24).trimmed().toDouble();
            }
        }
    }
    return use;
}

// The process's own CPU seconds, ended threads included.
double processSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0.0;
    }
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() < 13 ? 0.0 : (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The episode: a minute of a 440 Hz tone at 128 kb/s, stereo, encoded by mpv itself.
QString makeEpisode(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("episode.mp3"));
    const int status = QProcess::execute(
        QStringLiteral("mpv"),
        {QStringLiteral("--no-config"), QStringLiteral("--really-quiet"), QStringLiteral("--o=") + path,
         QStringLiteral("--of=mp3"), QStringLiteral("--oac=libmp3lame"), QStringLiteral("--oacopts=b=128000"),
         QStringLiteral("--audio-channels=stereo"),
         QStringLiteral("av://lavfi:sine=frequency=440:sample_rate=44100:duration=%1").arg(kEpisodeSeconds)});
    if (status != 0 || !QFile::exists(path)) {
        throw Failure(QStringLiteral("mpv could not make the episode (is mpv installed?)"));
    }
    return path;
}

// Artwork with shapes that show the label's angle: quarters of four colours and a bar.
QByteArray artworkPng()
{
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    const QColor colors[] = {QColor(0xd9, 0x4f, 0x30), QColor(0xf2, 0xc1, 0x4e), QColor(0x3a, 0x7c, 0xa5),
                             QColor(0x2e, 0x8b, 0x57)};
    for (int i = 0; i < 4; ++i) {
        painter.fillRect(QRect((i % 2) * 300, (i / 2) * 300, 300, 300), colors[i]);
    }
    painter.fillRect(QRect(270, 40, 60, 260), Qt::white);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPoint(300, 300), 40, 40);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A helper process that prints one line when it is ready (the bus address, the display).
struct Daemon {
    QProcess process;
    QString line;

    void start(const QString& program, const QStringList& arguments)
    {
        process.start(program, arguments);
        if (!process.waitForReadyRead(10000)) {
            throw Failure(program + QStringLiteral(" did not start"));
        }
        line = QString::fromUtf8(process.readLine().trimmed());
    }
    ~Daemon()
    {
        process.kill();
        process.waitForFinished();
    }
};

struct Run {
    double seconds = 0;       // CPU seconds over the window
    double xServerSeconds = 0; // the X server's, over the same window
    double audioSeconds = 0;   // how far playback moved in the window
    QMap<QString, ThreadUse> threads;
};

class Bench {
public:
    Bench(const QString& program, double window) : m_program(program), m_window(window)
    {
        m_episode = makeEpisode(m_files);
        m_server.routeFile(QStringLiteral("/episode.mp3"), m_episode, "audio/mpeg");
        HttpTestServer::Response artwork;
        artwork.body = artworkPng();
        artwork.contentType = "image/png";
        m_server.route(QStringLiteral("/artwork.png"), artwork);
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp")});
        m_display = QStringLiteral(":") + m_xvfb.line;
    }

    QString display() const { return m_display; }
    qint64 xServerPid() const { return m_xvfb.process.processId(); }

    // The program playing the episode; `during` runs once it plays and the window is open.
    Run runProgram(bool onX, const std::function<void(qint64 pid)>& during = {})
    {
        QTemporaryDir home;
        QProcess program;
        program.setProcessEnvironment(environment(home, onX));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.start(m_program, {});
        QDBusConnection bus = QDBusConnection::connectToBus(m_bus.line, QStringLiteral("bench%1").arg(++m_connections));
        const auto property = [&](const QString& name) {
            QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"));
            get << kPlayer << name;
            const QDBusReply<QDBusVariant> reply = bus.call(get);
            return reply.isValid() ? reply.value().variant() : QVariant();
        };
        const auto length = [&] {
            return qdbus_cast<QVariantMap>(property(QStringLiteral("Metadata"))).value(QStringLiteral("mpris:length")).toLongLong();
        };
        if (!waitFor([&] { return length() > 0; }, 30000)) {
            throw Failure(QStringLiteral("the program did not load the episode"));
        }
        bus.call(QDBusMessage::createMethodCall(kService, kPath, kPlayer, QStringLiteral("Play")));
        if (!waitFor([&] { return property(QStringLiteral("PlaybackStatus")).toString() == QStringLiteral("Playing"); }, 10000)) {
            throw Failure(QStringLiteral("the program did not play"));
        }
        QThread::msleep(qint64(kSettleSeconds * 1000));

        Run run;
        if (during) {
            during(program.processId());
        } else {
            run = measure(program.processId(), [&] { return property(QStringLiteral("Position")).toLongLong() / 1e6; });
        }
        program.terminate();
        if (!program.waitForFinished(5000)) {
            program.kill();
            program.waitForFinished();
        }
        return run;
    }

    // mpv alone on the same address, measured over a window as long, once it has opened its output.
    double runMpv()
    {
        QProcess mpv;
        mpv.setStandardErrorFile(QProcess::nullDevice()); // its status line
        mpv.start(QStringLiteral("mpv"), {QStringLiteral("--no-config"), QStringLiteral("--no-video"), QStringLiteral("--ao=null"),
                                          m_server.url(QStringLiteral("/episode.mp3")).toString()});
        QByteArray output;
        const bool playing = waitFor(
            [&] {
                mpv.waitForReadyRead(100);
                output += mpv.readAllStandardOutput();
                return output.contains("AO: [null]");
            },
            20000);
        if (!playing) {
            throw Failure(QStringLiteral("mpv did not play the episode"));
        }
        QThread::msleep(qint64(kSettleSeconds * 1000));
        const double before = processSeconds(mpv.processId());
        QThread::msleep(qint64(m_window * 1000));
        const double seconds = processSeconds(mpv.processId()) - before;
        mpv.kill();
        mpv.waitForFinished();
        return seconds;
    }

private:
    QProcessEnvironment environment(const QTemporaryDir& home, bool onX)
    {
        // The episode as the one loaded at the last quit, at its start.
        const QString documents = home.path() + QStringLiteral("/data/Velloraph/Documents");
        QDir().mkpath(documents);
        const auto episode = std::make_shared<Episode>(
            QStringLiteral("Measured episode"), 700000000.0, QString(), QStringLiteral("Bench"),
            m_server.url(QStringLiteral("/artwork.png")).toString(), m_server.url(QStringLiteral("/episode.mp3")).toString(),
            double(kEpisodeSeconds));
        QFile current(documents + QStringLiteral("/currentEp.json"));
        QFile time(documents + QStringLiteral("/currentEpTime.json"));
        if (!current.open(QIODevice::WriteOnly) || !time.open(QIODevice::WriteOnly)) {
            throw Failure(QStringLiteral("cannot write the program's files"));
        }
        current.write(QJsonDocument(Episode::toJsonArray({episode})).toJson(QJsonDocument::Compact));
        time.write("0");
        const QString runtime = home.path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("VELLORAPH_AO"), QStringLiteral("null"));
        environment.insert(QStringLiteral("VELLORAPH_DIRECTORY_URL"), QStringLiteral("http://127.0.0.1:9"));
        environment.remove(QStringLiteral("VELLORAPH_CLOUD_FOLDER"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.line);
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), onX ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
        return environment;
    }

    Run measure(qint64 pid, const std::function<double()>& position)
    {
        const QMap<QString, ThreadUse> threadsBefore = threadUse(pid);
        const double before = processSeconds(pid);
        const double xBefore = processSeconds(m_xvfb.process.processId());
        const double from = position();
        QThread::msleep(qint64(m_window * 1000));
        Run run;
        run.audioSeconds = position() - from;
        run.seconds = processSeconds(pid) - before;
        run.xServerSeconds = processSeconds(m_xvfb.process.processId()) - xBefore;
        run.threads = threadUse(pid);
        for (auto it = threadsBefore.begin(); it != threadsBefore.end(); ++it) {
            run.threads[it.key()].seconds -= it->seconds;
            run.threads[it.key()].wakeups -= it->wakeups;
        }
        return run;
    }

    QString m_program;
    double m_window;
    QTemporaryDir m_files;
    QString m_episode;
    HttpTestServer m_server;
    Daemon m_bus;
    Daemon m_xvfb;
    QString m_display;
    int m_connections = 0;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

void printThreads(const char* label, const Run& run, double window)
{
    QList<std::pair<ThreadUse, QString>> threads;
    for (auto it = run.threads.begin(); it != run.threads.end(); ++it) {
        threads.append({it.value(), it.key()});
    }
    std::sort(threads.begin(), threads.end(), [](const auto& a, const auto& b) { return a.first.seconds > b.first.seconds; });
    std::printf("  %s by thread (CPU s per minute, wakeups per second):", label);
    for (const auto& [use, name] : threads) {
        if (use.seconds * 60.0 / window >= 0.01) {
            std::printf(" %s %.2f, %.0f/s;", qPrintable(name), use.seconds * 60.0 / window, use.wakeups / window);
        }
    }
    std::printf("\n");
}

void takeScreenshots(Bench& bench, const QString& folder)
{
    QDir().mkpath(folder);
    bench.runProgram(true, [&](qint64) {
        for (const char* name : {"playing-1.png", "playing-2.png"}) {
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-display"), bench.display(), QStringLiteral("-window"),
                                                        QStringLiteral("root"), folder + QStringLiteral("/") + QLatin1String(name)});
            QThread::msleep(700);
        }
    });
    std::printf("screenshots in %s\n", qPrintable(folder));
}

void profile(Bench& bench, const QString& file, double window)
{
    bench.runProgram(true, [&](qint64 pid) {
        QProcess::execute(QStringLiteral("perf"),
                          {QStringLiteral("record"), QStringLiteral("-e"), QStringLiteral("cpu-clock"), QStringLiteral("-F"),
                           QStringLiteral("1000"), QStringLiteral("--call-graph"), QStringLiteral("dwarf,16384"),
                           QStringLiteral("-o"), file, QStringLiteral("-p"),
                           QStringLiteral("%1,%2").arg(pid).arg(bench.xServerPid()), QStringLiteral("--"),
                           QStringLiteral("sleep"), QString::number(window)});
    });
    std::printf("profile in %s\n", qPrintable(file));
}

int measureAll()
{
    QStringList arguments = QCoreApplication::arguments();
    const bool quick = arguments.removeAll(QStringLiteral("--quick")) > 0;
    int rounds = quick ? 1 : 3;
    double window = quick ? 5.0 : 50.0;
    QString screenshots;
    QString profileFile;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QStringLiteral("--rounds")) {
            rounds = std::max(1, arguments[i + 1].toInt());
        } else if (arguments[i] == QStringLiteral("--seconds")) {
            window = std::clamp(arguments[i + 1].toDouble(), 5.0, kEpisodeSeconds - kSettleSeconds - 5.0);
        } else if (arguments[i] == QStringLiteral("--screenshots")) {
            screenshots = arguments[i + 1];
        } else if (arguments[i] == QStringLiteral("--profile")) {
            profileFile = arguments[i + 1];
        }
    }
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../velloraph");
    if (!QFile::exists(program)) {
        throw Failure(QStringLiteral("build the program first: ") + program);
    }
    Bench bench(program, window);
    if (!screenshots.isEmpty()) {
        takeScreenshots(bench, screenshots);
        return 0;
    }
    if (!profileFile.isEmpty()) {
        profile(bench, profileFile, window);
        return 0;
    }

    const double perMinute = 60.0 / window;
    QList<double> ours;
    QList<double> xServer;
    QList<double> offscreen;
    QList<double> mpv;
    QList<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        const Run onX = bench.runProgram(true);
        const double mpvFirst = bench.runMpv();
        const Run off = bench.runProgram(false);
        const double mpvSecond = bench.runMpv();
        const double mpvRound = (mpvFirst + mpvSecond) / 2.0;
        std::printf("round %d: X11 %.2f s/min (X server %.2f, audio moved %.1f s in %.0f s); offscreen %.2f s/min; "
                    "mpv %.2f and %.2f s/min\n",
                    round, onX.seconds * perMinute, onX.xServerSeconds * perMinute, onX.audioSeconds, window,
                    off.seconds * perMinute, mpvFirst * perMinute, mpvSecond * perMinute);
        printThreads("X11", onX, window);
        printThreads("offscreen", off, window);
        ours.append(onX.seconds * perMinute);
        xServer.append(onX.xServerSeconds * perMinute);
        offscreen.append(off.seconds * perMinute);
        mpv.append(mpvRound * perMinute);
        ratios.append(onX.seconds / mpvRound);
        std::fflush(stdout);
    }
    std::printf("figure: play_cpu_s_per_min %.2f s\n", median(ours));
    std::printf("figure: play_cpu_xserver_s_per_min %.2f s\n", median(xServer));
    std::printf("figure: play_cpu_offscreen_s_per_min %.2f s\n", median(offscreen));
    std::printf("figure: play_cpu_mpv_s_per_min %.2f s\n", median(mpv));
    std::printf("figure: play_cpu_ratio_to_mpv %.2f x\n", median(ratios));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen"); // the bench's own pictures; the program gets its platform below
    QGuiApplication app(argc, argv);
    try {
        return measureAll();
    } catch (const Failure& failure) {
        std::fprintf(stderr, "play_cpu: %s\n", qPrintable(failure.message));
        return 1;
    }
}
