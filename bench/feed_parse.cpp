// Throughput of reading a large podcast feed: our parser plus the conversion into episodes,
// against a bare pugixml in-place parse (the practical limit) and a bare QXmlStreamReader
// token pass. The feed is generated: 5,000 items, about 10 MB, HTML descriptions in CDATA,
// RFC 822 dates, HH:MM:SS durations and iTunes tags. The times are the best of seven rounds;
// --quick takes one round.
#include "BenchSupport.h"
#include "Services/FeedConversion.h"
#include "platform/net/FeedParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <pugixml.hpp>
#include <vector>

namespace {

constexpr int itemCount = 5000;

QByteArray generatedFeed()
{
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QByteArray paragraph;
    for (int i = 0; i < 12; ++i) {
        paragraph += "<p>In this episode we talk about <a href=\"https://example.com/links?a=1&amp;b=2\">things</a>, "
                     "<b>ideas</b> &amp; the news of the week.</p>\n";
    }
    QByteArray feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">\n<channel>\n"
                      "<title>Bench Show</title><link>https://example.com/</link><description>A generated feed</description>\n"
                      "<itunes:author>Bench Host</itunes:author><itunes:image href=\"https://example.com/show.jpg\"/>\n"
                      "<itunes:category text=\"Technology\"/><itunes:explicit>no</itunes:explicit>\n";
    for (int i = 0; i < itemCount; ++i) {
        const QByteArray n = QByteArray::number(i);
        feed += "<item>\n<title>Episode " + n + ": a title of some length &amp; detail</title>\n";
        feed += "<pubDate>" + QByteArray(days[i % 7]) + ", " + QByteArray::number(1 + i % 28) + ' ' + months[i % 12] + ' '
              + QByteArray::number(2000 + i % 24) + " 1" + QByteArray::number(i % 10) + ":30:00 +0000</pubDate>\n";
        feed += "<guid isPermaLink=\"false\">bench-" + n + "</guid>\n<link>https://example.com/episodes/" + n + "</link>\n";
        feed += "<description><![CDATA[" + paragraph + "]]></description>\n";
        feed += "<enclosure url=\"https://cdn.example.com/audio/episode-" + n + ".mp3\" length=\"12345678\" type=\"audio/mpeg\"/>\n";
        feed += "<itunes:author>Bench Host</itunes:author>\n<itunes:duration>0" + QByteArray::number(i % 3) + ":"
              + QByteArray::number(10 + i % 50) + ":0" + QByteArray::number(i % 10) + "</itunes:duration>\n";
        feed += "<itunes:image href=\"https://example.com/ep" + n + ".jpg\"/>\n<itunes:season>" + QByteArray::number(1 + i / 1000)
              + "</itunes:season>\n<itunes:episode>" + n + "</itunes:episode>\n<itunes:explicit>no</itunes:explicit>\n</item>\n";
    }
    feed += "</channel>\n</rss>\n";
    return feed;
}

// Best time in seconds over the rounds; `work` returns a count that must not be optimised away.
double bestSeconds(int rounds, const std::function<qsizetype()>& work, qsizetype& result)
{
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        result = work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

void report(const char* name, double seconds, double megabytes, qsizetype items)
{
    std::printf("%-28s %8.2f ms %9.1f MB/s %11.0f items/s (%lld items)\n", name, seconds * 1e3, megabytes / seconds,
                double(itemCount) / seconds, static_cast<long long>(items));
}

} // namespace

int main(int argc, char** argv)
{
    // Keep freed memory in the process between rounds, as the heap of a running program
    // is, so that every round measures parsing rather than fresh pages being faulted in
    // (which on a busy virtual machine costs more than the parse). Applies to all three.
    // Pass --cold to measure with the allocator's defaults.
    const bool cold = BenchSupport::hasOption(argc, argv, "--cold");
    const int rounds = BenchSupport::quickForm(argc, argv) ? 1 : 7;
    if (!cold) {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
    }
    QCoreApplication app(argc, argv);
    const QByteArray feed = generatedFeed();
    const double megabytes = double(feed.size()) / (1024.0 * 1024.0);
    std::printf("feed: %.2f MB, %d items%s\n", megabytes, itemCount, cold ? " (cold allocator)" : "");

    qsizetype ours = 0;
    const double oursSeconds = bestSeconds(rounds, [&] {
        QByteArray copy = feed;
        const FeedParseResult result = FeedParser::parse(std::move(copy), "application/rss+xml");
        return makeEpisodes(result.rss).size();
    }, ours);

    qsizetype bare = 0;
    const double pugiSeconds = bestSeconds(rounds, [&] {
        std::vector<char> buffer(feed.begin(), feed.end());
        pugi::xml_document document;
        document.load_buffer_inplace(buffer.data(), buffer.size());
        qsizetype items = 0;
        for (pugi::xml_node item = document.child("rss").child("channel").child("item"); item; item = item.next_sibling("item")) {
            ++items;
        }
        return items;
    }, bare);

    qsizetype tokens = 0;
    const double streamSeconds = bestSeconds(rounds, [&] {
        QXmlStreamReader reader(feed);
        qsizetype count = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            ++count;
        }
        return count;
    }, tokens);

    report("parser + makeEpisodes", oursSeconds, megabytes, ours);
    report("bare pugixml in-place", pugiSeconds, megabytes, bare);
    report("bare QXmlStreamReader pass", streamSeconds, megabytes, itemCount);
    std::printf("figure: feed_parse_mb_per_s %.1f MB/s\n", megabytes / oursSeconds);
    std::printf("figure: feed_parse_items_per_s %.0f items/s\n", double(itemCount) / oursSeconds);
    std::printf("figure: feed_parse_ratio_to_pugixml %.2f x\n", pugiSeconds / oursSeconds);
    return ours == itemCount ? 0 : 1;
}
