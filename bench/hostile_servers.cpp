// Hostile servers against the program's readers and its episode downloads, measured: how long each takes to end, the
// longest the GUI thread was kept from its event loop meanwhile (a 5 ms timer on it notes every
// gap), and the process's peak memory, during each case and overall. Goals: each ends within its
// limit, no stall above 50 ms, peak memory under 300 MiB. --quick sets the client's time limits
// to 1 s instead of 5 s, so that the slow cases end sooner.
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

// Starts the peak resident memory of this process afresh from what it holds now.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// A chart's worth of artwork: one picture for each of its rows, all from one host.
constexpr int chartRows = 40;

enum class Reader { Feed, Directory, Artwork, Chart, Download };

struct Case {
    const char* name;
    Reader reader;
    std::function<HttpTestServer::Response()> answer; // made before the measurement starts
    int ends = 1; // console lines and completions that end the case
};

} // namespace

int main(int argc, char** argv)
{
    const int limitMs = BenchSupport::quickForm(argc, argv) ? 1000 : 5000;
    BenchSupport::Application app(argc, argv); // downloads are written into its temporary home
    HttpClient& transfers = HttpClient::transfers(); // reads feeds and downloads episodes
    transfers.setTimeLimit(limitMs); // the slow feed ends at this limit
    transfers.setTimeout(limitMs); // the stalled download
    transfers.setLowSpeedLimit(64 * 1024, limitMs); // the crawling download
    transfers.setDownloadLimit(64 * 1024 * 1024); // the endless download
    int ends = 0; // console lines and completions
    Console::setCaptureHook([&ends](const QString&) { ++ends; });
    QObject receiver;
    QObject rows[chartRows];
    double overallPeak = 0;
    QList<PodcastPtr> results; // of the directory answer of a case
    const Case cases[] = {
        {"endless_feed", Reader::Feed, HostileAnswers::neverEndingFeed},
        {"one_byte_a_second", Reader::Feed, HostileAnswers::oneByteASecond},
        {"two_gigabytes_announced", Reader::Feed, HostileAnswers::twoGigabytesThatStopAfterOneMegabyte},
        {"compression_bomb", Reader::Feed, HostileAnswers::compressionBomb},
        {"redirect_loop", Reader::Feed, {}},
        {"fifty_megabyte_directory", Reader::Directory, HostileAnswers::fiftyMegabyteDirectoryAnswer},
        {"hundred_thousand_results_directory", Reader::Directory, HostileAnswers::hundredThousandResultsDirectoryAnswer},
        {"huge_image", Reader::Artwork, HostileAnswers::hugeImage},
        {"forty_endless_artworks", Reader::Chart, HostileAnswers::endlessArtwork, chartRows},
        {"endless_download", Reader::Download, HostileAnswers::endlessAudio},
        {"crawling_download", Reader::Download, HostileAnswers::crawlingAudio},
        {"two_gigabytes_announced_download", Reader::Download, HostileAnswers::twoGigabytesThatStopAfterOneMegabyte},
        {"redirect_loop_download", Reader::Download, {}},
    };
    for (const Case& c : cases) {
        HttpTestServer server;
        const QString path = QStringLiteral("/search");
        if (c.reader == Reader::Chart) {
            server.setHandler([answer = c.answer()](const HttpTestServer::Request&) { return answer; });
        } else if (c.answer) {
            server.route(path, c.answer());
        } else {
            server.redirect(path, server.url(path).toString());
        }
        qputenv("VELLORAPH_DIRECTORY_URL", server.url(QString()).toString().toUtf8());
        ends = 0;
        resetPeakMemory();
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
            // The results are kept, as the lists of the program keep them.
            FetchContent::shared().searchPodcasts(QStringLiteral("big"), [&ends, &results](const QList<PodcastPtr>& podcasts) {
                results = podcasts;
                ++ends;
            });
            break;
        case Reader::Artwork:
            ImageLoader::shared().load(server.url(path), &receiver, [](const QImage&) {});
            break;
        case Reader::Chart:
            for (int row = 0; row < chartRows; ++row) {
                ImageLoader::shared().load(server.url(QStringLiteral("/art%1.png").arg(row)), &rows[row], [](const QImage&) {},
                                           QSize(100, 100));
            }
            break;
        case Reader::Download:
            DownloadService::shared().download(Episode(QString::fromUtf8(c.name), 0.0, QString(), QString(), std::nullopt,
                                                       server.url(path).toString(), std::nullopt));
            break;
        }
        const bool ended = BenchSupport::waitFor([&] { return ends >= c.ends; }, 120000);
        const qint64 milliseconds = elapsed.elapsed();
        BenchSupport::waitFor([] { return false; }, 300); // the second line of a feed failure, still measured
        ticker.stop();
        results.clear();
        std::printf("figure: hostile_%s_seconds %.2f s%s\n", c.name, milliseconds / 1000.0, ended ? "" : " (did not end)");
        std::printf("figure: hostile_%s_gui_stall_max %lld ms\n", c.name, (long long)longestStall);
        const double peak = BenchSupport::ownMemoryMiB("VmHWM");
        overallPeak = std::max(overallPeak, peak);
        std::printf("figure: hostile_%s_peak_memory %.0f MiB\n", c.name, peak);
        std::fflush(stdout);
    }
    std::printf("figure: hostile_peak_memory %.0f MiB\n", overallPeak);
    return 0;
}
