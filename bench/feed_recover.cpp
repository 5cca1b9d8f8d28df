// Time and memory of the recovering reading, which runs only for feeds with a fault: a
// generated 50 MB feed whose first item holds mis-nested HTML (so every item after it
// comes from the second reading), and a description nested 200,000 levels deep. For
// scale, the same 50 MB feed without the fault, which the fast reading takes alone.
// The first reading runs on a fresh heap (its peak memory is the figure); the times are
// the best of later rounds on a heap kept in the process, as in feed_parse, because
// fresh pages cost more than parsing on a busy virtual machine: of three rounds, one with
// --quick.
#include "BenchSupport.h"
#include "Services/FeedConversion.h"
#include "platform/net/FeedParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <malloc.h>

namespace {

constexpr qsizetype targetBytes = 50 * 1024 * 1024;

QByteArray largeFeed(bool misnested)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">\n<channel>\n"
                            "<title>Recovery Bench</title><itunes:image href=\"https://example.com/show.jpg\"/>\n";
    QByteArray feed = head;
    feed.reserve(targetBytes + 4096);
    for (int i = 0; feed.size() < targetBytes; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray description = i == 0 ? QByteArray(misnested ? "<p><em>pasted without escaping</p></em>" : "<p>escaped</p>")
                                              : QByteArray("A week of news &amp; talk&nbsp;with guests. ").repeated(20);
        feed += "<item><title>Episode " + n + "</title><pubDate>Sat 25 Sep 2010 01:30:00 GMT</pubDate><description>"
              + description + "</description><enclosure url=\"https://cdn.example.com/" + n
              + ".mp3?a=1&b=2\" type=\"audio/mpeg\"/><itunes:duration>1:02:03</itunes:duration></item>\n";
    }
    return feed + "</channel>\n</rss>\n";
}

QByteArray deeplyNestedFeed()
{
    return "<rss><channel><title>Deep</title><item><title>1</title><description>" + QByteArray("<b>").repeated(200000)
         + "</description></item><item><title>2</title></item></channel></rss>";
}

struct Reading {
    double ms;
    qsizetype episodes;
};

Reading read(const QByteArray& feed)
{
    QElapsedTimer timer;
    timer.start();
    const FeedParseResult result = FeedParser::parse(feed);
    const qsizetype episodes = makeEpisodes(result.rss).size();
    return {double(timer.nsecsElapsed()) / 1e6, episodes};
}

double bestMs(const QByteArray& feed, int rounds)
{
    double best = 1e12;
    for (int round = 0; round < rounds; ++round) {
        best = std::min(best, read(feed).ms);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = BenchSupport::quickForm(argc, argv) ? 1 : 3;
    QCoreApplication app(argc, argv);
    const QByteArray feed = largeFeed(true);
    const double megabytes = double(feed.size()) / (1024.0 * 1024.0);
    const double before = BenchSupport::ownMemoryMiB("VmHWM");
    const Reading large = read(feed);
    const double peakGrowth = BenchSupport::ownMemoryMiB("VmHWM") - before;
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    const double warmMs = bestMs(feed, rounds);
    const double wellFormedMs = bestMs(largeFeed(false), rounds);
    const Reading deep = read(deeplyNestedFeed());

    std::printf("feed: %.1f MB, %lld episodes read (the fast reading stops in the first item)\n", megabytes,
                static_cast<long long>(large.episodes));
    std::printf("deep: %lld episodes read\n", static_cast<long long>(deep.episodes));
    std::printf("figure: feed_recover_50mb_first_ms %.0f ms\n", large.ms);
    std::printf("figure: feed_recover_50mb_ms %.0f ms\n", warmMs);
    std::printf("figure: feed_wellformed_50mb_ms %.0f ms\n", wellFormedMs);
    std::printf("figure: feed_recover_50mb_peak_growth %.0f MiB\n", peakGrowth);
    std::printf("figure: feed_recover_50mb_episodes %lld episodes\n", static_cast<long long>(large.episodes));
    std::printf("figure: feed_recover_deep_200000_ms %.0f ms\n", deep.ms);
    return large.episodes > 1 && deep.episodes == 1 ? 0 : 1;
}
