// How fast the queued player starts and how steady its position stays while the rate changes:
//   - load to first position change, local WAV file and loopback HTTP stream (median of runs),
//     and the very first load of the process, which also loads libmpv;
//   - the first play of a run as the program starts it: the main screen in a window whose
//     first frame lets libmpv load, then 2 s after the process started a file loaded to play,
//     to its first position change, and three later ones in the same conditions (a fresh
//     process each time, medians of 5; --first-after-idle runs one);
//   - largest step between two position readings while the rate alternates between 1.5 and
//     4.0 every 100 ms, 100 times (and the largest backward step, which should be 0).
// Runs with libmpv's null audio output. --quick: one run of each, one fresh process, 10 changes
// of the rate.
#include "BenchSupport.h"
#include "Model/AudioThing.h"
#include "Player/ViewController.h"
#include "platform/media/MediaLibraries.h"
#include "platform/media/QueuedAudioPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace {

// Answers every request on 127.0.0.1 with the whole body (no ranges).
class LoopbackServer : public QTcpServer {
public:
    explicit LoopbackServer(QByteArray body) : m_body(std::move(body))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) {
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " + QByteArray::number(m_body.size())
                                  + "\r\nConnection: close\r\n\r\n");
                    socket->write(m_body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }

private:
    QByteArray m_body;
};


// Milliseconds from load to the first position past the start (the position runs once libmpv
// has started playing).
double startupMs(QueuedAudioPlayer& player, const AudioItemPtr& item)
{
    player.stop();
    QElapsedTimer clock;
    clock.start();
    player.load(item, true);
    const bool ok = BenchSupport::waitFor([&] { return player.wrapper().currentTime() > 0; }, 10000);
    return ok ? double(clock.nsecsElapsed()) / 1e6 : NAN;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? NAN : values[values.size() / 2];
}

constexpr int pressAfterMs = 2000;

// One run as the program starts it: the main screen in a window, libmpv held back until the
// first frame; 2 s after start a file is played, then three more one after the other.
int firstPlayAfterIdle(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    MediaLibraries::useOneHeap();
    BenchSupport::Application app(argc, argv);

    QFile tone(app.home.filePath(QStringLiteral("tone.wav")));
    if (!tone.open(QIODevice::WriteOnly) || tone.write(BenchSupport::toneWav(60, 22050)) < 0) {
        return 1;
    }
    tone.close();
    const auto item = std::make_shared<AudioThing>(QUrl::fromLocalFile(tone.fileName()).toString(QUrl::FullyEncoded),
                                                   std::nullopt, std::nullopt, std::nullopt, SourceType::File,
                                                   std::nullopt, std::nullopt);

    QMainWindow window;
    window.resize(1280, 800);
    MediaLibraries::loadAfterFirstFrame(&window);
    QueuedAudioPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    auto* player = new QueuedAudioPlayer(options);
    ViewController screen(player);
    screen.loadedViewSize = window.size();
    window.setCentralWidget(screen.view());
    window.show();
    BenchSupport::waitFor([&] { return sinceStart.elapsed() >= pressAfterMs; }, pressAfterMs + 1000);

    const double first = startupMs(*player, item);
    QList<double> later;
    for (int run = 0; run < 3; ++run) {
        later.append(startupMs(*player, item));
    }
    if (std::isnan(first)) {
        return 1;
    }
    std::printf("first-after-idle %.1f %.1f\n", first, median(later));
    return 0;
}

// The medians of fresh runs of the above, each in its own process: first plays, later plays.
std::pair<double, double> firstAndLaterPlaysAfterIdle(const QString& program, int runs)
{
    QList<double> firsts;
    QList<double> laters;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(program, {QStringLiteral("--first-after-idle")});
        child.waitForFinished(30000);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() == 0 && fields.size() == 3 && fields[0] == "first-after-idle") {
            firsts.append(fields[1].toDouble());
            laters.append(fields[2].toDouble());
            std::printf("run %d, 2 s after start: first play %.1f ms, later plays %.1f ms\n", run + 1, firsts.last(),
                        laters.last());
        }
    }
    return {median(firsts), median(laters)};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--first-after-idle") == 0) {
        return firstPlayAfterIdle(argc, argv);
    }
    const bool quick = BenchSupport::quickForm(argc, argv);
    const int runs = quick ? 1 : 7;
    const int rateChanges = quick ? 10 : 100;
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir dir;
    const QByteArray wav = BenchSupport::toneWav(60, 22050); // a minute of tone
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size()) {
        return 1;
    }
    file.close();
    LoopbackServer server(wav);

    QueuedAudioPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    QueuedAudioPlayer player(options);
    const auto fileItem = std::make_shared<AudioThing>(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), std::nullopt, std::nullopt, std::nullopt, SourceType::File, std::nullopt, std::nullopt);
    const auto streamItem = std::make_shared<AudioThing>(QStringLiteral("http://127.0.0.1:%1/tone.wav").arg(server.serverPort()), std::nullopt, std::nullopt, std::nullopt, SourceType::Stream, std::nullopt, std::nullopt);

    const double firstFile = startupMs(player, fileItem);
    QList<double> fileRuns;
    QList<double> streamRuns;
    for (int run = 0; run < runs; ++run) {
        fileRuns.append(startupMs(player, fileItem));
        streamRuns.append(startupMs(player, streamItem));
    }
    std::printf("load to first position change, file:   %s ms\n", qPrintable(QString::number(median(fileRuns), 'f', 1)));
    std::printf("load to first position change, stream: %s ms\n", qPrintable(QString::number(median(streamRuns), 'f', 1)));

    // Rate alternation on the file.
    startupMs(player, fileItem);
    QList<double> positions;
    int changes = 0;
    QTimer alternate;
    QObject::connect(&alternate, &QTimer::timeout, [&] {
        player.wrapper().setRate(changes++ % 2 ? 4.0 : 1.5);
        positions.append(player.wrapper().currentTime());
    });
    alternate.start(100);
    BenchSupport::waitFor([&] { return changes >= rateChanges; }, 30000);
    alternate.stop();
    double largestStep = 0;
    double largestBackStep = 0;
    for (qsizetype i = 1; i < positions.size(); ++i) {
        largestStep = std::max(largestStep, positions[i] - positions[i - 1]);
        largestBackStep = std::max(largestBackStep, positions[i - 1] - positions[i]);
    }
    std::printf("rate alternation: %lld readings from %.2f s to %.2f s\n", qlonglong(positions.size()),
                positions.value(0), positions.isEmpty() ? 0.0 : positions.last());

    const auto [afterIdle, laterAfterIdle] = firstAndLaterPlaysAfterIdle(QCoreApplication::applicationFilePath(), quick ? 1 : 5);
    std::printf("after start-up: first play %.1f ms, later plays %.1f ms (medians)\n", afterIdle, laterAfterIdle);

    std::printf("figure: player_first_start_file %.1f ms\n", firstFile);
    std::printf("figure: player_first_start_after_idle_ms %.1f ms\n", afterIdle);
    std::printf("figure: player_start_file %.1f ms\n", median(fileRuns));
    std::printf("figure: player_start_loopback_stream %.1f ms\n", median(streamRuns));
    std::printf("figure: rate_alternation_largest_position_step %.3f s\n", largestStep);
    std::printf("figure: rate_alternation_largest_backward_step %.3f s\n", largestBackStep);
    return 0;
}
