/*
 * Tests DownloadService against a local HttpTestServer. Each test routes answers on the server,
 * asks the shared service to download an Episode built from a title and a stream URL, and pumps
 * the GUI thread's event loop with QTest::qWaitFor until completions arrive. It then checks the
 * copy under AppPaths::documentsDir(), the requests the server saw and the lines ConsoleCapture
 * caught. The helpers build the bodies: MP3 audio with a telling tail, ID3 tags, PNG bytes and
 * patterned junk. Shared gates hold answers back so that several downloads are under way at once,
 * which the joining, limit and leftover tests rely on.
 */
#include "Services/DownloadPaths.h"
#include "Services/DownloadService.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Console.h"
#include "support/AudioFixtures.h"
#include "support/ConsoleCapture.h"
#include "support/HttpTestServer.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QSemaphore>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Only the title and stream URL are set; every other constructor argument is empty, zero or
// nullopt, so the tests depend on nothing else in an Episode.
EpisodePtr episode(const QString& title, const QUrl& stream)
{
    return std::make_shared<Episode>(title, 0.0, QString(), QString(), std::nullopt, stream.toString(), std::nullopt);
}

QString copyPath(const QString& title)
{
    // The optional from DownloadPaths::relativePath is dereferenced unchecked, so only titles the
    // service accepts are passed here; refused titles such as ".." never are.
    return AppPaths::documentsDir() + u'/' + *DownloadPaths::relativePath(title);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A file that can't be opened reads as "<missing>" rather than as empty bytes, so it never
    // matches an empty expected body by accident.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A short MP3 file, then the text: copies told apart by their ends.
QByteArray episodeAudio(const QByteArray& text = {})
{
    // Encoded once and reused, so every copy starts with the same audio and copies differ only in
    // the appended text.
    static const QByteArray mp3 = AudioFixtures::encoded("mp3");
    return mp3 + text;
}

// Audio, then every byte value, in a body long enough to arrive in several pieces.
QByteArray audioBytes()
{
    QByteArray bytes(300000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(i * 7 + i / 256);
    }
    // The pattern comes after the MP3 so the body still probes as audio, while a cut or reordered
    // copy shows up in the exact comparison.
    return episodeAudio(bytes);
}

// Everything in the downloads folder, files being received included.
QStringList downloadedFiles()
{
    // QDir lists by name, ignoring case, by default; the leftovers test's expected list relies on
    // that order. Hidden files are listed too.
    return QDir(AppPaths::documentsDir() + QStringLiteral("/downloaded")).entryList(QDir::Files | QDir::Hidden);
}

// The text in UTF-16 with its byte-order mark, as a text editor on Windows saves it.
QByteArray utf16(const QByteArray& text)
{
    const QString unicode = QString::fromUtf8(text);
    // FF FE is the little-endian byte-order mark; each UTF-16 code unit adds two bytes, hence
    // size() * 2.
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(unicode.utf16()), unicode.size() * 2);
}

// The ten bytes that start an ID3v2.4 tag of that many bytes after them.
QByteArray id3Header(quint32 size)
{
    // "ID3", the major version 4, revision 0 and a zero flags byte, followed by the four size
    // bytes below.
    QByteArray header = "ID3" + QByteArray("\x04\0\0", 3);
    // The size goes out as four 7-bit groups, highest first, leaving each byte's top bit clear.
    // For example, 300 gives 0, 0, 2, 0x2C. Sizes of 2^28 or more lose their high bits.
    for (int shift = 21; shift >= 0; shift -= 7) {
        header += char((size >> shift) & 0x7F);
    }
    return header;
}

// An ID3v2.4 tag holding a title, as audio files start.
QByteArray id3Tag()
{
    const QByteArray title = QByteArray("\x03", 1) + "Episode";
    // The frame is "TIT2", a size whose only nonzero byte is the last one (so it works only for
    // titles under 128 bytes), two zero flag bytes, then the text-encoding byte 0x03 and the
    // title. That makes 4 + 4 + 2 + 8 = 18 bytes, the size the header declares.
    const QByteArray frame = "TIT2" + QByteArray("\0\0\0", 3) + char(title.size()) + QByteArray("\0\0", 2) + title;
    return id3Header(quint32(frame.size())) + frame;
}

// A tag as large as one with big cover art: more than the format probe looks at.
QByteArray largeId3Tag()
{
    // 2 << 20 is 2097152. The header declares exactly the zero bytes that follow, so the audio
    // begins right after the tag.
    return id3Header(2 << 20) + QByteArray(2 << 20, '\0');
}

QByteArray png()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The pixel contents don't matter; only the PNG structure reaches the service.
    QImage(16, 16, QImage::Format_RGB32).save(&buffer, "PNG");
    return bytes;
}

// Bytes of no format, every value among them.
QByteArray junk(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char((i * 131 + 7) % 251);
    }
    return bytes;
}

// Downloads and waits for the end; nullopt when nothing was started.
std::optional<bool> download(const EpisodePtr& e)
{
    // Set by the completion; it stays empty when the download is refused or the wait times out.
    std::optional<bool> written;
    if (!DownloadService::shared().download(*e, [&](bool ok) {
            // Every completion has to run on the GUI thread, whichever thread did the transfer.
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            written = ok;
        })) {
        return std::nullopt;
    }
    // qWaitFor spins the event loop, so a completion queued to the GUI thread can run. On a 10 s
    // timeout the result is nullopt, and comparisons against true or false fail.
    EXPECT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 10000));
    return written;
}

// An audio answer held until the test opens the gate, so that downloads are under way together.
HttpTestServer::Response heldAudio(const QByteArray& body, const std::shared_ptr<HttpTestServer::Gate>& gate)
{
    HttpTestServer::Response audio;
    audio.body = body;
    audio.gate = gate;
    return audio;
}

// Starts both downloads at once, opens the gate of their answers once the server holds
// `requests` requests, and waits for both ends.
QList<bool> downloadTogether(const EpisodePtr& first, const EpisodePtr& second, const HttpTestServer& server,
                             HttpTestServer::Gate& gate, int requests)
{
    QList<bool> ends;
    // The completions append in the order they run; callers compare against all-true lists, so
    // that order doesn't matter.
    EXPECT_TRUE(DownloadService::shared().download(*first, [&](bool ok) { ends.append(ok); }));
    EXPECT_TRUE(DownloadService::shared().download(*second, [&](bool ok) { ends.append(ok); }));
    // The gate opens only once `requests` requests have reached the server, so both downloads are
    // under way before any answer is sent. A caller that expects a join passes 1, because the
    // second download never asks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests().size() >= requests; }, 10000));
    gate.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ends.size() == 2; }, 10000));
    return ends;
}

} // namespace

TEST(DownloadService, WritesOnlyAWholeNonEmpty2xxBodyAndOtherwisePrintsErr)
{
    HttpTestServer server;
    HttpTestServer::Response audio;
    audio.body = audioBytes();
    // Answers paced by chunks, so the copy has to be built from several reads.
    audio.chunkDelayMs = 1;
    server.route(QStringLiteral("/audio.mp3"), audio);
    ConsoleCapture console;

    // ASSERT, because the failing loop below reuses "Whole Episode" to prove that a failed
    // download leaves an earlier whole copy untouched.
    ASSERT_EQ(download(episode(QStringLiteral("Whole Episode"), server.url(QStringLiteral("/audio.mp3")))), true);
    EXPECT_EQ(contents(copyPath(QStringLiteral("Whole Episode"))), audio.body);
    // A server that compresses an episode although not asked to: the copy holds the audio.
    const HttpTestServer::Response compressed = HttpTestServer::compressed(audio, "gzip");
    server.route(QStringLiteral("/compressed.mp3"), compressed);
    ASSERT_EQ(download(episode(QStringLiteral("Compressed Episode"), server.url(QStringLiteral("/compressed.mp3")))), true);
    EXPECT_EQ(contents(copyPath(QStringLiteral("Compressed Episode"))), audio.body);
    // No "err" line for either whole download, the compressed one included.
    EXPECT_EQ(console.count(QStringLiteral("err")), 0);

    HttpTestServer::Response notFound;
    notFound.status = 404;
    notFound.body = "<html>Not Found</html>";
    server.route(QStringLiteral("/404.mp3"), notFound);
    HttpTestServer::Response serverError = notFound;
    serverError.status = 500;
    server.route(QStringLiteral("/500.mp3"), serverError);
    HttpTestServer::Response truncated = audio;
    // 70000 bytes is well under the body of more than 300000, so the answer stops mid-body.
    truncated.truncateAfter = 70000;
    server.route(QStringLiteral("/cut.mp3"), truncated);
    HttpTestServer::Response compressedCut = compressed;
    // Cut at half of the compressed bytes, so the gzip stream is unfinished.
    compressedCut.truncateAfter = compressed.body.size() / 2;
    server.route(QStringLiteral("/compressed-cut.mp3"), compressedCut);
    // Whole as sent, but its compressed stream ends at half and something else follows.
    HttpTestServer::Response half = audio;
    half.body = audio.body.left(audio.body.size() / 2);
    HttpTestServer::Response compressedFollowed = HttpTestServer::compressed(half, "gzip");
    // The gzip stream ends cleanly at half the audio and HTML follows it. A reader that stopped at
    // the stream's end would accept half an episode.
    compressedFollowed.body += "<html>the rest has moved</html>";
    server.route(QStringLiteral("/compressed-followed.mp3"), compressedFollowed);
    // A default Response has an empty body, which covers the rule that a copy is never empty.
    server.route(QStringLiteral("/empty.mp3"), HttpTestServer::Response{});
    const QUrl failing[] = {server.url(QStringLiteral("/404.mp3")), server.url(QStringLiteral("/500.mp3")),
                            server.url(QStringLiteral("/cut.mp3")), server.url(QStringLiteral("/compressed-cut.mp3")),
                            server.url(QStringLiteral("/compressed-followed.mp3")), server.url(QStringLiteral("/empty.mp3")),
                            HttpTestServer::refusedUrl(QStringLiteral("/audio.mp3"))};
    for (const QUrl& url : failing) {
        // Cleared for each URL, so each failure must print exactly one "err" line of its own.
        console.clear();
        EXPECT_EQ(download(episode(QStringLiteral("Never Here"), url)), false) << url.toString().toStdString();
        EXPECT_FALSE(QFile::exists(copyPath(QStringLiteral("Never Here")))) << url.toString().toStdString();
        EXPECT_EQ(console.count(QStringLiteral("err")), 1) << url.toString().toStdString();

        // A failed download under a title that already has a copy must leave that copy byte for
        // byte.
        EXPECT_EQ(download(episode(QStringLiteral("Whole Episode"), url)), false);
        EXPECT_EQ(contents(copyPath(QStringLiteral("Whole Episode"))), audio.body) << url.toString().toStdString();
    }
    // No partial file is left behind either.
    EXPECT_TRUE(QDir(AppPaths::documentsDir() + QStringLiteral("/downloaded"))
                    .entryList({QStringLiteral("Never*"), QStringLiteral("*.mp3.*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST(DownloadService, ARequestForAnEpisodeBeingDownloadedJoinsIt)
{
    HttpTestServer server;
    const auto gate = std::make_shared<HttpTestServer::Gate>();
    server.route(QStringLiteral("/one.mp3"), heldAudio(episodeAudio(), gate));
    // Two records of one episode: the podcast page's and the timeline's.
    const EpisodePtr first = episode(QStringLiteral("Same Episode"), server.url(QStringLiteral("/one.mp3")));
    // Two separate Episode objects with equal title and URL, so a join can't rest on object
    // identity.
    const EpisodePtr second = episode(QStringLiteral("Same Episode"), server.url(QStringLiteral("/one.mp3")));

    // With a join only one request ever arrives, so the gate opens after 1, and both completions
    // get true.
    EXPECT_EQ(downloadTogether(first, second, server, *gate, 1), (QList<bool>{true, true}));
    // Checked after both ends: the second download didn't ask again once the answer came.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(contents(copyPath(QStringLiteral("Same Episode"))), episodeAudio());
}

// A download asked for the moment its failure is printed is a new download, never one that
// joins the download that has just failed: the failure's lines, its end and its completions are
// one step of the GUI thread. Were a failure line printed on another thread, the test would ask
// again while that thread is held right after the line.
TEST(DownloadService, ADownloadAskedForOnceItsFailureIsPrintedIsANewOne)
{
    HttpTestServer server;
    // The first request gets a 503; every later one returns nullopt, and the /busy.mp3 route below
    // answers it with the second-try audio.
    server.setHandler([answers = 0](const HttpTestServer::Request&) mutable -> std::optional<HttpTestServer::Response> {
        if (answers++ > 0) {
            return std::nullopt;
        }
        HttpTestServer::Response busy;
        busy.status = 503;
        return busy;
    });
    HttpTestServer::Response audio;
    audio.body = episodeAudio("second try");
    server.route(QStringLiteral("/busy.mp3"), audio);
    const EpisodePtr busy = episode(QStringLiteral("Busy Host"), server.url(QStringLiteral("/busy.mp3")));
    QSemaphore failurePrinted;
    QSemaphore goOn;
    // Each failure line releases failurePrinted. Off the GUI thread, the printing thread then
    // waits up to 10 s on goOn, so the test can ask again while that failure is unfinished.
    Console::setCaptureHook([&](const QString& line) {
        if (line.startsWith(QStringLiteral("download of "))) {
            failurePrinted.release();
            if (QThread::currentThread() != qApp->thread()) {
                goOn.tryAcquire(1, 10000);
            }
        }
    });
    // Removes the hook even when an ASSERT returns early; the hook captures this test's locals by
    // reference.
    const auto unhook = qScopeGuard([] { Console::setCaptureHook({}); });

    std::optional<bool> first;
    std::optional<bool> second;
    ASSERT_TRUE(DownloadService::shared().download(*busy, [&](bool ok) { first = ok; }));
    // As soon as the failure line is seen, the same episode is asked for again. The request count
    // of 2 and the second-try copy show this started a new download.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failurePrinted.tryAcquire(); }, 10000));
    ASSERT_TRUE(DownloadService::shared().download(*busy, [&](bool ok) { second = ok; }));
    goOn.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first && second; }, 10000));

    EXPECT_FALSE(*first);
    EXPECT_TRUE(*second);
    // One 503 and one answered request.
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(contents(copyPath(QStringLiteral("Busy Host"))), episodeAudio("second try"));
}

TEST(DownloadService, EpisodesOfOneTitleKeepCopiesOfTheirOwn)
{
    // Two podcasts' "Welcome", downloaded at the same time.
    HttpTestServer server;
    // One gate holds both answers, so the two "Welcome" downloads overlap.
    const auto gate = std::make_shared<HttpTestServer::Gate>();
    server.route(QStringLiteral("/a/welcome.mp3"), heldAudio(episodeAudio("of a"), gate));
    server.route(QStringLiteral("/b/welcome.mp3"), heldAudio(episodeAudio("of b"), gate));
    const EpisodePtr first = episode(QStringLiteral("Welcome"), server.url(QStringLiteral("/a/welcome.mp3")));
    const EpisodePtr second = episode(QStringLiteral("Welcome"), server.url(QStringLiteral("/b/welcome.mp3")));

    EXPECT_EQ(downloadTogether(first, second, server, *gate, 2), (QList<bool>{true, true}));
    EXPECT_EQ(server.requests().size(), 2);
    // existingCopy finds each episode's own copy, so equal titles must give different file names.
    EXPECT_EQ(contents(DownloadPaths::existingCopy(*first).value_or(QString())), episodeAudio("of a"));
    EXPECT_EQ(contents(DownloadPaths::existingCopy(*second).value_or(QString())), episodeAudio("of b"));
    // Exactly two files: no receiving or temporary files remain.
    EXPECT_EQ(downloadedFiles().size(), 2);
    // A third "Welcome" has no copy yet.
    EXPECT_FALSE(DownloadPaths::isDownloaded(*episode(QStringLiteral("Welcome"), server.url(QStringLiteral("/c/welcome.mp3")))));
}

TEST(DownloadService, KeepsWhatTheMediaLibrariesRecogniseAsAudioAndNeverAPlaylistOrText)
{
    HttpTestServer server;
    HttpTestServer::Response elsewhere;
    elsewhere.body = AudioFixtures::encoded("mp3");
    server.route(QStringLiteral("/elsewhere.mp3"), elsewhere);
    const QByteArray other = server.url(QStringLiteral("/elsewhere.mp3")).toEncoded();
    // The playlists name a local path and a URL on this same server. The request check after the
    // loop shows that no playlist entry was followed.
    const QByteArray m3u = "#EXTM3U\n#EXTINF:1,Secret\n/etc/passwd\n" + other + "\n";
    const QByteArray html = "<!DOCTYPE html><html><body>Moved</body></html>";
    const struct {
        const char* name;
        QByteArray body;
    } refused[] = {
        {"m3u", m3u},
        {"plain m3u", "/etc/passwd\n" + other + "\n"},
        {"utf-16 m3u", utf16(m3u)},
        {"pls", "[playlist]\nFile1=/etc/passwd\nFile2=" + other + "\nNumberOfEntries=2\n"},
        {"hls", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + other + "\n#EXT-X-ENDLIST\n"},
        {"edl", "# mpv EDL v0\n/etc/passwd\n" + other + "\n"},
        {"ffconcat", "ffconcat version 1.0\nfile /etc/passwd\n"},
        {"html", html},
        {"id3 and html", id3Tag() + html},
        {"id3 and m3u", id3Tag() + m3u},
        {"png", png()},
    };
    ConsoleCapture console;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        console.clear();
        HttpTestServer::Response playlist;
        playlist.body = c.body;
        // Every body is served under a path ending in .mp3, so the extension never decides; spaces
        // become hyphens in the path.
        const QString path = QStringLiteral("/%1.mp3").arg(QString::fromLatin1(c.name).replace(u' ', u'-'));
        server.route(path, playlist);
        EXPECT_EQ(download(episode(QStringLiteral("Playlist"), server.url(path))), false);
        // After each refusal the folder is empty, so nothing partial stays.
        EXPECT_EQ(downloadedFiles(), QStringList());
        // Exactly two lines per refusal: "err", then the reason with the display form of the URL.
        EXPECT_EQ(console.lines(), (QStringList{QStringLiteral("err"), QStringLiteral("download of %1 failed: the answer is not audio")
                                                                             .arg(server.url(path).toDisplayString())}));
    }
    for (const HttpTestServer::Request& request : server.requests()) {
        EXPECT_NE(request.path, QStringLiteral("/elsewhere.mp3"));
    }

    // Longer audio for the cases that put bytes before the MP3, so plenty of audio follows the
    // prefix.
    const QByteArray longMp3 = AudioFixtures::encoded("mp3", AudioFixtures::toneSilenceTone());
    const struct {
        const char* name;
        QByteArray body;
    } kept[] = {
        {"mp3", AudioFixtures::encoded("mp3")},
        {"m4a", AudioFixtures::encoded("ipod")},
        {"mp4", AudioFixtures::encoded("mp4")},
        {"adts", AudioFixtures::encoded("adts")},
        {"aac in mpeg-ts", AudioFixtures::encoded("mpegts")},
        {"ac-3", AudioFixtures::encoded("ac3")},
        {"wma", AudioFixtures::encoded("asf")},
        {"aiff", AudioFixtures::encoded("aiff")},
        {"wav", AudioFixtures::wav({{1.0, true}})},
        {"flac", AudioFixtures::encoded("flac")},
        {"ogg", AudioFixtures::encoded("ogg")},
        {"matroska", AudioFixtures::encoded("matroska")},
        {"mp3 after junk", junk(1024) + longMp3},
        {"mp3 behind large artwork", largeId3Tag() + AudioFixtures::encoded("mp3")},
        {"mp3 after a text line", "Warning: Cannot modify header information in /var/www/feed.php on line 12\n" + longMp3},
    };
    for (const auto& c : kept) {
        SCOPED_TRACE(c.name);
        // Guards against a fixture that failed to encode, which would test nothing.
        ASSERT_FALSE(c.body.isEmpty());
        HttpTestServer::Response audio;
        audio.body = c.body;
        const QString path = QStringLiteral("/audio/%1").arg(QString::fromLatin1(c.name).replace(u' ', u'-'));
        server.route(path, audio);
        const EpisodePtr e = episode(QString::fromLatin1(c.name), server.url(path));
        ASSERT_EQ(download(e), true);
        // The copy is the body byte for byte, with any leading junk, text or large tag kept.
        EXPECT_EQ(contents(copyPath(e->title)), c.body);
    }
}

TEST(DownloadService, ALongTitleIsCutAndAControlCharacterReplacedInTheFileName)
{
    HttpTestServer server;
    HttpTestServer::Response audio;
    audio.body = episodeAudio();
    server.route(QStringLiteral("/audio.mp3"), audio);
    const struct {
        QString title;
        QString name;
    } cases[] = {
        {QString(270, u'a'), QString(251, u'a') + QStringLiteral(".mp3")},
        {QString(84, QChar(0x65E5)), QString(83, QChar(0x65E5)) + QStringLiteral(".mp3")},
        {QStringLiteral("Bell\x07" "and\nNewline"), QStringLiteral("Bell%07and%0ANewline.mp3")},
    };
    for (const auto& c : cases) {
        const EpisodePtr e = episode(c.title, server.url(QStringLiteral("/audio.mp3")));
        EXPECT_EQ(download(e), true) << c.name.toStdString();
        EXPECT_EQ(contents(AppPaths::documentsDir() + QStringLiteral("/downloaded/") + c.name), episodeAudio());
        // isDownloaded maps the full, uncut title to the same shortened name.
        EXPECT_TRUE(DownloadPaths::isDownloaded(*e)) << c.name.toStdString();
    }
}

// A download is received at a file of its own and moved into place after its transfer: a
// program ended in between leaves that file whole, and where the file system has no unnamed
// temporary files, one ended during the transfer leaves the temporary file it wrote through.
// Both go at the next start, but never the file of a download under way, nor anything else.
TEST(DownloadService, RemovingLeftoversTakesOnlyTheFilesOfDownloadsNotUnderWay)
{
    HttpTestServer server;
    const auto underWayAnswer = std::make_shared<HttpTestServer::Gate>();
    server.route(QStringLiteral("/under-way.mp3"), heldAudio(episodeAudio("under way"), underWayAnswer));
    HttpTestServer::Response leftBehindAudio;
    leftBehindAudio.body = episodeAudio("left behind");
    server.route(QStringLiteral("/left-behind.mp3"), leftBehindAudio);
    const EpisodePtr underWay = episode(QStringLiteral("Under Way"), server.url(QStringLiteral("/under-way.mp3")));
    const EpisodePtr leftBehind = episode(QStringLiteral("Left Behind"), server.url(QStringLiteral("/left-behind.mp3")));
    const EpisodePtr cutShort = episode(QStringLiteral("Cut Short"), server.url(QStringLiteral("/cut-short.mp3")));
    const QString folder = AppPaths::documentsDir() + QStringLiteral("/downloaded/");
    // A temporary file beside the under-way download's receiving file. It must survive the
    // removal.
    const QString underWayTemporary = *DownloadPaths::receivingPath(*underWay) + QStringLiteral(".Tm4Xw2");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Five files are written: an earlier run's whole receiving file, a cut temporary file, the
    // under-way temporary file, a finished copy and an unrelated .part file.
    for (const auto& [path, bytes] : {std::pair{*DownloadPaths::receivingPath(*leftBehind), episodeAudio("earlier run")},
                                      std::pair{*DownloadPaths::receivingPath(*cutShort) + QStringLiteral(".k3Pz9Q"), episodeAudio().first(500)},
                                      std::pair{underWayTemporary, episodeAudio().first(500)},
                                      std::pair{folder + QStringLiteral("Kept%20Episode.mp3"), episodeAudio("kept")},
                                      std::pair{folder + QStringLiteral("Notes.part"), QByteArray("not a download")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    QList<bool> ends;
    // Held by its gate, this download is under way throughout the removal.
    ASSERT_TRUE(DownloadService::shared().download(*underWay, [&](bool ok) { ends.append(ok); }));
    DownloadService::shared().removeLeftovers();
    ASSERT_TRUE(DownloadService::shared().download(*leftBehind, [&](bool ok) { ends.append(ok); })); // asked for meanwhile
    // The download asked for meanwhile starts once the removal is done: till it has ended, the
    // first one stays under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.size() == 1; }, 10000));
    underWayAnswer->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.size() == 2; }, 10000));

    EXPECT_EQ(ends, (QList<bool>{true, true}));
    // Gone are the cut temporary file and the earlier receiving file. Kept are the under-way
    // temporary file, the finished copy, Notes.part and the two new copies.
    EXPECT_EQ(downloadedFiles(), (QStringList{QFileInfo(underWayTemporary).fileName(), QStringLiteral("Kept%20Episode.mp3"),
                                              QStringLiteral("Left%20Behind.mp3"), QStringLiteral("Notes.part"),
                                              QStringLiteral("Under%20Way.mp3")}));
    // The copy is the new download, not the "earlier run" bytes its receiving file held.
    EXPECT_EQ(contents(copyPath(QStringLiteral("Left Behind"))), episodeAudio("left behind"));
}

TEST(DownloadService, RunsAtMostTwoDownloadsPerHostAndFourInAll)
{
    // Two host names for the one local server; it counts, as each request arrives, the
    // downloads of that host whose end the test has not heard of yet. The answers are held
    // till four downloads have asked, as many as may run at once.
    const auto answers = std::make_shared<HttpTestServer::Gate>();
    HttpTestServer server;
    std::atomic<int> arrived[2] = {0, 0};
    std::atomic<int> ended[2] = {0, 0};
    std::atomic<int> mostPerHost = 0;
    std::atomic<int> mostInAll = 0;
    server.setHandler([&](const HttpTestServer::Request& request) {
        // Requests sent to "localhost" count as host 1; those sent to the server's own URL host
        // count as host 0.
        const int host = request.headers.value("host").startsWith("localhost") ? 1 : 0;
        // Counted at arrival as arrived minus ended. ended rises only when the test's completion
        // runs, so these counts can only overstate what is running, which makes the bounds
        // stricter.
        const int own = ++arrived[host] - ended[host];
        const int all = arrived[0] + arrived[1] - ended[0] - ended[1];
        mostPerHost = std::max(mostPerHost.load(), own);
        mostInAll = std::max(mostInAll.load(), all);
        return std::optional(heldAudio(episodeAudio(), answers));
    });
    // The same server reached under a second host name.
    QUrl other = server.url(QStringLiteral("/"));
    other.setHost(QStringLiteral("localhost"));
    for (int i = 0; i < 12; ++i) {
        // The 12 downloads alternate between hosts, six each, so both the per-host and overall
        // limits are pushed.
        const int host = i % 2;
        const QUrl url = (host ? other : server.url(QStringLiteral("/"))).resolved(QUrl(QStringLiteral("e%1.mp3").arg(i)));
        ASSERT_TRUE(DownloadService::shared().download(*episode(QStringLiteral("Bound %1").arg(i), url),
                                                       [&ended, host](bool) { ++ended[host]; }));
    }
    // The gate opens only when four requests are held, the most that may run at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived[0] + arrived[1] >= 4; }, 10000));
    answers->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended[0] + ended[1] == 12; }, 20000));
    EXPECT_EQ(mostPerHost, 2);
    EXPECT_EQ(mostInAll, 4);
}

TEST(DownloadService, RefusedTitlesAndAddressesOtherThanTheWebStartNothingAndSaySo)
{
    HttpTestServer server;
    // A private file beside, not inside, the documents folder.
    QFile local(AppPaths::documentsDir() + QStringLiteral("/../secret.txt"));
    ASSERT_TRUE(QDir().mkpath(AppPaths::documentsDir()));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("private");
    local.close();
    // A file: URL for that private file, one of the addresses that must be refused.
    const QString localUrl = QUrl::fromLocalFile(local.fileName()).toString();

    const struct {
        QString title;
        QString streamUrl;
        QString line;
    } cases[] = {
        {QStringLiteral("../../escape"), server.url(QStringLiteral("/a.mp3")).toString(),
         QStringLiteral("download of \"../../escape\" refused: the title names no file")},
        {QStringLiteral(".."), server.url(QStringLiteral("/a.mp3")).toString(),
         QStringLiteral("download of \"..\" refused: the title names no file")},
        {QStringLiteral("Local File"), localUrl,
         QStringLiteral("download of \"Local File\" refused: \"%1\" is not a web address").arg(localUrl)},
        {QStringLiteral("No Address"), QString(),
         QStringLiteral("download of \"No Address\" refused: \"\" is not a web address")},
        {QStringLiteral("Not An Address"), QStringLiteral("http://exa mple.com/a b.mp3"),
         QStringLiteral("download of \"Not An Address\" refused: \"http://exa mple.com/a b.mp3\" is not a web address")},
        {QStringLiteral("Relative"), QStringLiteral("audio/a.mp3"),
         QStringLiteral("download of \"Relative\" refused: \"audio/a.mp3\" is not a web address")},
        {QStringLiteral("Shared Folder"), QStringLiteral("smb://nas/podcasts/a.mp3"),
         QStringLiteral("download of \"Shared Folder\" refused: \"smb://nas/podcasts/a.mp3\" is not a web address")},
        {QStringLiteral("Resource"), QStringLiteral("qrc:/images/disk.svg"),
         QStringLiteral("download of \"Resource\" refused: \"qrc:/images/disk.svg\" is not a web address")},
        {QStringLiteral("\x1b[2JErased\a"), QStringLiteral("ftp://example.com/\x1b[2J.mp3"),
         QStringLiteral("download of \"%1B[2JErased%07\" refused: \"ftp://example.com/%1B[2J.mp3\" is not a web address")},
    };
    ConsoleCapture console;
    for (const auto& c : cases) {
        console.clear();
        const Episode e(c.title, 0.0, QString(), QString(), std::nullopt, c.streamUrl, std::nullopt);
        // A refusal returns false and never runs the completion.
        EXPECT_FALSE(DownloadService::shared().download(e, [](bool) { ADD_FAILURE() << "completion ran"; }))
            << c.title.toStdString();
        // Each refusal prints its reason as exactly one line.
        EXPECT_EQ(console.lines(), QStringList{c.line});
    }
    // No refused case reached the network.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(QFile::exists(copyPath(QStringLiteral("Local File"))));
}

TEST(DownloadService, AWebAddressIsKnownByItsSchemeInAnyCase)
{
    HttpTestServer server;
    HttpTestServer::Response audio;
    audio.body = episodeAudio();
    server.route(QStringLiteral("/audio.mp3"), audio);
    const QString address = server.url(QStringLiteral("/audio.mp3")).toString();
    for (const QString& scheme : {QStringLiteral("HTTP"), QStringLiteral("Http")}) {
        const EpisodePtr e = std::make_shared<Episode>(scheme + QStringLiteral(" Episode"), 0.0, QString(), QString(), std::nullopt,
                                                       scheme + address.mid(4), std::nullopt);
        EXPECT_EQ(download(e), true) << e->streamUrl.toStdString();
        EXPECT_EQ(contents(copyPath(e->title)), episodeAudio());
    }
}
