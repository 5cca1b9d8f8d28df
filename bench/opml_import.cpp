// Importing a library from an OPML file through the main screen's document-picker road, with
// the library mirrored to a synced folder and the window showing the list panel.
//   1. Files of 2,000 and of 5,000 feeds (each run into an empty library), served by the local
//      HTTP server (each feed about 12 KB: a channel and ten items): the time from the pick to
//      the last feed saved, the GUI thread's longest stall meanwhile (the longest gap between
//      two firings of a 1 ms timer, split into running, waiting for a core and blocked), the
//      CPU time, the saves, and what the saved list holds; then the cost of one reload of the
//      list panel and of one save with its mirror run at that size.
//   2. A file at the 16 MiB bound naming 359,324 feeds on a closed port, in a process of its
//      own: its peak memory, and the time until every read has failed and the program is
//      idle again (no thread of the pool busy, no more CPU used than at rest before the pick).
// --quick: one round for each median of 1.; the file of 2. names 3,000 feeds at the bound (a
// comment fills the rest), and the CPU at rest is measured over 1 s instead of 3 s.
// Runs in temporary home and XDG folders; nothing of the user's is read or written.
#include "Model/GlobalStruct.h"
#include "Player/ViewController.h"
#include "BenchSupport.h"
#include "ShownMainScreen.h"
#include "Services/CloudDataManager.h"
#include "Services/LibraryFiles.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/FileStorage.h"
#include "platform/media/MediaLibraries.h"
#include "platform/net/HttpClient.h"
#include "support/HttpTestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// What a run measures over: the addresses of the file at the size bound, how long their reads
// may take, the rounds of each median and the seconds over which the CPU at rest is measured.
struct Form {
    int hugeFileFeeds;
    int hugeFileLimitMs;
    int medianRounds;
    int restSeconds;
};

Form form(int argc, char** argv)
{
    return BenchSupport::quickForm(argc, argv) ? Form{3000, 60000, 1, 1} : Form{359324, 1800000, 9, 3};
}

constexpr qint64 opmlLimitBytes = 16 << 20;
constexpr char closedPort[] = "http://127.0.0.1:9/";

// Ten items of ordinary show notes, the same in every feed.
QByteArray items()
{
    QByteArray xml;
    for (int i = 0; i < 10; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<item><title>Episode " + n + "</title><pubDate>Mon, 0" + n + " Jan 2024 10:00:00 +0000</pubDate>"
               "<description><![CDATA[" + QByteArray("<p>Guests, listener questions and links.</p>\n").repeated(20) +
               "]]></description><enclosure url=\"https://media.example/" + n + ".mp3\" length=\"41234567\" "
               "type=\"audio/mpeg\"/><itunes:duration>42:0" + n + "</itunes:duration></item>\n";
    }
    return xml;
}

// Feed n of the local server ("/feed/<n>.xml"): the show's own title and author.
HttpTestServer::Response showFeed(int n, const QByteArray& items)
{
    const QByteArray number = QByteArray::number(n);
    HttpTestServer::Response feed;
    feed.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel><title>Show " + number +
                "</title><itunes:author>Host " + number + "</itunes:author><itunes:image href=\"https://shows.example/" + number +
                ".jpg\"/><itunes:category text=\"News\"/>\n" + items + "</channel></rss>\n";
    feed.contentType = "application/rss+xml; charset=utf-8";
    return feed;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray opml(const QByteArray& outlines)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"1.0\"><head><title>Subscriptions</title></head><body>\n" +
           outlines + "</body></opml>\n";
}

// The subscriptions saved in the documents folder.
qsizetype savedSubscriptions()
{
    const std::optional<QJsonValue> saved = FileStorage::read(LibraryFiles::bookmarkedPodcastsName);
    return saved && saved->isArray() ? saved->toArray().size() : 0;
}

void setMirrorFolder(const QTemporaryDir& home)
{
    const QString sync = home.path() + QStringLiteral("/sync");
    QDir().mkpath(sync);
    qputenv("VELLORAPH_CLOUD_FOLDER", sync.toUtf8());
}

struct ImportRun {
    double seconds = 0;
    BenchSupport::GuiStallProbe::Gap stall;
    double cpuMs = 0;
    int saves = 0;
    qsizetype saved = 0;
};

ImportRun importFeeds(ViewController& screen, const HttpTestServer& server, const QString& folder, int first, int count,
                      const std::atomic<int>& saves)
{
    GlobalStruct::bookmarkedPodcasts.clear();
    LibraryFiles::save(LibraryFile::BookmarkedPodcasts);
    screen.reloadTablesLibrary();
    QByteArray outlines;
    for (int n = first; n < first + count; ++n) {
        outlines += "<outline type=\"rss\" text=\"Show " + QByteArray::number(n) + "\" xmlUrl=\"" +
                    server.url(QStringLiteral("/feed/%1.xml").arg(n)).toEncoded() + "\"/>\n";
    }
    const QString path = folder + QStringLiteral("/library-%1.opml").arg(count);
    if (!writeFile(path, opml(outlines))) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        std::exit(1);
    }

    ImportRun run;
    const int savesBefore = saves;
    BenchSupport::GuiStallProbe probe;
    QElapsedTimer clock;
    const double cpuBefore = BenchSupport::ownCpuMs();
    probe.start();
    clock.start();
    screen.documentPickerDidPickDocuments({QUrl::fromLocalFile(path)});
    if (!BenchSupport::waitFor([&] { return GlobalStruct::bookmarkedPodcasts.size() == count; }, 600000)) {
        std::fprintf(stderr, "only %lld of %d feeds added\n", static_cast<long long>(GlobalStruct::bookmarkedPodcasts.size()), count);
    }
    probe.stop();
    // The last batch is written on a thread of its own; its subscriptions are counted in the
    // file's text, which is quicker than reading it.
    const QString saved = AppPaths::documentsDir() + u'/' + LibraryFiles::bookmarkedPodcastsName;
    BenchSupport::waitFor([&] {
        QFile file(saved);
        return file.open(QIODevice::ReadOnly) && file.readAll().count("\"feedUrl\"") == count;
    }, 60000);
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.stall = probe.longest();
    run.cpuMs = BenchSupport::ownCpuMs() - cpuBefore;
    // The feeds still on their way, had any been lost, would be added within a batch's time.
    BenchSupport::waitFor([] { return false; }, 1500);
    run.saves = saves - savesBefore;
    run.saved = savedSubscriptions();
    return run;
}

template <typename Work>
double medianMs(int times, Work work)
{
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The CPU time a second of this process over the next few seconds, in ms.
double cpuOverSeconds(int seconds)
{
    const double before = BenchSupport::ownCpuMs();
    BenchSupport::waitFor([] { return false; }, seconds * 1000);
    return (BenchSupport::ownCpuMs() - before) / seconds;
}

// The reads of the closed port's addresses that have failed, counted as the network manager
// that reads the feeds ends them (on the transfers' thread), for as long as the process runs.
std::atomic<int> failedReads = 0;

// False when there is no such manager to watch.
bool countFailedReads()
{
    auto* manager = HttpClient::transfers().findChild<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly);
    if (!manager) {
        return false;
    }
    QObject::connect(manager, &QNetworkAccessManager::finished, manager, [](QNetworkReply* reply) {
        if (reply->error() != QNetworkReply::NoError && reply->request().url().toString().startsWith(QLatin1String(closedPort))) {
            ++failedReads;
        }
    });
    return true;
}

// The second measurement, in its own process: the file at the size bound, every feed on a
// closed port.
int hugeFile(int argc, char** argv)
{
    const Form sizes = form(argc, argv);
    BenchSupport::Application app(argc, argv);
    setMirrorFolder(app.home);
    CloudDataManager::installAsMirror();
    CloudDataManager::shared().restoreFromCloud();
    const std::unique_ptr<ViewController> shown = BenchSupport::shownMainScreen();
    ViewController& screen = *shown;
    QCoreApplication::processEvents();

    QByteArray outlines;
    outlines.reserve(opmlLimitBytes);
    for (int n = 0; n < sizes.hugeFileFeeds; ++n) {
        outlines += QByteArray("<outline xmlUrl=\"") + closedPort + QByteArray::number(n).rightJustified(6, '0') + "\"/>\n";
    }
    // Filled up to the bound exactly with a comment.
    const qsizetype rest = opmlLimitBytes - opml(outlines).size() - qsizetype(std::strlen("<!---->\n"));
    outlines = "<!--" + QByteArray(rest, 'x') + "-->\n" + outlines;
    const QByteArray file = opml(outlines);
    const QString path = app.home.path() + QStringLiteral("/huge.opml");
    if (file.size() != opmlLimitBytes || !writeFile(path, file)) {
        std::fprintf(stderr, "could not write the %lld bytes of %s\n", static_cast<long long>(file.size()), qPrintable(path));
        return 1;
    }
    outlines = QByteArray();

    if (!countFailedReads()) {
        std::fprintf(stderr, "no network manager of the feed reads to watch\n");
        return 1;
    }
    const double rssBefore = BenchSupport::ownMemoryMiB("VmRSS");
    const double restCpuMs = cpuOverSeconds(sizes.restSeconds);
    BenchSupport::GuiStallProbe probe;
    QElapsedTimer clock;
    probe.start();
    clock.start();
    screen.documentPickerDidPickDocuments({QUrl::fromLocalFile(path)});
    QElapsedTimer report;
    report.start();
    const bool done = BenchSupport::waitFor([&] {
        if (report.elapsed() >= 10000) {
            report.restart();
            std::printf("  after %.0f s: %d reads failed, %.0f MiB\n", double(clock.elapsed()) / 1e3, failedReads.load(),
                        BenchSupport::ownMemoryMiB("VmRSS"));
            std::fflush(stdout);
        }
        return failedReads.load() == sizes.hugeFileFeeds;
    }, sizes.hugeFileLimitMs);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    probe.stop();
    // Idle: no thread of the pool busy, and no more CPU used than at rest before the pick.
    BenchSupport::waitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 10000);
    const double idleCpuMs = cpuOverSeconds(sizes.restSeconds);
    std::printf("huge file: %lld bytes, %d addresses on a closed port; %d reads failed%s after %.1f s\n",
                static_cast<long long>(file.size()), sizes.hugeFileFeeds, failedReads.load(), done ? "" : " (gave up)", seconds);
    std::printf("huge file: memory before the pick %.0f MiB, peak %.0f MiB; longest GUI stall %.1f ms (running %.1f, waiting for a "
                "core %.1f, blocked %.1f); CPU a second at rest before the pick %.1f ms; afterwards: %d pool threads busy, "
                "%.1f ms of CPU a second, %lld subscriptions\n",
                rssBefore, BenchSupport::ownMemoryMiB("VmHWM"), probe.longest().ms, probe.longest().cpuMs, probe.longest().queuedMs,
                probe.longest().blockedMs(), restCpuMs,
                QThreadPool::globalInstance()->activeThreadCount(), idleCpuMs,
                static_cast<long long>(GlobalStruct::bookmarkedPodcasts.size()));
    std::printf("figure: opml_import_huge_file_peak_mib %.0f MiB\n", BenchSupport::ownMemoryMiB("VmHWM"));
    std::printf("figure: opml_import_huge_file_idle_s %.1f s\n", seconds);
    return done && idleCpuMs < restCpuMs + 20 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    MediaLibraries::useOneHeap(); // the heap as the program has it
    if (argc > 1 && std::strcmp(argv[1], "--huge-file") == 0) {
        return hugeFile(argc, argv);
    }
    const Form sizes = form(argc, argv);
    BenchSupport::Application app(argc, argv);
    setMirrorFolder(app.home);
    std::atomic<int> saves = 0;
    // Each successful save runs the mirror (an import's on a thread of its own), counted on the way.
    LibraryFiles::setMirror([&saves] {
        ++saves;
        CloudDataManager::shared().copyToCloud();
    });
    CloudDataManager::shared().restoreFromCloud(); // the library has been read: none yet

    const QByteArray episodes = items();
    HttpTestServer server;
    server.setHandler([&episodes](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Response> {
        if (!request.path.startsWith(QStringLiteral("/feed/"))) {
            return std::nullopt;
        }
        return showFeed(request.path.mid(6).section(u'.', 0, 0).toInt(), episodes);
    });
    std::printf("feeds of %lld bytes each\n", static_cast<long long>(showFeed(0, episodes).body.size()));

    const std::unique_ptr<ViewController> shown = BenchSupport::shownMainScreen();
    ViewController& screen = *shown;
    QCoreApplication::processEvents();

    double slowestStall = 0;
    qsizetype saved = 0;
    double seconds2000 = 0;
    double seconds5000 = 0;
    int first = 0;
    for (const int count : {2000, 5000}) {
        const ImportRun run = importFeeds(screen, server, app.home.path(), first, count, saves);
        first += count;
        std::printf("%d feeds: all saved after %.2f s; longest GUI stall %.1f ms (running %.1f, waiting for a core %.1f, "
                    "blocked %.1f); CPU %.1f s; %d saves; %lld saved\n",
                    count, run.seconds, run.stall.ms, run.stall.cpuMs, run.stall.queuedMs, run.stall.blockedMs(),
                    run.cpuMs / 1e3, run.saves, static_cast<long long>(run.saved));
        slowestStall = std::max(slowestStall, run.stall.ms);
        saved += std::min<qsizetype>(run.saved, count);
        (count == 2000 ? seconds2000 : seconds5000) = run.seconds;
        const double reload = medianMs(sizes.medianRounds, [&] { screen.reloadTablesLibrary(); });
        const double save = medianMs(sizes.medianRounds, [] { LibraryFiles::save(LibraryFile::BookmarkedPodcasts); });
        std::printf("%d subscriptions: one reload of the list panel %.1f ms; one save on the GUI thread with its mirror run, "
                    "as other changes of the list save, %.1f ms\n",
                    count, reload, save);
        std::fflush(stdout);
    }
    const double peak = BenchSupport::ownMemoryMiB("VmHWM");

    std::printf("the file at the size bound, in a process of its own:\n");
    std::fflush(stdout);
    QProcess huge;
    huge.setStandardErrorFile(QProcess::nullDevice()); // a console line for each failed read
    QStringList hugeArguments = {QStringLiteral("--huge-file")};
    if (BenchSupport::quickForm(argc, argv)) {
        hugeArguments.append(QStringLiteral("--quick"));
    }
    huge.start(QCoreApplication::applicationFilePath(), hugeArguments);
    // Its lines are passed on as they come, its figures kept for the end with the others.
    QByteArrayList hugeFigures;
    const auto passOn = [&] {
        while (huge.canReadLine()) {
            const QByteArray line = huge.readLine();
            if (line.startsWith("figure: ")) {
                hugeFigures.append(line);
            } else {
                std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
                std::fflush(stdout);
            }
        }
    };
    BenchSupport::waitFor([&] {
        passOn();
        return huge.state() == QProcess::NotRunning;
    }, sizes.hugeFileLimitMs + 100000);
    huge.waitForFinished();
    passOn();

    std::printf("figure: opml_import_2000_s %.2f s\n", seconds2000);
    std::printf("figure: opml_import_5000_s %.2f s\n", seconds5000);
    std::printf("figure: opml_import_gui_stall_ms %.1f ms\n", slowestStall);
    std::printf("figure: opml_import_peak_mib %.0f MiB\n", peak);
    std::printf("figure: opml_import_saved_fraction %.4f x\n", double(saved) / 7000.0);
    for (const QByteArray& line : std::as_const(hugeFigures)) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    }
    return huge.exitCode();
}
