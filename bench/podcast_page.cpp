// The podcast page of a podcast with 5,000 episodes, served by the local HTTP server on the
// offscreen platform at 1280 x 800:
// - open: from choosing the podcast (the page is made and shown) to its episode rows on
//   screen, the median of several openings; the longest stretch the GUI thread did not get to
//   its event loop meanwhile is printed too (the feed is read, parsed, converted and sorted
//   off the GUI thread);
// - scroll: each frame moves the list by 120 points, lays it out and paints it, from the top
//   to the end of the list; the median time of a frame.
#include "Episodes/EpisodesViewController.h"
#include "Model/GlobalStruct.h"
#include "platform/ui/NavigationController.h"
#include "support/HttpTestServer.h"

#include "BenchSupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int itemCount = 5000;
constexpr int openings = 7;

// Show notes of a few hundred to a couple of thousand characters, as real feeds carry.
QString showNotes(int n)
{
    QString notes = QStringLiteral("<p>In episode %1 we talk about the week&#8217;s news, "
                                   "answer <b>your questions</b> &amp; look ahead.</p>")
                        .arg(n);
    for (int i = 0; i < 2 + n % 12; ++i) {
        notes += QStringLiteral("<p>Segment %1: a longer stretch of show notes with a "
                                "<a href=\"https://example.test/link/%2\">link</a> and some more words "
                                "so the paragraph wraps over several lines of the row.</p>")
                     .arg(i + 1)
                     .arg(n);
    }
    return notes;
}

QByteArray bigFeed(const QString& base)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                                 "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel>"
                                 "<title>The Long Running Show</title><description>Since 2005.</description>"
                                 "<itunes:image href=\"%1/art.png\"/>")
                      .arg(base);
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int n = 0; n < itemCount; ++n) {
        // Dates in no order, many sharing a day, so the sort has work to do.
        const int day = 1 + (n * 7919) % 28;
        const int month = (n * 31) % 12;
        const int year = 2005 + (n * 13) % 19;
        xml += QStringLiteral("<item><title>Episode %1: A Title of Ordinary Length About Something</title>"
                              "<pubDate>%2, %3 %4 %5 08:%6:00 +0000</pubDate>"
                              "<description><![CDATA[%7]]></description>"
                              "<enclosure url=\"%8/audio/%1.mp3\" length=\"123456\" type=\"audio/mpeg\"/>"
                              "<itunes:duration>%9</itunes:duration><itunes:author>The Hosts</itunes:author></item>")
                   .arg(n)
                   .arg(QLatin1String(days[n % 7]))
                   .arg(day, 2, 10, QLatin1Char('0'))
                   .arg(QLatin1String(months[month]))
                   .arg(year)
                   .arg(n % 60, 2, 10, QLatin1Char('0'))
                   .arg(showNotes(n), base)
                   .arg(QStringLiteral("%1:%2").arg(40 + n % 50).arg(n % 60, 2, 10, QLatin1Char('0')));
    }
    xml += QStringLiteral("</channel></rss>");
    return xml.toUtf8();
}

QByteArray artworkPng()
{
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 600, 600);
    gradient.setColorAt(0, QColor(200, 80, 60));
    gradient.setColorAt(1, QColor(40, 40, 120));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool episodeRowsShown(const EpisodesViewController& page)
{
    const QList<IndexPath> rows = page.tableView->indexPathsForVisibleRows();
    return std::any_of(rows.begin(), rows.end(), [](const IndexPath& row) { return row.section == 1; });
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::Application app(argc, argv);
    GlobalStruct::currentOrderNormal = true;

    HttpTestServer server;
    const QString base = server.url(QString()).toString();
    HttpTestServer::Response feed;
    feed.contentType = "application/rss+xml";
    feed.body = bigFeed(base.endsWith(u'/') ? base.chopped(1) : base);
    server.route(QStringLiteral("/feed.xml"), feed);
    HttpTestServer::Response art;
    art.contentType = "image/png";
    art.body = artworkPng();
    server.route(QStringLiteral("/art.png"), art);
    const PodcastPtr podcast = std::make_shared<Podcast>(QStringLiteral("The Long Running Show"), QStringLiteral("The Hosts"),
                                                         server.url(QStringLiteral("/art.png")).toString(), itemCount,
                                                         server.url(QStringLiteral("/feed.xml")).toString(),
                                                         QStringLiteral("News"), std::nullopt);
    std::printf("feed: %d items, %.1f MiB\n", itemCount, double(feed.body.size()) / (1024.0 * 1024.0));

    // The GUI thread's longest absence from its event loop, sampled by a 1 ms timer.
    QElapsedTimer sinceTick;
    double longestStall = 0;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });

    std::vector<double> opens;
    std::vector<double> stalls;
    std::unique_ptr<NavigationController> navigation;
    EpisodesViewController* page = nullptr;
    for (int run = 0; run < openings; ++run) {
        navigation.reset();
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        longestStall = 0;
        watch.start(1);
        GlobalStruct::currentFeedUrl = *podcast->feedUrl;
        GlobalStruct::currentPodcast = {podcast};
        page = new EpisodesViewController;
        page->isFromMain = true;
        navigation = std::make_unique<NavigationController>(page);
        navigation->view()->resize(1280, 800);
        navigation->view()->show();
        const double shown = double(clock.nsecsElapsed()) / 1e6;
        BenchSupport::waitFor([&] { return !page->episodes.isEmpty(); }, 30000);
        const double parsed = double(clock.nsecsElapsed()) / 1e6;
        if (!BenchSupport::waitFor([&] { return episodeRowsShown(*page); }, 30000)) {
            std::printf("the rows never showed\n");
            return 1;
        }
        navigation->view()->repaint();
        opens.push_back(double(clock.nsecsElapsed()) / 1e6);
        std::printf("open %d: page shown %.1f ms, feed read and parsed %.1f ms, rows on screen %.1f ms\n", run + 1, shown,
                    parsed, opens.back());
        watch.stop();
        stalls.push_back(longestStall);
    }
    std::printf("opens (ms):");
    for (double ms : opens) {
        std::printf(" %.1f", ms);
    }
    std::printf("\nlongest GUI-thread stall while opening: median %.1f ms, worst %.1f ms\n", median(stalls),
                *std::max_element(stalls.begin(), stalls.end()));

    TableView& table = *page->tableView;
    QCoreApplication::processEvents();
    const std::vector<double> frames = BenchSupport::scrollFramesToEnd(table);
    const IndexPath last{1, itemCount - 1};
    const bool reachedEnd = table.indexPathsForVisibleRows().contains(last);
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    std::printf("frames: %zu, last row on screen: %s, cells made: %d\n", frames.size(), reachedEnd ? "yes" : "no",
                table.cellCount());
    std::printf("p95 frame: %.3f ms, worst: %.3f ms\n", sorted[size_t(double(sorted.size()) * 0.95)], sorted.back());
    std::printf("figure: podcast_page_open_ms %.1f ms\n", median(opens));
    std::printf("figure: podcast_page_scroll_frame_ms %.3f ms\n", median(frames));
    return reachedEnd ? 0 : 1;
}
