// The timeline of a large library: 200 subscriptions whose feeds (50 to 500 items each, with
// HTML show notes, RFC 822 dates, enclosures and iTunes tags, about 1.6 KB an item) and cover
// pictures come from a local HTTP server, then the same library grown to 1,000 subscriptions.
// The window is shown with the Library listed, as it is when a switch to the Library starts a
// refresh, so that the reloads of the list build the rows on screen. Measures, over several
// runs, the time from posting "createTimeline" to the last merge, and the GUI thread's longest
// stall meanwhile: the longest gap between two firings of a 1 ms timer. The first run's stall
// is a figure of its own (what the program sets up on first use happens in it), the other
// figures are medians of the runs. Each run also splits its longest gap into the GUI thread's
// own CPU time, its time waiting for a core (a busy machine) and the rest, where it was blocked
// (a lock, a system call): its own wait. All feeds share one host, so the reads run two at a
// time. Other library sizes can be named on the command line (`timeline 200 400 800`): the
// first takes the place of 200 in the figures, each other one gives a stall figure of its own.
// --quick makes one run of each size.
// Runs in temporary home and XDG folders; nothing of the user's is read or written.
#include "Model/GlobalStruct.h"
#include "Player/ViewController.h"
#include "BenchSupport.h"
#include "ShownMainScreen.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaLibraries.h"
#include "support/HttpTestServer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

QByteArray rfc822(const QDateTime& date)
{
    return QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " +0000";
}

// Podcast `show`'s feed: weekly episodes, newest first, the newest published `show` hours
// before a fixed moment; every show also has a "Trailer", so titles repeat across shows.
QByteArray showFeed(int show, int items, const QByteArray& artwork)
{
    const QByteArray n = QByteArray::number(show);
    QByteArray notes;
    for (int i = 0; i < 10; ++i) {
        notes += "<p>This week on show " + n + ": <a href=\"https://shows.example/" + n + "?ref=feed&amp;x=1\">links</a>, "
                 "<em>guests</em> &amp; listener questions, with timestamps below.</p>\n";
    }
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                     "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">\n<channel>\n<title>Show " + n + "</title>\n"
                     "<link>https://shows.example/" + n + "</link>\n<description>Show number " + n + "</description>\n"
                     "<itunes:image href=\"" + artwork + "\"/>\n";
    const QDateTime newest = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC).addSecs(-3600LL * show);
    for (int i = 0; i < items; ++i) {
        const QByteArray title = i == items - 1 ? QByteArray("Trailer") : "Show " + n + " episode " + QByteArray::number(items - i);
        xml += "<item>\n<title>" + title + "</title>\n<pubDate>" + rfc822(newest.addDays(-7LL * i)) + "</pubDate>\n"
               "<guid isPermaLink=\"false\">show-" + n + "-" + QByteArray::number(i) + "</guid>\n"
               "<description><![CDATA[" + notes + "]]></description>\n"
               "<enclosure url=\"https://media.example/" + n + "/" + QByteArray::number(i) + ".mp3\" length=\"41234567\" type=\"audio/mpeg\"/>\n"
               "<itunes:author>Host " + n + "</itunes:author>\n<itunes:duration>" + QByteArray::number(20 + i % 60) + ":0" +
               QByteArray::number(i % 10) + "</itunes:duration>\n<itunes:explicit>false</itunes:explicit>\n</item>\n";
    }
    return xml + "</channel>\n</rss>\n";
}

using Gap = BenchSupport::GuiStallProbe::Gap;

struct Run {
    double ms;
    Gap stall; // the longest gap between two beats
};

Run timeRun(int& merges, int subscriptions)
{
    merges = 0;
    QElapsedTimer clock;
    BenchSupport::GuiStallProbe probe;
    probe.start();
    clock.start();
    NotificationCenter::defaultCenter().post(QStringLiteral("createTimeline"));
    double lastMerge = 0;
    int seen = 0;
    const bool done = BenchSupport::waitFor([&] {
        if (merges != seen) {
            seen = merges;
            lastMerge = double(clock.nsecsElapsed()) / 1e6;
        }
        return merges == subscriptions;
    }, 60000);
    if (!done) {
        std::fprintf(stderr, "only %d of %d feeds merged\n", merges, subscriptions);
        std::exit(1);
    }
    probe.stop();
    return {lastMerge, probe.longest()};
}

// Subscribes to `subscriptions` shows in all, serving the feeds of the shows not yet served;
// `bytes` counts the bytes of the feeds served.
void growLibrary(HttpTestServer& server, int subscriptions, qint64& bytes)
{
    qint64 items = 0;
    for (int show = 0; show < subscriptions; ++show) {
        const int count = 50 + (show * 157) % 451; // 50 to 500, spread evenly
        if (show >= GlobalStruct::bookmarkedPodcasts.size()) {
            HttpTestServer::Response feed;
            feed.body = showFeed(show, count, server.url(QStringLiteral("/art/%1.png").arg(show)).toEncoded());
            feed.contentType = "application/rss+xml; charset=utf-8";
            server.route(QStringLiteral("/feed/%1.xml").arg(show), feed);
            bytes += feed.body.size();
            GlobalStruct::bookmarkedPodcasts.append(std::make_shared<Podcast>(
                QStringLiteral("Show %1").arg(show), QStringLiteral("Host %1").arg(show), std::nullopt, count,
                server.url(QStringLiteral("/feed/%1.xml").arg(show)).toString(), QStringLiteral("News"), std::nullopt));
        }
        items += count;
    }
    std::printf("library: %d feeds, %lld items, %.1f MB of feeds\n", subscriptions, static_cast<long long>(items),
                double(bytes) / (1024.0 * 1024.0));
}

struct Figures {
    double medianMs;
    double medianStall;
    double firstStall;
};

Figures measure(HttpTestServer& server, int subscriptions, int runs, qint64& bytes, int& merges)
{
    growLibrary(server, subscriptions, bytes);
    std::vector<double> times;
    std::vector<double> stalls;
    for (int run = 0; run < runs; ++run) {
        const Run result = timeRun(merges, subscriptions);
        std::printf("run %d: last merge after %.0f ms, longest GUI stall %.1f ms (running %.1f, waiting for a core %.1f, "
                    "blocked %.1f)\n",
                    run + 1, result.ms, result.stall.ms, result.stall.cpuMs, result.stall.queuedMs, result.stall.blockedMs());
        times.push_back(result.ms);
        stalls.push_back(result.stall.ms);
    }
    const double firstStall = stalls.front();
    std::printf("timeline: %lld entries, newest \"%s\"\n", static_cast<long long>(GlobalStruct::timelineEpisodes.size()),
                qPrintable(GlobalStruct::timelineEpisodes.value(0) ? GlobalStruct::timelineEpisodes[0]->title : QString()));
    std::sort(times.begin(), times.end());
    std::sort(stalls.begin(), stalls.end());
    std::printf("%d feeds, median of %d runs; the worst stall of any run: %.1f ms\n", subscriptions, runs, stalls.back());
    return {times[times.size() / 2], stalls[stalls.size() / 2], firstStall};
}

} // namespace

int main(int argc, char** argv)
{
    MediaLibraries::useOneHeap(); // the heap as the program has it
    const BenchSupport::Application app(argc, argv);
    const int runs = BenchSupport::quickForm(argc, argv) ? 1 : 5;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") != 0) {
            sizes.push_back(std::atoi(argv[i]));
        }
    }
    if (sizes.empty() || !std::is_sorted(sizes.begin(), sizes.end()) || sizes.front() <= 0) {
        sizes = {200, 1000};
    }

    HttpTestServer server;
    QByteArray artwork; // every show's cover, as the rows of the timeline show it
    {
        QImage cover(120, 120, QImage::Format_RGB32);
        cover.fill(QColor(200, 80, 40));
        QBuffer png(&artwork);
        png.open(QIODevice::WriteOnly);
        cover.save(&png, "PNG");
    }
    server.setHandler([&artwork](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Response> {
        if (!request.path.startsWith(QStringLiteral("/art/"))) {
            return std::nullopt;
        }
        HttpTestServer::Response response;
        response.body = artwork;
        response.contentType = "image/png";
        return response;
    });
    const std::unique_ptr<ViewController> shown = BenchSupport::shownMainScreen();
    ViewController& screen = *shown;
    screen.reloadTablesLibrary();
    QCoreApplication::processEvents(); // the window's first frame
    int merges = 0;
    QObject counter;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("refreshTable"), &counter, [&](const Notification&) { ++merges; });

    std::vector<Figures> figures;
    qint64 bytes = 0;
    for (const int subscriptions : sizes) {
        figures.push_back(measure(server, subscriptions, runs, bytes, merges));
    }
    std::printf("figure: timeline_%d_feeds_ms %.0f ms\n", sizes.front(), figures.front().medianMs);
    std::printf("figure: timeline_gui_stall_ms %.1f ms\n", figures.front().medianStall);
    std::printf("figure: timeline_first_gui_stall_ms %.1f ms\n", figures.front().firstStall);
    for (size_t i = 1; i < sizes.size(); ++i) {
        std::printf("figure: timeline_%d_feeds_gui_stall_ms %.1f ms\n", sizes[i], figures[i].medianStall);
    }
    return 0;
}
