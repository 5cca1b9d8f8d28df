// Chapters of generated MP3, M4A and MP4 files, read from files and over HTTP.
#include "platform/media/ChapterReader.h"
#include "support/AudioFixtures.h"
#include "support/FileOpenWatch.h"
#include "support/HttpTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

// Written out of order; one has no title at all.
const QList<AudioFixtures::Chapter> unorderedChapters = {
    {QStringLiteral("Second"), 3.0, 5.0},
    {std::nullopt, 0.0, 3.0},
    {QStringLiteral("Dritte Étape"), 5.5, 8.0},
};
// This is how unorderedChapters must read back: sorted by start, the untitled chapter still
// without a title, and with no end times.
const QList<AudioChapter> sortedChapters = {
    {std::nullopt, 0.0},
    {QStringLiteral("Second"), 3.0},
    {QStringLiteral("Dritte Étape"), 5.5},
};

class ChapterReaderTest : public ::testing::Test {
protected:
    // Every path below lives in this folder, so the test stops at once if the folder could not be
    // made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Encodes the shared tone, silence, tone audio with the given chapters; id3 picks the ID3
    // version for MP3, and the MP4 cases pass 0. The path is returned even when encoding failed,
    // and the expectation logs the error.
    QString encode(const QString& name, const QByteArray& format, const QList<AudioFixtures::Chapter>& chapters, int id3 = 4)
    {
        const QString path = m_dir.filePath(name);
        QString error;
        EXPECT_TRUE(AudioFixtures::encode(path, format, AudioFixtures::toneSilenceTone(), chapters, id3, &error))
            << error.toStdString();
        return path;
    }

    // ChapterReader::read hands its result to a callback tied to a receiver. This waits up to 20 s
    // while spinning the event loop, and returns an empty, unloaded list if nothing arrives. The
    // local receiver lives for the whole wait, so the callback can still reach it.
    static ChapterList readAsync(const QUrl& address)
    {
        QObject receiver;
        std::optional<ChapterList> result;
        ChapterReader::read(address, &receiver, [&](const ChapterList& list) { result = list; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
        return result.value_or(ChapterList{});
    }

    // Serves the file's bytes unchanged; every other response field keeps its default.
    static HttpTestServer::Response fileResponse(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        HttpTestServer::Response response;
        response.body = file.readAll();
        return response;
    }

    QTemporaryDir m_dir;
};

TEST_F(ChapterReaderTest, ReadsSortedChaptersOfMp3AndMp4FromFilesAndHttp)
{
    struct Case {
        QString name;
        QByteArray format;
        int id3;
        QList<AudioFixtures::Chapter> written;
        QList<AudioChapter> expected;
    };
    // The MP4 muxers need their chapters in order of time.
    const QList<AudioFixtures::Chapter> titled = {
        {QStringLiteral("First"), 0.0, 3.0}, {QStringLiteral("Second"), 3.0, 5.5}, {QStringLiteral("Dritte Étape"), 5.5, 8.0}};
    // The starts are the same as in sortedChapters. Only the first chapter gains a title, because
    // the MP4 inputs name all three.
    QList<AudioChapter> titledSorted = sortedChapters;
    titledSorted[0].title = QStringLiteral("First");
    const Case cases[] = {
        {QStringLiteral("id3v23.mp3"), "mp3", 3, unorderedChapters, sortedChapters},
        {QStringLiteral("id3v24.mp3"), "mp3", 4, unorderedChapters, sortedChapters},
        {QStringLiteral("chapter-track.m4a"), "ipod", 0, titled, titledSorted},
        {QStringLiteral("nero-chpl.mp4"), "mp4", 0, titled, titledSorted},
    };
    HttpTestServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = encode(c.name, c.format, c.written, c.id3);
        // Each file is read twice, once from disk and once over HTTP, and both reads must give the
        // same list.
        server.route(u'/' + c.name, fileResponse(path));
        for (const QUrl& address : {QUrl::fromLocalFile(path), server.url(u'/' + c.name)}) {
            const ChapterList list = readAsync(address);
            EXPECT_TRUE(list.loaded);
            ASSERT_EQ(list.chapters.size(), c.expected.size()) << address.toString().toStdString();
            for (int i = 0; i < list.chapters.size(); ++i) {
                EXPECT_EQ(list.chapters[i].title, c.expected[i].title) << i;
                // Starts may differ from the written times by up to 10 ms.
                EXPECT_NEAR(list.chapters[i].start, c.expected[i].start, 0.01) << i;
            }
        }
    }
}

TEST_F(ChapterReaderTest, ChaptersBeforeTheStartOrPastTheEndOfTheAudioAreDropped)
{
    // Eight seconds of audio. An ID3 tag holds the start of "Before" as 2^32 - 10,000 ms; the
    // Nero chapter list of the MP4 file holds it as it is.
    const QList<AudioFixtures::Chapter> written = {
        {QStringLiteral("Before"), -10.0, 0.0}, {QStringLiteral("Inside"), 2.0, 7.0}, {QStringLiteral("Past the end"), 60.0, 61.0}};
    const QString mp3 = encode(QStringLiteral("outside.mp3"), "mp3", written);
    const QString mp4 = encode(QStringLiteral("outside.mp4"), "mp4", written);
    // The MP4 file also has a chapter track, whose times cannot be negative and which takes
    // the list's place: its link is renamed, so that the list is read.
    QFile file(mp4);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    // Looks for the first chap after tref, the reference that links the chapter track. Writing
    // none over those four bytes leaves only the Nero list to read. A result of -1 would mean no
    // reference was found, and the assertion stops there.
    const qsizetype link = bytes.indexOf("chap", bytes.indexOf("tref"));
    ASSERT_GT(link, 0);
    file.seek(link);
    file.write("none");
    file.close();

    HttpTestServer server;
    for (const QString& path : {mp3, mp4}) {
        const QString name = QFileInfo(path).fileName();
        server.route(u'/' + name, fileResponse(path));
        for (const QUrl& address : {QUrl::fromLocalFile(path), server.url(u'/' + name)}) {
            SCOPED_TRACE(address.toString().toStdString());
            const ChapterList list = readAsync(address);
            EXPECT_TRUE(list.loaded);
            // Only Inside remains: Before starts below zero in the MP4 and far past eight seconds
            // in the MP3, and Past the end starts at 60 s.
            ASSERT_EQ(list.chapters.size(), 1);
            EXPECT_EQ(list.chapters[0].title, QStringLiteral("Inside"));
            EXPECT_NEAR(list.chapters[0].start, 2.0, 0.01);
        }
    }
}

TEST_F(ChapterReaderTest, AudioWithoutChaptersIsLoadedAndEmpty)
{
    // The literal %20 in the file name must survive the trip from path to URL and back.
    const QString mp3 = encode(QStringLiteral("no chapters%20.mp3"), "mp3", {});
    const QString wav = m_dir.filePath(QStringLiteral("plain.wav"));
    // A WAV carries no chapter data at all, yet it still counts as loaded.
    ASSERT_TRUE(AudioFixtures::writeWav(wav, AudioFixtures::toneSilenceTone()));
    for (const QString& path : {mp3, wav}) {
        const ChapterList list = readAsync(QUrl::fromLocalFile(path));
        EXPECT_TRUE(list.loaded) << path.toStdString();
        EXPECT_TRUE(list.chapters.isEmpty());
    }
}

TEST_F(ChapterReaderTest, FailedReadsAreNotLoaded)
{
    const QString path = encode(QStringLiteral("chapters.mp3"), "mp3", unorderedChapters);
    HttpTestServer server;
    HttpTestServer::Response truncated = fileResponse(path);
    truncated.truncateAfter = 60; // inside the ID3 tag
    server.route(QStringLiteral("/truncated.mp3"), truncated);
    HttpTestServer::Response serverError = fileResponse(path);
    serverError.status = 500;
    server.route(QStringLiteral("/error.mp3"), serverError);
    HttpTestServer::Response notAudio;
    notAudio.body = "<html>Not here</html>";
    notAudio.contentType = "text/html";
    server.route(QStringLiteral("/page.mp3"), notAudio);

    // Each address fails in its own way: an unrouted path, a server error, a truncated body, an
    // HTML page, a refused connection, a missing local file, an unsupported scheme and an empty
    // URL.
    const QUrl addresses[] = {
        server.url(QStringLiteral("/missing.mp3")),
        server.url(QStringLiteral("/error.mp3")),
        server.url(QStringLiteral("/truncated.mp3")),
        server.url(QStringLiteral("/page.mp3")),
        HttpTestServer::refusedUrl(QStringLiteral("/gone.mp3")),
        QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("absent.mp3"))),
        QUrl(QStringLiteral("ftp://127.0.0.1/a.mp3")),
        QUrl(),
    };
    for (const QUrl& address : addresses) {
        SCOPED_TRACE(address.toString().toStdString());
        const ChapterList list = readAsync(address);
        EXPECT_FALSE(list.loaded);
        EXPECT_TRUE(list.chapters.isEmpty());
    }
}

TEST_F(ChapterReaderTest, AListNamingAnotherFileOpensNothing)
{
    // libavformat's ffconcat lists name files relative to the working directory.
    const QString named = encode(QStringLiteral("named.mp4"), "mp4", {{QStringLiteral("Named"), 0.0, 8.0}});
    const QString list = m_dir.filePath(QStringLiteral("list.mp3"));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ffconcat version 1.0\nfile named.mp4\n");
    file.close();
    const QString workingDirectory = QDir::currentPath();
    // With the temporary folder as the working directory, the relative name in the list would
    // resolve to the real file.
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    // The watch records whether named.mp4 is opened at any point during the read.
    FileOpenWatch watch(named);
    const ChapterList chapters = readAsync(QUrl::fromLocalFile(list));
    // The working directory is restored before the checks, so a failed expectation cannot leave
    // later tests running in the temporary folder.
    QDir::setCurrent(workingDirectory);
    EXPECT_FALSE(watch.opened());
    EXPECT_TRUE(chapters.chapters.isEmpty());
}

TEST_F(ChapterReaderTest, ALateResultNeverReachesADestroyedReceiver)
{
    const QString path = encode(QStringLiteral("chapters.mp3"), "mp3", unorderedChapters);
    HttpTestServer server;
    // The answer is held until the receiver has gone, so that the result is always late.
    HttpTestServer::Response held = fileResponse(path);
    held.gate = std::make_shared<HttpTestServer::Gate>();
    server.route(QStringLiteral("/held.mp3"), held);

    bool called = false;
    auto receiver = std::make_unique<QObject>();
    ChapterReader::read(server.url(QStringLiteral("/held.mp3")), receiver.get(), [&](const ChapterList&) { called = true; });
    receiver.reset();
    held.gate->open();
    // Waiting for the global pool to finish, then processing events, delivers anything the read
    // queued, so called is settled by the check below.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

} // namespace
