// feedcheck FILE...: reads feed files as the program does and tells, for each, the format
// found, how many items and episodes came out, how many items had a readable date and
// duration, and how long parsing and conversion took.
// feedcheck --quick: the same over the feed files among the tests' fixtures (tests/fixtures/feed-*).
#include "BenchSupport.h"
#include "Services/FeedConversion.h"
#include "platform/net/FeedParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

namespace {

const char* formatName(const FeedParseResult& result)
{
    if (!result.format) {
        return "failure";
    }
    switch (*result.format) {
    case FeedFormat::rss:
        return "rss";
    case FeedFormat::atom:
        return "atom";
    case FeedFormat::json:
        return "json";
    }
    return "?";
}

// The files named on the command line, or with --quick the fixture feeds.
QStringList feedFiles(int argc, char** argv)
{
    QStringList files;
    if (BenchSupport::quickForm(argc, argv)) {
        const QDir fixtures(QStringLiteral(VELLORAPH_FIXTURES_DIR));
        for (const QString& name : fixtures.entryList({QStringLiteral("feed-*")}, QDir::Files, QDir::Name)) {
            files.append(fixtures.filePath(name));
        }
        return files;
    }
    for (int i = 1; i < argc; ++i) {
        files.append(QString::fromLocal8Bit(argv[i]));
    }
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList files = feedFiles(argc, argv);
    if (files.isEmpty()) {
        std::fputs(BenchSupport::quickForm(argc, argv) ? "no fixture feeds in " VELLORAPH_FIXTURES_DIR "\n"
                                                       : "usage: feedcheck FILE... | feedcheck --quick\n",
                   stderr);
        return 2;
    }
    int failures = 0;
    double totalMs = 0;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("%s: cannot read: %s\n", qPrintable(path), qPrintable(file.errorString()));
            ++failures;
            continue;
        }
        const QByteArray bytes = file.readAll();
        QElapsedTimer timer;
        timer.start();
        const FeedParseResult result = FeedParser::parse(bytes);
        const QList<EpisodePtr> episodes = makeEpisodes(result.rss);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        totalMs += ms;

        const QList<RSSFeedItem> items = result.rss.items.value_or(QList<RSSFeedItem>());
        int dates = 0;
        int durations = 0;
        for (const RSSFeedItem& item : items) {
            dates += item.pubDate && readFeedDate(*item.pubDate) ? 1 : 0;
            durations += item.iTunesDuration && readFeedDuration(*item.iTunesDuration) ? 1 : 0;
        }
        std::printf("%s: %s, %lld items, %lld episodes, %d with a readable date, %d with a readable duration, %.2f ms\n",
                    qPrintable(path), formatName(result), static_cast<long long>(items.size()),
                    static_cast<long long>(episodes.size()), dates, durations, ms);
        if (result.isFailure()) {
            std::printf("  error: %s\n", qPrintable(result.error));
            ++failures;
        }
    }
    std::printf("figure: feedcheck_files %lld files\n", static_cast<long long>(files.size()));
    std::printf("figure: feedcheck_failures %d files\n", failures);
    std::printf("figure: feedcheck_total_parse_time %.2f ms\n", totalMs);
    return 0;
}
