#pragma once
// Pieces the measurement programs share: their options (the short form, --quick), an
// application in a temporary home, waiting on the event loop, a folder served over HTTP by a
// process of its own, scrolling a table to its end, the GUI thread's longest stall, the
// process's memory and CPU time, a generated WAV episode, and the sample list row (artwork,
// title, two-line subtitle) that the table benchmarks draw.
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <QGridLayout>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <numbers>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace BenchSupport {

// Whether the option is among the program's arguments.
inline bool hasOption(int argc, char** argv, const char* option)
{
    return std::any_of(argv + 1, argv + argc, [option](const char* argument) { return std::strcmp(argument, option) == 0; });
}

// The short form of a measurement program, --quick: its smallest sizes and fewest rounds,
// measuring the same things and printing the same figures.
inline bool quickForm(int argc, char** argv)
{
    return hasOption(argc, argv, "--quick");
}

// The application of a measurement program, in a temporary home: HOME and the XDG folders
// point into it (nothing of the user's is read or written), the directory address at a closed
// port, the platform at offscreen unless one is chosen, no cloud folder; and the C numeric
// locale that libmpv needs.
class Application {
public:
    Application(int& argc, char** argv)
        : gui(prepared(home, argc), argv)
    {
        std::setlocale(LC_NUMERIC, "C");
    }

    QTemporaryDir home;
    QApplication gui;

private:
    static int& prepared(const QTemporaryDir& home, int& argc)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        const QByteArray root = home.path().toUtf8();
        qputenv("HOME", root);
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_CACHE_HOME", root + "/cache");
        qputenv("VELLORAPH_DIRECTORY_URL", "http://127.0.0.1:9");
        qunsetenv("VELLORAPH_CLOUD_FOLDER");
        return argc;
    }
};

// Runs the event loop until the condition holds; false when the time ran out first. The
// thread sleeps while no event comes, so that a measurement's CPU time is the program's own
// and a busy machine's cores stay with the work measured; a timer wakes it every few
// milliseconds for conditions that no event announces (a time, a value read from a player).
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(5);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// python3's HTTP server on a free port of 127.0.0.1, serving a folder from a process of its
// own, so that the bytes it sends count neither in this process's memory nor in its CPU time.
// The port is 0 when the server did not start.
struct FolderServer {
    explicit FolderServer(const QString& folder)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("python3"), {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                                                  QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                                  QStringLiteral("--directory"), folder});
        const QRegularExpression serving(QStringLiteral("port (\\d+)"));
        QByteArray output;
        waitFor([&] {
            output += process.readAll();
            port = serving.match(QString::fromUtf8(output)).captured(1).toInt();
            return port != 0 || process.state() == QProcess::NotRunning;
        }, 10000);
    }
    ~FolderServer()
    {
        process.kill();
        process.waitForFinished();
    }
    QString address(const QString& fileName) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(fileName); }

    QProcess process;
    int port = 0;
};

// Scrolls the table from the top to its end, 120 points a frame: each frame handles the
// events that have arrived, moves the content, lays the table out and paints it. The times of
// the frames in ms; with a frame budget, a frame that took less waits out the rest of it.
inline std::vector<double> scrollFramesToEnd(TableView& table, int frameBudgetMs = 0)
{
    std::vector<double> frames;
    QElapsedTimer frame;
    int y = 0;
    while (y < table.verticalScrollBar()->maximum()) {
        frame.start();
        QCoreApplication::processEvents();
        y += 120;
        table.verticalScrollBar()->setValue(y);
        table.viewport()->repaint();
        const double ms = double(frame.nsecsElapsed()) / 1e6;
        frames.push_back(ms);
        if (ms < frameBudgetMs) {
            QThread::usleep((unsigned long)((frameBudgetMs - ms) * 1000));
        }
    }
    return frames;
}

// A memory figure of this process from /proc/self/status ("VmRSS", "VmHWM") in MiB; 0 when unreadable.
inline double ownMemoryMiB(QByteArrayView field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field) && line.mid(field.size()).startsWith(':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

// The CPU time, user and system, of all threads of this process so far, in ms.
inline double ownCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The GUI thread's longest stall while it runs: the longest gap between two firings of a 1 ms
// timer, split into the thread's own CPU time, its time waiting for a core (a busy machine)
// and the rest, where it was blocked (a lock, a system call).
class GuiStallProbe {
public:
    struct Gap {
        double ms = 0;
        double cpuMs = 0;
        double queuedMs = 0;
        double blockedMs() const { return std::max(0.0, ms - cpuMs - queuedMs); }
    };

    // On the GUI thread.
    GuiStallProbe()
        : m_schedstat(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
    {
        m_beat.setTimerType(Qt::PreciseTimer);
        m_beat.setInterval(1);
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const auto [cpu, queued] = threadSchedulingMs();
            const Gap gap{double(now - m_lastBeat) / 1e6, cpu - m_lastCpu, queued - m_lastQueued};
            if (gap.ms > m_longest.ms) {
                m_longest = gap;
            }
            m_lastBeat = now;
            m_lastCpu = cpu;
            m_lastQueued = queued;
        });
    }

    // Starts over: the longest gap from now on.
    void start()
    {
        m_longest = {};
        m_clock.start();
        m_lastBeat = 0;
        std::tie(m_lastCpu, m_lastQueued) = threadSchedulingMs();
        m_beat.start();
    }
    void stop() { m_beat.stop(); }
    Gap longest() const { return m_longest; }

    ~GuiStallProbe()
    {
        if (m_schedstat >= 0) {
            ::close(m_schedstat);
        }
    }
    GuiStallProbe(const GuiStallProbe&) = delete;
    GuiStallProbe& operator=(const GuiStallProbe&) = delete;

private:
    // The GUI thread's CPU time and time spent waiting for a core so far, in ms, from the
    // scheduler's account of the thread. It allocates nothing: the heap's lock is one of the
    // things the thread may be waiting for.
    std::pair<double, double> threadSchedulingMs() const
    {
        char text[128] = {};
        if (m_schedstat < 0 || ::pread(m_schedstat, text, sizeof text - 1, 0) <= 0) {
            return {0, 0};
        }
        char* rest = nullptr;
        const double cpuNs = std::strtod(text, &rest);
        return {cpuNs / 1e6, std::strtod(rest, nullptr) / 1e6};
    }

    int m_schedstat;
    QTimer m_beat;
    QElapsedTimer m_clock;
    qint64 m_lastBeat = 0;
    double m_lastCpu = 0;
    double m_lastQueued = 0;
    Gap m_longest;
};

// A mono 16-bit PCM WAV of a 440 Hz tone at half scale; with silentEveryTenth, the tenth second
// of every ten is silence (so a level meter sees both).
inline QByteArray toneWav(int seconds, int rate, bool silentEveryTenth = false)
{
    const qint64 samples = qint64(rate) * seconds;
    QByteArray bytes(44 + samples * 2, '\0');
    char* p = bytes.data();
    std::memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(quint32(36 + samples * 2), p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20); // PCM
    qToLittleEndian<quint16>(1, p + 22); // mono
    qToLittleEndian<quint32>(quint32(rate), p + 24);
    qToLittleEndian<quint32>(quint32(rate * 2), p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(samples * 2), p + 40);
    for (qint64 i = 0; i < samples; ++i) {
        const bool silent = silentEveryTenth && (i / rate) % 10 == 9;
        const double value = silent ? 0.0 : 0.5 * std::sin(2 * std::numbers::pi * 440.0 * double(i) / rate);
        qToLittleEndian<qint16>(qint16(value * 32767), p + 44 + i * 2);
    }
    return bytes;
}

class RowCell : public TableViewCell {
public:
    explicit RowCell(const QString& id)
        : TableViewCell(id)
    {
        artwork->setFixedSize(50, 50);
        artwork->setCornerRadius(2);
        artwork->setMasksToBounds(true);
        artwork->setContentMode(ContentMode::AspectFit);
        title->setNumberOfLines(0);
        title->setFont(Fonts::preferred(TextStyle::Title3));
        subtitle->setNumberOfLines(2);
        subtitle->setTextColor(Colors::secondaryLabel());
        auto* layout = new QGridLayout(contentView());
        layout->setContentsMargins(20, 10, 20, 10);
        layout->setHorizontalSpacing(10);
        layout->setVerticalSpacing(5);
        layout->addWidget(artwork, 0, 0, 2, 1, Qt::AlignTop);
        layout->addWidget(title, 0, 1);
        layout->addWidget(subtitle, 1, 1);
        setBackgroundColor(Colors::background());
    }
    ImageView* artwork = new ImageView;
    Label* title = new Label;
    Label* subtitle = new Label;
};

} // namespace BenchSupport
