// The podcast page of a long-running podcast on the offscreen platform at 1280 x 800:
// - open: with 5,000 episodes served by the local HTTP server, from choosing the podcast (the
//   page is made and shown) to its episode rows on screen, the median of several openings; the
//   longest stretch the GUI thread did not get to its event loop meanwhile is printed too (the
//   feed is read, parsed, converted and sorted off the GUI thread);
// - scroll: each frame moves the list by 120 points, lays it out and paints it, from the top
//   to the end of the list; the median time of a frame;
// - memory: with 5,000 and with 20,000 episodes, a fresh process of this program
//   (--open-once FEED WARM-UP-FEED ARTWORK) presents the page as the library does, its feed
//   served by a server process of its own; the figure is the resident memory the page takes at
//   its peak: the process's peak resident size less its resident size before the page was made
//   (after the page of a short feed, and with the heap's free memory given back). The goal is at
//   most three times the feed's size.
// --quick opens and scrolls the page of 500 episodes once; its memory figures are the same.
#include "Episodes/EpisodesViewController.h"
#include "Model/GlobalStruct.h"
#include "platform/media/MediaLibraries.h"
#include "platform/ui/NavigationController.h"
#include "support/HttpTestServer.h"

#include "BenchSupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <optional>
#include <vector>

namespace {

constexpr int memoryItemCounts[] = {5000, 20000};
constexpr double memoryGoalRatio = 3.0; // times the feed's size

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

QByteArray bigFeed(const QString& base, int items)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                                 "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel>"
                                 "<title>The Long Running Show</title><description>Since 2005.</description>"
                                 "<itunes:image href=\"%1/art.png\"/>")
                      .arg(base);
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int n = 0; n < items; ++n) {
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

PodcastPtr showWithFeed(const QString& feedAddress, const QString& artworkAddress, int items)
{
    return std::make_shared<Podcast>(QStringLiteral("The Long Running Show"), QStringLiteral("The Hosts"), artworkAddress, items,
                                     feedAddress, QStringLiteral("News"), std::nullopt);
}

// The page chosen, made and shown in its navigation controller, in a window of its own at 1280 x 800.
struct OpenedPage {
    std::unique_ptr<NavigationController> navigation;
    EpisodesViewController* page = nullptr;
};

OpenedPage openPage(const PodcastPtr& podcast)
{
    GlobalStruct::currentFeedUrl = *podcast->feedUrl;
    GlobalStruct::currentPodcast = {podcast};
    OpenedPage opened;
    opened.page = new EpisodesViewController;
    opened.page->isFromMain = true;
    opened.navigation = std::make_unique<NavigationController>(opened.page);
    opened.navigation->view()->resize(1280, 800);
    opened.navigation->view()->show();
    return opened;
}

bool rowsShown(EpisodesViewController& page)
{
    if (!BenchSupport::waitFor([&] { return episodeRowsShown(page); }, 60000)) {
        std::fprintf(stderr, "the rows never showed\n");
        return false;
    }
    page.view()->window()->repaint();
    return true;
}

// The page as the library opens it: presented by the main screen in a sheet of its own.
bool presentPage(ViewControllerBase& mainScreen, const PodcastPtr& podcast)
{
    GlobalStruct::currentFeedUrl = *podcast->feedUrl;
    GlobalStruct::currentPodcast = {podcast};
    auto* page = new EpisodesViewController;
    page->isFromMain = true;
    mainScreen.present(new NavigationController(page), false);
    return rowsShown(*page);
}

// In a process of its own, over a window standing for the main screen: presents and closes the
// page of a short feed first, so that what the first page of a run sets up (fonts, the style,
// the network stack, threads) is there. Then presents the page of the feed and prints the
// resident sizes before it was made and at the peak since, in MiB.
int openOnce(const QString& feedAddress, const QString& warmUpAddress, const QString& artworkAddress)
{
    ViewControllerBase mainScreen;
    mainScreen.view()->resize(1280, 800);
    mainScreen.view()->show();
    if (!presentPage(mainScreen, showWithFeed(warmUpAddress, artworkAddress, 0))) {
        return 1;
    }
    mainScreen.dismiss(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0); // what the short page left free in the heap is not counted as resident
    QFile peak(QStringLiteral("/proc/self/clear_refs"));
    if (!peak.open(QIODevice::WriteOnly) || peak.write("5") != 1) { // the peak resident size starts again from here
        std::fprintf(stderr, "cannot reset the peak resident size\n");
        return 1;
    }
    peak.close();
    const double before = BenchSupport::ownMemoryMiB("VmRSS");
    if (!presentPage(mainScreen, showWithFeed(feedAddress, artworkAddress, 0))) {
        return 1;
    }
    std::printf("resident %.1f peak %.1f\n", before, BenchSupport::ownMemoryMiB("VmHWM"));
    return 0;
}

struct PageMemory {
    double feedMiB;
    double residentMiB; // of the process, before the page
    double pageMiB;     // what the page added at the peak
};

// Writes the feed of `items` episodes into the server's folder; its file name, or empty.
QString writeFeed(const BenchSupport::FolderServer& server, const QString& folder, int items, qint64* bytes = nullptr)
{
    const QString name = QStringLiteral("feed-%1.xml").arg(items);
    QFile feed(folder + u'/' + name);
    const QByteArray body = bigFeed(QStringLiteral("http://127.0.0.1:%1").arg(server.port), items);
    if (!feed.open(QIODevice::WriteOnly) || feed.write(body) != body.size()) {
        return {};
    }
    if (bytes) {
        *bytes = body.size();
    }
    return name;
}

// The page's memory with a feed of `items` episodes, measured by a fresh process of this program.
std::optional<PageMemory> measurePageMemory(const BenchSupport::FolderServer& server, const QString& folder, int items)
{
    qint64 bytes = 0;
    const QString feedName = writeFeed(server, folder, items, &bytes);
    const QString warmUpName = writeFeed(server, folder, 10);
    if (feedName.isEmpty() || warmUpName.isEmpty()) {
        return std::nullopt;
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open-once"), server.address(feedName),
                                                          server.address(warmUpName), server.address(QStringLiteral("art.png"))});
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
        return std::nullopt;
    }
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 4) {
        return std::nullopt;
    }
    const double resident = words[1].toDouble();
    return PageMemory{double(bytes) / (1024.0 * 1024.0), resident, words[3].toDouble() - resident};
}

} // namespace

int main(int argc, char** argv)
{
    MediaLibraries::useOneHeap(); // the heap as the program has it
    const bool quick = BenchSupport::quickForm(argc, argv);
    const int itemCount = quick ? 500 : 5000;
    const int openings = quick ? 1 : 7;
    BenchSupport::Application app(argc, argv);
    GlobalStruct::currentOrderNormal = true;
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 5 && arguments[1] == QStringLiteral("--open-once")) {
        return openOnce(arguments[2], arguments[3], arguments[4]);
    }

    HttpTestServer server;
    const QString base = server.url(QString()).toString();
    HttpTestServer::Response feed;
    feed.contentType = "application/rss+xml";
    feed.body = bigFeed(base.endsWith(u'/') ? base.chopped(1) : base, itemCount);
    server.route(QStringLiteral("/feed.xml"), feed);
    HttpTestServer::Response art;
    art.contentType = "image/png";
    art.body = artworkPng();
    server.route(QStringLiteral("/art.png"), art);
    const PodcastPtr podcast = showWithFeed(server.url(QStringLiteral("/feed.xml")).toString(),
                                            server.url(QStringLiteral("/art.png")).toString(), itemCount);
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
    OpenedPage opened;
    for (int run = 0; run < openings; ++run) {
        opened = {};
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        longestStall = 0;
        watch.start(1);
        opened = openPage(podcast);
        EpisodesViewController* page = opened.page;
        const double shown = double(clock.nsecsElapsed()) / 1e6;
        BenchSupport::waitFor([&] { return !page->episodes.isEmpty(); }, 30000);
        const double parsed = double(clock.nsecsElapsed()) / 1e6;
        if (!rowsShown(*page)) {
            return 1;
        }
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

    TableView& table = *opened.page->tableView;
    QCoreApplication::processEvents();
    const std::vector<double> frames = BenchSupport::scrollFramesToEnd(table);
    const IndexPath last{1, itemCount - 1};
    const bool reachedEnd = table.indexPathsForVisibleRows().contains(last);
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    std::printf("frames: %zu, last row on screen: %s, cells made: %d\n", frames.size(), reachedEnd ? "yes" : "no",
                table.cellCount());
    std::printf("p95 frame: %.3f ms, worst: %.3f ms\n", sorted[size_t(double(sorted.size()) * 0.95)], sorted.back());

    QTemporaryDir folder;
    QFile artFile(folder.filePath(QStringLiteral("art.png")));
    BenchSupport::FolderServer files(folder.path());
    if (files.port == 0 || !artFile.open(QIODevice::WriteOnly) || artFile.write(art.body) != art.body.size()) {
        std::fprintf(stderr, "the feed server did not start\n");
        return 1;
    }
    artFile.close();
    std::vector<std::pair<int, PageMemory>> memory;
    for (const int items : memoryItemCounts) {
        const std::optional<PageMemory> measured = measurePageMemory(files, folder.path(), items);
        if (!measured) {
            std::fprintf(stderr, "the page of %d episodes could not be measured\n", items);
            return 1;
        }
        std::printf("memory, %d episodes: feed %.1f MiB, process %.1f MiB before the page, page %.1f MiB at its peak "
                    "(%.2f x the feed, goal %.0f x: %.1f MiB)\n",
                    items, measured->feedMiB, measured->residentMiB, measured->pageMiB, measured->pageMiB / measured->feedMiB,
                    memoryGoalRatio, memoryGoalRatio * measured->feedMiB);
        memory.emplace_back(items, *measured);
    }

    std::printf("figure: podcast_page_open_ms %.1f ms\n", median(opens));
    std::printf("figure: podcast_page_scroll_frame_ms %.3f ms\n", median(frames));
    for (const auto& [items, measured] : memory) {
        std::printf("figure: podcast_page_peak_rss_mib_%d %.1f MiB\n", items, measured.pageMiB);
    }
    return reachedEnd ? 0 : 1;
}
