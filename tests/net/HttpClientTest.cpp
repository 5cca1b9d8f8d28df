#include "platform/net/HttpClient.h"
#include "support/FeedText.h"
#include "support/HttpTestServer.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

HttpClient::Response get(const QUrl& url)
{
    std::optional<HttpClient::Response> received;
    bool onGuiThread = false;
    HttpClient::shared().get(url, [&](const HttpClient::Response& response) {
        onGuiThread = QThread::currentThread() == qApp->thread();
        received = response;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 10000));
    EXPECT_TRUE(onGuiThread);
    return received.value_or(HttpClient::Response{});
}

HttpClient::DownloadResult download(const QUrl& url, const QString& path)
{
    std::optional<HttpClient::DownloadResult> received;
    HttpClient::shared().download(url, path, [&](const HttpClient::DownloadResult& result) { received = result; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 10000));
    return received.value_or(HttpClient::DownloadResult{});
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(HttpClient, FollowsUpToTenRedirectsAndNamesTheProgram)
{
    HttpTestServer server;
    HttpTestServer::Response body;
    body.body = "the feed";
    body.contentType = "text/xml; charset=utf-8";
    server.route(QStringLiteral("/hop0"), body);
    for (int i = 1; i <= 11; ++i) {
        server.redirect(QStringLiteral("/hop%1").arg(i), server.url(QStringLiteral("/hop%1").arg(i - 1)).toString(), i % 2 ? 301 : 302);
    }
    const HttpClient::Response ten = get(server.url(QStringLiteral("/hop10")));
    EXPECT_FALSE(ten.failed()) << ten.error.toStdString();
    EXPECT_EQ(ten.body, QByteArray("the feed"));
    EXPECT_EQ(ten.contentType, QByteArray("text/xml; charset=utf-8"));
    EXPECT_EQ(ten.url, server.url(QStringLiteral("/hop0")));
    EXPECT_TRUE(server.requests().value(0).headers.value("user-agent").startsWith("Velloraph/0.1"));

    EXPECT_TRUE(get(server.url(QStringLiteral("/hop11"))).failed());

    // A hop to another host (here: another port) with a relative address after it.
    HttpTestServer other;
    other.redirect(QStringLiteral("/away"), server.url(QStringLiteral("/relative")).toString(), 307);
    server.redirect(QStringLiteral("/relative"), QStringLiteral("hop0"), 308);
    EXPECT_EQ(get(other.url(QStringLiteral("/away"))).body, QByteArray("the feed"));

    // A web answer cannot send the client to a local file.
    QTemporaryDir dir;
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("private");
    secret.close();
    server.redirect(QStringLiteral("/to-file"), QUrl::fromLocalFile(secret.fileName()).toString());
    const HttpClient::Response refused = get(server.url(QStringLiteral("/to-file")));
    EXPECT_TRUE(refused.failed());
    EXPECT_FALSE(refused.body.contains("private"));
}

TEST(HttpClient, AnErrorStatusIsAnAnswerButNoConnectionOrATimeoutIsAFailure)
{
    HttpTestServer server;
    const HttpClient::Response missing = get(server.url(QStringLiteral("/nothing")));
    EXPECT_FALSE(missing.failed());
    EXPECT_EQ(missing.status, 404);

    EXPECT_TRUE(get(HttpTestServer::refusedUrl(QStringLiteral("/x"))).failed());

    HttpTestServer::Response slow;
    slow.body = "late";
    slow.gate = std::make_shared<HttpTestServer::Gate>(); // never opened: the answer comes after any timeout
    server.route(QStringLiteral("/slow"), slow);
    HttpClient::shared().setTimeout(300);
    const HttpClient::Response timedOut = get(server.url(QStringLiteral("/slow")));
    HttpClient::shared().setTimeout(30000);
    EXPECT_TRUE(timedOut.failed());

    HttpTestServer::Response cut;
    cut.body = QByteArray(100000, 'x');
    cut.truncateAfter = 1000;
    server.route(QStringLiteral("/cut"), cut);
    EXPECT_TRUE(get(server.url(QStringLiteral("/cut"))).failed());
}

TEST(HttpClient, RequestsFromOtherThreadsCompleteOnTheGuiThread)
{
    HttpTestServer server;
    HttpTestServer::Response body;
    body.body = "x";
    server.route(QStringLiteral("/x"), body);
    bool onGuiThread = false;
    bool done = false;
    QThreadPool::globalInstance()->start([&] {
        HttpClient::shared().get(server.url(QStringLiteral("/x")), [&](const HttpClient::Response&) {
            onGuiThread = QThread::currentThread() == qApp->thread();
            done = true;
        });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_TRUE(onGuiThread);
}

TEST(HttpClient, DownloadsReplaceTheFileOnlyWhenTheWholeBodyArrived)
{
    HttpTestServer server;
    HttpTestServer::Response audio;
    audio.body = QByteArray(300000, 'a');
    audio.chunkDelayMs = 1;
    server.route(QStringLiteral("/audio.mp3"), audio);
    HttpTestServer::Response cut = audio;
    cut.body = QByteArray(300000, 'b');
    cut.truncateAfter = 70000;
    server.route(QStringLiteral("/cut.mp3"), cut);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("downloaded/episode.mp3"));
    EXPECT_TRUE(download(server.url(QStringLiteral("/audio.mp3")), path).succeeded());
    EXPECT_EQ(contents(path), audio.body);

    EXPECT_FALSE(download(server.url(QStringLiteral("/cut.mp3")), path).succeeded());
    EXPECT_FALSE(download(server.url(QStringLiteral("/missing.mp3")), path).succeeded());
    server.route(QStringLiteral("/empty.mp3"), HttpTestServer::Response{});
    EXPECT_FALSE(download(server.url(QStringLiteral("/empty.mp3")), path).succeeded());
    EXPECT_FALSE(download(HttpTestServer::refusedUrl(QStringLiteral("/a.mp3")), path).succeeded());
    EXPECT_EQ(download(QUrl::fromLocalFile(path), path).error.toStdString(),
              "refused a \"file\" address (only http and https are requested)");
    EXPECT_EQ(contents(path), audio.body);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("downloaded"))).entryList(QDir::Files | QDir::Hidden).size(), 1);

    const QString fresh = dir.filePath(QStringLiteral("never.mp3"));
    EXPECT_FALSE(download(server.url(QStringLiteral("/missing.mp3")), fresh).succeeded());
    EXPECT_FALSE(QFile::exists(fresh));
}

namespace {

// How a cut answer reaches the client.
enum class Arrival {
    // The server reads the request, waits a moment, answers and closes: the answer comes while the
    // client reads, and the close cuts it.
    AfterTheRequest,
    // The answer is waiting on a connection kept open by the answer before it when the client
    // writes its request, and the server has closed: the race in which Qt's HTTP/1 code takes the
    // close for one that came before any answer, plans to send the request again, and ends the
    // body read so far as if the close were its end.
    AheadOfTheRequest,
};

struct CutAnswer {
    const char* name;
    HttpTestServer::Response answer;
    Arrival arrival;
    std::string error; // the reason a read and a download give
};

// A body of `size` bytes, in chunks or with a Content-Length, cut after `sent` of them (-1: whole).
HttpTestServer::Response bodyOf(qint64 size, bool chunked, qint64 sent = -1)
{
    HttpTestServer::Response response;
    response.body = QByteArray(size, 'c');
    response.chunked = chunked;
    response.truncateAfter = sent;
    response.acceptRanges = false;
    return response;
}

// Serves `cut` at /cut the way `arrival` says, and gives the address to request.
QUrl serve(HttpTestServer& server, HttpTestServer::Response cut, Arrival arrival)
{
    if (arrival == Arrival::AfterTheRequest) {
        // Late enough that the answer is never already there when the request has been written.
        cut.delayMs = 200;
        server.route(QStringLiteral("/cut"), cut);
        return server.url(QStringLiteral("/cut"));
    }
    HttpTestServer::Response opener;
    opener.body = "open";
    opener.keepAlive = true;
    server.route(QStringLiteral("/open"), opener);
    EXPECT_EQ(get(server.url(QStringLiteral("/open"))).body, QByteArray("open"));
    server.answerAhead(cut);
    // Qt's network thread looks at the open connection in each of its passes: the first look
    // finds the answer and leaves it there, since no request waits for one; the next stops
    // looking. A read from another server takes that thread through several passes, so the
    // answer lies there untouched when the request is written.
    HttpTestServer other;
    EXPECT_EQ(get(other.url(QStringLiteral("/nothing"))).status, 404);
    return server.url(QStringLiteral("/cut"));
}

} // namespace

// Whatever Qt reports, an answer cut short is a failure: a body shorter than its Content-Length
// (announced as a megabyte: past the size to which Qt reads a body in one piece, that reading
// sees the close itself), or one in chunks without the last chunk. A read fails, and a download
// leaves neither the file nor its temporary file.
TEST(HttpClient, AnAnswerCutShortIsAFailureForReadsAndDownloadsAlike)
{
    const CutAnswer cases[] = {
        {"a short Content-Length body, after the request", bodyOf(1000000, false, 1000), Arrival::AfterTheRequest,
         "the answer ended after 1000 of the 1000000 bytes its Content-Length announced"},
        {"a short Content-Length body, ahead of the request", bodyOf(1000000, false, 1000), Arrival::AheadOfTheRequest,
         "the answer ended after 1000 of the 1000000 bytes its Content-Length announced"},
        {"a chunked body without its last chunk, after the request", bodyOf(64 * 1024, true, 48 * 1024), Arrival::AfterTheRequest,
         "Connection closed"},
    };
    for (const CutAnswer& cut : cases) {
        SCOPED_TRACE(cut.name);
        {
            HttpTestServer server;
            const HttpClient::Response read = get(serve(server, cut.answer, cut.arrival));
            EXPECT_EQ(read.error.toStdString(), cut.error);
        }
        {
            HttpTestServer server;
            QTemporaryDir dir;
            const HttpClient::DownloadResult result = download(serve(server, cut.answer, cut.arrival), dir.filePath(QStringLiteral("episode.mp3")));
            EXPECT_EQ(result.error.toStdString(), cut.error);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString(), "");
        }
    }

    // The same body whole, in chunks, is whole.
    HttpTestServer server;
    server.route(QStringLiteral("/whole"), bodyOf(64 * 1024, true));
    EXPECT_EQ(get(server.url(QStringLiteral("/whole"))).body, QByteArray(64 * 1024, 'c'));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("episode.mp3"));
    EXPECT_EQ(download(server.url(QStringLiteral("/whole")), path).error.toStdString(), "");
    EXPECT_EQ(contents(path), QByteArray(64 * 1024, 'c'));
}

namespace {

// A feed's worth of text, which compresses to a small part of its size.
const QByteArray text = QByteArray("<item><title>An episode</title><enclosure url=\"https://example.com/a.mp3\"/></item>\n").repeated(3000);

// Bytes that do not compress (as audio mostly does): compressed, they grow a little.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(40);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

HttpTestServer::Response compressed(const QByteArray& body, const QByteArray& encoding, bool chunked = false)
{
    HttpTestServer::Response response;
    response.body = body;
    response.chunked = chunked;
    return HttpTestServer::compressed(response, encoding);
}

// The answer sent up to `sent` of its (compressed) bytes, then closed.
HttpTestServer::Response cutAfter(HttpTestServer::Response response, qint64 sent)
{
    response.truncateAfter = sent;
    return response;
}

HttpTestServer::Response cutAtHalf(const HttpTestServer::Response& response)
{
    return cutAfter(response, response.body.size() / 2);
}

// Why a read or download of the answer cut after `sent` bytes fails.
std::string endedAfter(qint64 sent, const HttpTestServer::Response& whole)
{
    return QStringLiteral("the answer ended after %1 of the %2 bytes its Content-Length announced").arg(sent).arg(whole.body.size()).toStdString();
}

// The body compressed in two halves sent one after the other: two gzip members, or two zlib
// streams under "deflate".
HttpTestServer::Response inTwoParts(const QByteArray& body, const QByteArray& encoding, bool chunked = false)
{
    HttpTestServer::Response response = compressed(body.left(body.size() / 2), encoding, chunked);
    response.body += compressed(body.mid(body.size() / 2), encoding).body;
    return response;
}

// The same, whole, but holding only the first half of its second part.
HttpTestServer::Response inTwoPartsTheSecondCut(const QByteArray& body, const QByteArray& encoding, bool chunked = false)
{
    HttpTestServer::Response response = inTwoParts(body, encoding, chunked);
    response.body.chop(compressed(body.mid(body.size() / 2), encoding).body.size() / 2);
    return response;
}

HttpTestServer::Response followedBy(HttpTestServer::Response response, const QByteArray& bytes)
{
    response.body += bytes;
    return response;
}

// The body's first byte comes alone, the rest a moment later.
HttpTestServer::Response firstByteAlone(HttpTestServer::Response response)
{
    const QByteArray body = response.body;
    response.contentLength = body.size();
    response.chunkDelayMs = 200;
    response.stream = [body](qint64 sent) { return sent == 0 ? body.left(1) : body.mid(sent); };
    return response;
}

// The answer whole, but holding only the first half of its compressed stream.
HttpTestServer::Response streamCutAtHalf(HttpTestServer::Response response)
{
    response.body.truncate(response.body.size() / 2);
    return response;
}

struct EncodedAnswer {
    const char* name;
    HttpTestServer::Response answer;
    QByteArray decoded;     // the body a read gives and a download keeps; empty: the answer is refused
    std::string error = {}; // why it is refused
    Arrival arrival = Arrival::AfterTheRequest;
};

} // namespace

// Reads ask for gzip or deflate and inflate what comes; downloads ask for none, and inflate what
// comes compressed all the same. Either way a compressed answer is whole only when its compressed
// stream ends (each of its gzip members, with nothing but padding after the last) and its
// compressed bytes are all its Content-Length announced: a cut read fails, and a cut download
// leaves neither the file nor its temporary file.
TEST(HttpClient, ACompressedAnswerIsWholeOnlyWhenItsStreamEndsAndItsLengthArrived)
{
    const HttpTestServer::Response gzipText = compressed(text, "gzip");
    const HttpTestServer::Response deflateNoise = compressed(noise(100000), "deflate");
    const HttpTestServer::Response largeGzipNoise = compressed(noise(2 * 1024 * 1024), "gzip");
    HttpTestServer::Response gzipTrailers = compressed(text, "gzip", true);
    gzipTrailers.trailers = {{"Server-Timing", "total;dur=12"}, {"X-Checksum", "abc"}};
    HttpTestServer::Response damaged = gzipText; // its check sum does not match its bytes
    damaged.body[damaged.body.size() - 8] = char(~damaged.body[damaged.body.size() - 8]);
    HttpTestServer::Response brotli;
    brotli.body = "compressed in a way not asked for";
    brotli.headers = {{"Content-Encoding", "br"}};
    HttpTestServer::Response identity;
    identity.body = "sent as it is";
    identity.headers = {{"Content-Encoding", "identity"}};
    // More than 10 MiB, six times the bytes it comes in, in pieces of 16 KiB.
    const QByteArray largeFeed = feedText(130000);
    HttpTestServer::Response largeGzipFeed = compressed(largeFeed, "gzip");
    largeGzipFeed.chunkDelayMs = 1;
    const EncodedAnswer cases[] = {
        {"gzip, inflating to more than its Content-Length", gzipText, text},
        {"gzip, inflating to less than its Content-Length", compressed(noise(100000), "gzip"), noise(100000)},
        {"deflate, inflating to more than its Content-Length", compressed(text, "deflate"), text},
        {"deflate, inflating to less than its Content-Length", deflateNoise, noise(100000)},
        {"raw deflate sent as deflate", compressed(text, "raw deflate"), text},
        {"gzip in chunks", compressed(text, "gzip", true), text},
        {"gzip in chunks with trailers", gzipTrailers, text},
        {"gzip in two members", inTwoParts(text, "gzip"), text},
        {"gzip in two members, in chunks", inTwoParts(text, "gzip", true), text},
        {"gzip padded with zero bytes and a line end", followedBy(gzipText, QByteArray(4, '\0') + "\r\n"), text},
        {"deflate whose first byte comes alone", firstByteAlone(compressed(text, "deflate")), text},
        {"gzip past 10 MiB in pieces of 16 KiB", largeGzipFeed, largeFeed},
        {"identity", identity, "sent as it is"},

        {"gzip cut at half", cutAtHalf(gzipText), {}, endedAfter(gzipText.body.size() / 2, gzipText)},
        {"deflate cut at half", cutAtHalf(deflateNoise), {}, endedAfter(deflateNoise.body.size() / 2, deflateNoise)},
        {"gzip in chunks without its last chunk", cutAtHalf(compressed(text, "gzip", true)), {},
         "the answer ended before the end of its gzip stream"},
        // Qt takes this answer for a whole one, and reports no error.
        {"gzip cut ahead of the request", cutAfter(largeGzipNoise, 1000), {}, endedAfter(1000, largeGzipNoise), Arrival::AheadOfTheRequest},
        {"gzip whose stream ends at half, with a Content-Length of that half", streamCutAtHalf(compressed(text, "gzip")), {},
         "the answer ended before the end of its gzip stream"},
        {"deflate whose stream ends at half, in chunks that end", streamCutAtHalf(compressed(text, "deflate", true)), {},
         "the answer ended before the end of its deflate stream"},
        {"gzip whose second member is cut short", inTwoPartsTheSecondCut(text, "gzip"), {}, "the answer ended before the end of its gzip stream"},
        {"gzip whose second member is cut short, in chunks", inTwoPartsTheSecondCut(text, "gzip", true), {},
         "the answer ended before the end of its gzip stream"},
        {"two zlib streams under deflate", inTwoParts(text, "deflate"), {},
         "the answer compressed as \"deflate\" has data after the end of its stream"},
        {"gzip followed by bytes that are not a member", followedBy(gzipText, "<html>moved</html>"), {},
         "the answer compressed as \"gzip\" has data after the end of its stream"},
        {"gzip followed by a line end and bytes that are not a member", followedBy(gzipText, "\r\n<html>moved</html>"), {},
         "the answer compressed as \"gzip\" has data after the end of its stream"},
        {"damaged gzip", damaged, {}, "the answer compressed as \"gzip\" is damaged: incorrect data check"},
        {"an encoding not asked for", brotli, {}, "the answer is compressed as \"br\", which is not read"},
    };
    for (const EncodedAnswer& answer : cases) {
        SCOPED_TRACE(answer.name);
        {
            HttpTestServer server;
            const HttpClient::Response read = get(serve(server, answer.answer, answer.arrival));
            EXPECT_EQ(read.error.toStdString(), answer.error);
            if (!answer.decoded.isEmpty()) {
                EXPECT_EQ(read.body.size(), answer.decoded.size());
                EXPECT_TRUE(read.body == answer.decoded);
            }
            EXPECT_EQ(server.requests().constLast().headers.value("accept-encoding").toStdString(), "gzip, deflate");
        }
        {
            HttpTestServer server;
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("episode.mp3"));
            const HttpClient::DownloadResult result = download(serve(server, answer.answer, answer.arrival), path);
            EXPECT_EQ(result.error.toStdString(), answer.error);
            if (answer.decoded.isEmpty()) {
                EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString(), "");
            } else {
                EXPECT_EQ(contents(path).size(), answer.decoded.size());
                EXPECT_TRUE(contents(path) == answer.decoded);
            }
            EXPECT_EQ(server.requests().constLast().headers.value("accept-encoding").toStdString(), "identity");
        }
    }
}

// An answer a thousand bytes long that inflates to a quarter of a megabyte is larger than a limit
// of 100,000 bytes.
TEST(HttpClient, TheSizeLimitOfAReadCountsTheBytesTheAnswerInflatesTo)
{
    HttpTestServer server;
    server.route(QStringLiteral("/feed"), compressed(text, "gzip"));
    std::optional<HttpClient::Response> received;
    HttpClient::shared().get(server.url(QStringLiteral("/feed")), [&](const HttpClient::Response& response) { received = response; }, 100000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 10000));
    EXPECT_EQ(received->error.toStdString(), "the answer is larger than 100000 bytes");
}

// A slow host and a slow but steady line are not a crawl: the low-speed rule counts from the
// answer's headers on, window by window, and lets them finish.
TEST(HttpClient, TheLowSpeedRuleLetsASlowHostAndASteadyLineFinish)
{
    HttpClient::shared().setLowSpeedLimit(16 * 1024, 1000);
    HttpTestServer server;
    HttpTestServer::Response audio;
    audio.body = QByteArray(256 * 1024, 'a');
    audio.delayMs = 1500;     // headers after one and a half windows
    audio.chunkDelayMs = 150; // 16 KiB chunks: about 100 KiB a second
    server.route(QStringLiteral("/audio.mp3"), audio);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("episode.mp3"));
    EXPECT_EQ(download(server.url(QStringLiteral("/audio.mp3")), path).error.toStdString(), "");
    EXPECT_EQ(contents(path), audio.body);
}

TEST(HttpClient, DownloadThatNoLongerFitsOnTheDiskFailsAndKeepsTheOldFile)
{
    HttpTestServer server;
    HttpTestServer::Response audio;
    audio.body = QByteArray(300000, 'a');
    server.route(QStringLiteral("/audio.mp3"), audio);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("episode.mp3"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old episode");
    old.close();

    // No file of this process may grow past 64 KiB for a while: writes beyond fail as on a
    // full disk (EFBIG in place of ENOSPC, by the same path).
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const HttpClient::DownloadResult result = download(server.url(QStringLiteral("/audio.mp3")), path);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result.error.toStdString(), QStringLiteral("cannot write %1: File too large").arg(path).toStdString());
    EXPECT_EQ(contents(path), QByteArray("old episode"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("episode.mp3")});
}

// Neither client's network may run on past the application: Qt's network thread would go on
// through the program's exit while the libraries it runs are torn down. A read or download asked
// for after that (by code that runs as the program ends) is not made.
TEST(HttpClient, ReadsStillOnTheirWayEndWithTheApplicationAndNoneStartsAfterIt)
{
    HttpTestServer server;
    HttpTestServer::Response never;
    never.delayMs = 600000;
    server.route(QStringLiteral("/feed.xml"), never);
    QTemporaryDir folder;
    QProcess program;
    program.start(QStringLiteral(VELLORAPH_READS_AT_EXIT_PATH), {server.url(QStringLiteral("/feed.xml")).toString(), folder.path()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 2; }, 30000));

    program.write("end\n");
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // Only the program's own thread is left (its name cut to 15 characters, as the system keeps it).
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), "velloraph_reads\n");
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString(), "");
}
