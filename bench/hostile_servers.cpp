// Hostile servers against the program's readers and its episode downloads, measured: how long each takes to end, the
// longest the GUI thread was kept from its event loop meanwhile (a 5 ms timer on it notes every
// gap), and the process's peak memory. Goals: each ends within its limit, no stall above
// 50 ms, peak memory under 300 MiB.
#include "BenchSupport.h"
#include "Services/DownloadService.h"
#include "Services/FetchContent.h"
#include "platform/foundation/Console.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageLoader.h"
#include "support/HostileAnswers.h"

#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {

// The peak resident memory of this process so far, in MiB.
double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

enum class Reader { Feed, Directory, Artwork, Download };

struct Case {
    const char* name;
    Reader reader;
    std::function<HttpTestServer::Response()> answer; // made before the measurement starts
};

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::Application app(argc, argv); // downloads are written into its temporary home
    HttpClient& transfers = HttpClient::transfers(); // reads feeds and downloads episodes
    transfers.setTimeLimit(5000); // the slow feed ends at this limit
    transfers.setTimeout(5000); // the stalled download
    transfers.setLowSpeedLimit(64 * 1024, 5000); // the crawling download
    transfers.setDownloadLimit(64 * 1024 * 1024); // the endless download
    int lines = 0;
    Console::setCaptureHook([&lines](const QString&) { ++lines; });
    QObject receiver;
    const Case cases[] = {
        {"endless_feed", Reader::Feed, HostileAnswers::neverEndingFeed},
        {"one_byte_a_second", Reader::Feed, HostileAnswers::oneByteASecond},
        {"two_gigabytes_announced", Reader::Feed, HostileAnswers::twoGigabytesThatStopAfterOneMegabyte},
        {"compression_bomb", Reader::Feed, HostileAnswers::compressionBomb},
        {"redirect_loop", Reader::Feed, {}},
        {"fifty_megabyte_directory", Reader::Directory, HostileAnswers::fiftyMegabyteDirectoryAnswer},
        {"huge_image", Reader::Artwork, HostileAnswers::hugeImage},
        {"endless_download", Reader::Download, HostileAnswers::endlessAudio},
        {"crawling_download", Reader::Download, HostileAnswers::crawlingAudio},
        {"two_gigabytes_announced_download", Reader::Download, HostileAnswers::twoGigabytesThatStopAfterOneMegabyte},
        {"redirect_loop_download", Reader::Download, {}},
    };
    for (const Case& c : cases) {
        HttpTestServer server;
        const QString path = QStringLiteral("/search");
        if (c.answer) {
            server.route(path, c.answer());
        } else {
            server.redirect(path, server.url(path).toString());
        }
        qputenv("VELLORAPH_DIRECTORY_URL", server.url(QString()).toString().toUtf8());
        lines = 0;
        QElapsedTimer sinceTick;
        qint64 longestStall = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
        QElapsedTimer elapsed;
        elapsed.start();
        sinceTick.start();
        ticker.start(5);
        switch (c.reader) {
        case Reader::Feed:
            FetchContent::shared().parseFeed(server.url(path), [](const QList<RSSFeed>&) {});
            break;
        case Reader::Directory:
            FetchContent::shared().searchPodcasts(QStringLiteral("big"), [](const QList<PodcastPtr>&) {});
            break;
        case Reader::Artwork:
            ImageLoader::shared().load(server.url(path), &receiver, [](const QImage&) {});
            break;
        case Reader::Download:
            DownloadService::shared().download(Episode(QString::fromUtf8(c.name), 0.0, QString(), QString(), std::nullopt,
                                                       server.url(path).toString(), std::nullopt));
            break;
        }
        const bool ended = BenchSupport::waitFor([&] { return lines > 0; }, 120000);
        const qint64 milliseconds = elapsed.elapsed();
        BenchSupport::waitFor([] { return false; }, 300); // the second line of a feed failure, still measured
        ticker.stop();
        std::printf("figure: hostile_%s_seconds %.2f s%s\n", c.name, milliseconds / 1000.0, ended ? "" : " (did not end)");
        std::printf("figure: hostile_%s_gui_stall_max %lld ms\n", c.name, (long long)longestStall);
        std::fflush(stdout);
    }
    std::printf("figure: hostile_peak_memory %.0f MiB\n", peakMiB());
    return 0;
}
