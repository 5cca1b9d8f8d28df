// How fast the queued player starts and how steady its position stays while the rate changes:
//   - load to first position change, local WAV file and loopback HTTP stream (median of runs),
//     and the very first load of the process, which also loads libmpv;
//   - largest step between two position readings while the rate alternates between 1.5 and
//     4.0 every 100 ms, 100 times (and the largest backward step, which should be 0).
// Runs with libmpv's null audio output.
#include "BenchSupport.h"
#include "Model/AudioThing.h"
#include "platform/media/QueuedAudioPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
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


// Milliseconds from load to the first position reading past the start.
double startupMs(QueuedAudioPlayer& player, const AudioItemPtr& item)
{
    player.stop();
    bool moved = false;
    const auto connection = QObject::connect(&player, &QueuedAudioPlayer::timeChanged, [&](double t) { moved = moved || t > 0; });
    QElapsedTimer clock;
    clock.start();
    player.load(item, true);
    const bool ok = BenchSupport::waitFor([&] { return moved; }, 10000);
    QObject::disconnect(connection);
    return ok ? double(clock.nsecsElapsed()) / 1e6 : NAN;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? NAN : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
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
    for (int run = 0; run < 7; ++run) {
        fileRuns.append(startupMs(player, fileItem));
        streamRuns.append(startupMs(player, streamItem));
    }
    std::printf("load to first position change, file:   %s ms\n", qPrintable(QString::number(median(fileRuns), 'f', 1)));
    std::printf("load to first position change, stream: %s ms\n", qPrintable(QString::number(median(streamRuns), 'f', 1)));

    // Rate alternation on the file.
    startupMs(player, fileItem);
    QList<double> positions;
    QObject::connect(&player, &QueuedAudioPlayer::timeChanged, [&](double t) { positions.append(t); });
    int changes = 0;
    QTimer alternate;
    QObject::connect(&alternate, &QTimer::timeout, [&] { player.wrapper().setRate(changes++ % 2 ? 4.0 : 1.5); });
    alternate.start(100);
    BenchSupport::waitFor([&] { return changes >= 100; }, 30000);
    alternate.stop();
    double largestStep = 0;
    double largestBackStep = 0;
    for (qsizetype i = 1; i < positions.size(); ++i) {
        largestStep = std::max(largestStep, positions[i] - positions[i - 1]);
        largestBackStep = std::max(largestBackStep, positions[i - 1] - positions[i]);
    }
    std::printf("rate alternation: %lld readings from %.2f s to %.2f s\n", qlonglong(positions.size()),
                positions.value(0), positions.isEmpty() ? 0.0 : positions.last());

    std::printf("figure: player_first_start_file %.1f ms\n", firstFile);
    std::printf("figure: player_start_file %.1f ms\n", median(fileRuns));
    std::printf("figure: player_start_loopback_stream %.1f ms\n", median(streamRuns));
    std::printf("figure: rate_alternation_largest_position_step %.3f s\n", largestStep);
    std::printf("figure: rate_alternation_largest_backward_step %.3f s\n", largestBackStep);
    return 0;
}
