// OPML export of the subscriptions and import of a picked OPML file, with the feeds served by
// the local HTTP server.
#include "Library/LibraryScreen.h"
#include "Other/SmallControls.h"
#include "Services/CloudDataManager.h"
#include "Services/OpmlReader.h"
#include "platform/net/UrlText.h"
#include "platform/system/DocumentPicker.h"
#include "platform/system/ShareSheet.h"
#include "support/ConsoleCapture.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QXmlStreamReader>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace MainScreen;
using namespace LibraryScreen;

namespace {

PodcastPtr subscription(std::optional<QString> title, std::optional<QString> artist, std::optional<QString> feed)
{
    return std::make_shared<Podcast>(title, artist, std::nullopt, std::nullopt, feed, std::nullopt, std::nullopt);
}

// The export lands in a temporary folder of the test's own.
class ImportExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("TMPDIR", m_temp.path().toUtf8());
        m_server.route(QStringLiteral("/one.xml"),
                       HttpTestServer::fixture(QStringLiteral("feed-channel-subscription-fields.xml"), "application/rss+xml"));
        m_server.route(QStringLiteral("/two.xml"),
                       HttpTestServer::fixture(QStringLiteral("feed-channel-itunes-image-no-items.xml"), "application/rss+xml"));
        m_server.route(QStringLiteral("/atom.xml"), HttpTestServer::fixture(QStringLiteral("feed-atom.xml"), "application/atom+xml"));
        CloudDataManager::shared().restoreFromCloud(); // the library has been read
        LibraryFiles::setMirror([this] { ++m_saves; }); // runs after each successful save, on a thread of its own after an import's
    }

    void TearDown() override { LibraryFiles::setMirror({}); }

    QString exportPath() const { return m_temp.filePath(QStringLiteral("Podcasts.opml")); }

    QByteArray exported(Screen& screen)
    {
        screen->exportLibrary();
        QFile file(exportPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString feed(const char* path) const { return m_server.url(QString::fromLatin1(path)).toString(); }

    // Imports the file as a pick in the document picker and waits until the subscriptions
    // number `subscriptions`.
    void importPicked(Screen& screen, const QString& path, int subscriptions, ConsoleCapture& console)
    {
        screen->importLibrary();
        auto* picker = qobject_cast<DocumentPicker*>(screen->presentedViewController());
        ASSERT_TRUE(picker);
        picker->pick({QUrl::fromLocalFile(path)});
        EXPECT_EQ(screen->presentedViewController(), nullptr) << "the picker closes on a pick";
        EXPECT_EQ(console.lines().first(), QUrl::fromLocalFile(path).toString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return GlobalStruct::bookmarkedPodcasts.size() == subscriptions; }, 10000));
    }

    QTemporaryDir m_temp;
    HttpTestServer m_server;
    std::atomic<int> m_saves = 0;
};

} // namespace

TEST_F(ImportExportTest, ExportWithoutSubscriptionsIsTheHeaderAndTheFooter)
{
    Screen screen;
    GlobalStruct::bookmarkedPodcasts.clear();
    const QByteArray text = exported(screen);
    EXPECT_EQ(text, QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
                               "<opml version=\"1.0\">\n"
                               "<head>\n"
                               "<title>Velloraph Podcast Feeds</title>\n"
                               "</head>\n"
                               "<body>\n"
                               "<outline text=\"feeds\">\n"
                               "</outline>\n"
                               "</body>\n"
                               "</opml>\n"));
    EXPECT_EQ(text.size(), 160 + 27);
    auto* share = qobject_cast<ShareSheet*>(screen->presentedViewController());
    ASSERT_TRUE(share);
    EXPECT_EQ(share->activityItems(), QList<QUrl>{QUrl::fromLocalFile(exportPath())});
}

TEST_F(ImportExportTest, ExportEscapesWhatWouldBreakTheAttributeAndDropsWhatXmlForbids)
{
    Screen screen;
    const QString title = QStringLiteral("Tom & Jerry <\"Live\"> 'n' caf\u00e9 \U0001F3B5") + QChar(0x01) + QChar(0xD800) +
                          QChar(0xFFFE) + QStringLiteral("end");
    GlobalStruct::bookmarkedPodcasts = {
        subscription(title, std::nullopt, QStringLiteral("https://example.org/feed?a=1&b=2")),
        subscription(std::nullopt, std::nullopt, std::nullopt),
    };
    const QList<QByteArray> lines = exported(screen).split('\n');
    ASSERT_EQ(lines.size(), 13); // twelve lines, each ended by a line feed
    EXPECT_EQ(QString::fromUtf8(lines[7]),
              QStringLiteral("<outline type=\"rss\" text=\"Tom &amp; Jerry &lt;&quot;Live&quot;> 'n' caf\u00e9 \U0001F3B5end\" "
                             "xmlUrl=\"https://example.org/feed?a=1&amp;b=2\" />"));
    EXPECT_EQ(lines[8], QByteArray("<outline type=\"rss\" text=\"\" xmlUrl=\"\" />"));

    QFile file(exportPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&file);
    QStringList texts;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.attributes().hasAttribute(QStringLiteral("xmlUrl"))) {
            texts.append(reader.attributes().value(QStringLiteral("text")).toString());
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Tom & Jerry <\"Live\"> 'n' caf\u00e9 \U0001F3B5end"), QString()}));
}

TEST_F(ImportExportTest, EveryAddressTheProgramCanRequestReadsBackAsTheSameAddress)
{
    Screen screen;
    const QString path = QStringLiteral("http://a.example/x%1y");
    GlobalStruct::bookmarkedPodcasts = {
        subscription(std::nullopt, std::nullopt, path.arg(QChar(0xFFFF))),
        subscription(std::nullopt, std::nullopt, path.arg(QChar(0xFFFE))),
        subscription(std::nullopt, std::nullopt, path.arg(QChar(0xD800))), // half a surrogate pair
        subscription(std::nullopt, std::nullopt, QStringLiteral("https://caf\u00e9.example/\u00e9?q=\U0001F3B5&b=%41")),
        subscription(std::nullopt, std::nullopt, QStringLiteral("https://example.org/feed?a=1&b=2")),
    };
    const std::optional<QStringList> read = opmlFeedURLs(exported(screen));
    ASSERT_TRUE(read);
    QStringList addresses;
    for (const QString& address : *read) {
        addresses.append(urlFromString(address).value().toString(QUrl::FullyEncoded));
    }
    EXPECT_EQ(addresses, texts({"http://a.example/x%EF%BF%BFy", "http://a.example/x%EF%BF%BEy", "http://a.example/x%ED%A0%80y",
                                "https://xn--caf-dma.example/%C3%A9?q=%F0%9F%8E%B5&b=A", "https://example.org/feed?a=1&b=2"}));
}

TEST_F(ImportExportTest, FailedExportSaysSoAndSharesNothing)
{
    Screen screen;
    ASSERT_TRUE(QDir().mkpath(exportPath())); // a folder where the file should go
    ConsoleCapture console;
    screen->exportLibrary();
    const QStringList lines = console.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Failed to create file"));
    EXPECT_FALSE(lines[1].isEmpty());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(ImportExportTest, ExportedSubscriptionsImportBackWithoutRepeatingAuthorAndTitle)
{
    Screen screen;
    const PodcastPtr night = subscription(QStringLiteral("Night Signals"), QStringLiteral("Ada Radio"), feed("/one.xml"));
    const PodcastPtr renamed = subscription(QStringLiteral("Quiet (directory title)"), std::nullopt, feed("/two.xml"));
    GlobalStruct::bookmarkedPodcasts = {night, renamed};
    exported(screen);
    screen->dismiss(false);

    ConsoleCapture console;
    importPicked(screen, exportPath(), 3, console);
    // The feed of the first has its title and author: dropped. The second's channel has
    // another title than the directory gave: added.
    ASSERT_EQ(GlobalStruct::bookmarkedPodcasts.size(), 3);
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts[0], night);
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts[1], renamed);
    const PodcastPtr quiet = GlobalStruct::bookmarkedPodcasts[2];
    EXPECT_EQ(quiet->trackName, QStringLiteral("Quiet Hours"));
    EXPECT_EQ(quiet->feedUrl, feed("/two.xml"));
    EXPECT_EQ(quiet->artworkUrl600, QStringLiteral("https://example.org/quiet.jpg"));
    EXPECT_EQ(GlobalStruct::segmentIndex, 1) << "the list panel shows the Library";
    const auto saved = [] {
        const std::optional<QJsonValue> file = FileStorage::read(LibraryFiles::bookmarkedPodcastsName);
        return titles(Podcast::listFromJson(file.value_or(QJsonValue())).value_or(QList<PodcastPtr>()));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved().size() == 3; })); // written on a thread of its own
    EXPECT_EQ(saved(), texts({"Night Signals", "Quiet (directory title)", "Quiet Hours"}));
}

TEST_F(ImportExportTest, ImportReadsOnlyWebFeedsAndKeepsTheFirstOfRepeats)
{
    Screen screen;
    // The same title by another author is another podcast, and an empty author is another
    // author than none (the feed of /two.xml names none).
    const PodcastPtr namesake = subscription(QStringLiteral("Night Signals"), QStringLiteral("Another Host"), std::nullopt);
    const PodcastPtr emptyAuthor = subscription(QStringLiteral("Quiet Hours"), QString(), std::nullopt);
    GlobalStruct::bookmarkedPodcasts = {namesake, emptyAuthor};
    const QString path = m_temp.filePath(QStringLiteral("flat.opml"));
    QFile opml(path);
    ASSERT_TRUE(opml.open(QIODevice::WriteOnly));
    // The first two feeds are named twice: each second copy repeats a title and an author, present or absent.
    opml.write(QStringLiteral(R"(<opml version="1.0"><body>
        <outline type="rss" xmlUrl="%1"/><outline type="rss" xmlUrl="%2"/><outline type="rss" xmlUrl="%1"/>
        <outline type="rss" xmlUrl="%3"/><outline type="rss" xmlUrl="%4"/><outline type="rss" xmlUrl="file:///etc/hostname"/>
        <outline type="rss" xmlUrl=""/><outline type="rss" xmlUrl="%2"/></body></opml>)")
                   .arg(feed("/one.xml"), feed("/two.xml"), feed("/atom.xml"), feed("/missing.xml"))
                   .toUtf8());
    opml.close();

    ConsoleCapture console;
    importPicked(screen, path, 4, console);
    const QString failure = QStringLiteral("the feed %1 could not be read: not an RSS, Atom or JSON feed (root element <html>)")
                                .arg(feed("/missing.xml"));
    const auto failureSaid = [&] { return console.lines().contains(failure); };
    ASSERT_TRUE(QTest::qWaitFor(failureSaid, 5000));
    QStringList authored;
    for (const PodcastPtr& podcast : std::as_const(GlobalStruct::bookmarkedPodcasts)) {
        authored.append(podcast->trackName.value_or(QString()) + u'|' + podcast->artistName.value_or(QStringLiteral("(none)")));
    }
    // In the file's order, which the panel's order by title keeps for the two of one title.
    EXPECT_EQ(authored, texts({"Night Signals|Another Host", "Night Signals|Ada Radio", "Quiet Hours|", "Quiet Hours|(none)"}));
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts.first(), namesake);
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts[2], emptyAuthor);
    EXPECT_EQ(console.count(QStringLiteral("not a web address: file:///etc/hostname")), 1);
}

TEST_F(ImportExportTest, AnImportOfHundredsOfFeedsAddsEachOnceInTheFilesOrderInBatchesSavedAsTheyArrive)
{
    // The answer of show 299 keeps coming, a blank at a time, until this is set.
    const auto lastShowMayEnd = std::make_shared<std::atomic<bool>>(false);
    // The first answer comes after those behind it: it is held until show 100 is asked for.
    const auto firstShowMayAnswer = std::make_shared<HttpTestServer::Gate>();
    // Every show has the same title, so the panel's order by title (a stable one) leaves the
    // subscriptions in the order they were added; the hosts tell them apart.
    const auto show = [this, lastShowMayEnd, firstShowMayAnswer](int number) {
        const QByteArray head = R"(<rss xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"><channel>)";
        const QByteArray tail = "<title>Show</title><itunes:author>Host " + QByteArray::number(number) + "</itunes:author></channel></rss>";
        HttpTestServer::Response answer;
        answer.body = head + tail;
        answer.contentType = "application/rss+xml";
        if (number == 0) {
            answer.gate = firstShowMayAnswer;
        }
        if (number == 299) {
            answer.chunkDelayMs = 20;
            answer.stream = [head, tail, lastShowMayEnd, ended = std::make_shared<bool>(false)](qint64 sent) {
                if (sent == 0) {
                    return head;
                }
                if (!*lastShowMayEnd) {
                    return QByteArray(" ");
                }
                return std::exchange(*ended, true) ? QByteArray() : tail;
            };
        }
        m_server.route(QStringLiteral("/show/%1.xml").arg(number), answer);
        return feed(qPrintable(QStringLiteral("/show/%1.xml").arg(number)));
    };
    QString outlines;
    for (int number = 0; number < 300; ++number) {
        // Show 150 is not there; show 20 is named twice in a row, show 10 again at the end.
        const QString address = number == 150 ? feed("/show/missing.xml") : show(number);
        outlines += QStringLiteral("<outline type=\"rss\" xmlUrl=\"%1\"/>").arg(address).repeated(number == 20 ? 2 : 1);
    }
    outlines += QStringLiteral("<outline type=\"rss\" xmlUrl=\"%1\"/>").arg(feed("/show/10.xml"));
    const QString path = m_temp.filePath(QStringLiteral("library.opml"));
    QFile opml(path);
    ASSERT_TRUE(opml.open(QIODevice::WriteOnly));
    opml.write(QStringLiteral("<opml version=\"1.0\"><body>%1</body></opml>").arg(outlines).toUtf8());
    opml.close();

    Screen screen;
    // Show 7 is subscribed already, under the title and author its feed gives.
    GlobalStruct::bookmarkedPodcasts = {subscription(QStringLiteral("Show"), QStringLiteral("Host 7"), std::nullopt)};
    QStringList expected = {QStringLiteral("Show|Host 7")};
    for (int number = 0; number < 300; ++number) {
        if (number != 7 && number != 150) {
            expected.append(QStringLiteral("Show|Host %1").arg(number));
        }
    }
    const auto hosts = [](const QList<PodcastPtr>& podcasts) {
        QStringList list;
        for (const PodcastPtr& podcast : podcasts) {
            list.append(podcast->trackName.value_or(QString()) + u'|' + podcast->artistName.value_or(QString()));
        }
        return list;
    };
    const auto saved = [&] {
        return hosts(Podcast::listFromJson(FileStorage::read(LibraryFiles::bookmarkedPodcastsName).value_or(QJsonValue()))
                         .value_or(QList<PodcastPtr>()));
    };

    ConsoleCapture console;
    screen->documentPickerDidPickDocuments({QUrl::fromLocalFile(path)});
    const auto asked = [&](const QString& showPath) {
        const QList<HttpTestServer::Request> requests = m_server.requests();
        return std::any_of(requests.begin(), requests.end(), [&](const HttpTestServer::Request& r) { return r.path == showPath; });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked(QStringLiteral("/show/100.xml")); }, 30000));
    firstShowMayAnswer->open();
    // The shows before the last one are saved while it is still answering.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved().size() == expected.size() - 1; }, 30000)) << saved().size();
    EXPECT_EQ(saved().join(u',').toStdString(), expected.mid(0, expected.size() - 1).join(u',').toStdString());
    *lastShowMayEnd = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved().size() == expected.size(); }, 30000)) << saved().size();
    EXPECT_EQ(saved().join(u',').toStdString(), expected.join(u',').toStdString());
    EXPECT_EQ(hosts(GlobalStruct::bookmarkedPodcasts), saved());
    // The answers are added a batch at a time, each batch saved once: however busy the machine,
    // far fewer saves than feeds.
    EXPECT_LE(m_saves.load(), 30);
    EXPECT_EQ(console.lines().filter(QStringLiteral("could not be read")).join(u'|').toStdString(),
              QStringLiteral("the feed %1 could not be read: not an RSS, Atom or JSON feed (root element <html>)")
                  .arg(feed("/show/missing.xml"))
                  .toStdString());
}

TEST_F(ImportExportTest, OnlyRegularFilesUpToTheLimitAreReadAndAnythingElseSaysWhyOnce)
{
    Screen screen;
    GlobalStruct::bookmarkedPodcasts.clear();
    const QString fifo = m_temp.filePath(QStringLiteral("list.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Zero bytes, which are no XML, read up to the limit; one byte more is not read.
    const QString atLimit = m_temp.filePath(QStringLiteral("at-limit.opml"));
    const QString overLimit = m_temp.filePath(QStringLiteral("over-limit.opml"));
    for (const auto& [path, size] : {std::pair{atLimit, 16 << 20}, std::pair{overLimit, (16 << 20) + 1}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
    }
    const QString missing = m_temp.filePath(QStringLiteral("missing.opml"));
    const struct {
        QString path;
        QString line;
    } cases[] = {
        {missing, QStringLiteral("could not read %1: No such file or directory").arg(missing)},
        {QStringLiteral(VELLORAPH_FIXTURES_DIR "/opml-not-xml.opml"), QStringLiteral("The OPML file is no well-formed XML")},
        {fifo, QStringLiteral("could not read %1: not a regular file").arg(fifo)},
        {QStringLiteral("/dev/zero"), QStringLiteral("could not read /dev/zero: not a regular file")},
        {m_temp.path(), QStringLiteral("could not read %1: not a regular file").arg(m_temp.path())},
        {overLimit, QStringLiteral("could not read %1: larger than 16 MiB").arg(overLimit)},
        {atLimit, QStringLiteral("The OPML file is no well-formed XML")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ConsoleCapture console;
        screen->documentPickerDidPickDocuments({QUrl::fromLocalFile(c.path)});
        // Quitting waits for the thread pool: the reading must never hold it.
        const bool done = QThreadPool::globalInstance()->waitForDone(5000);
        if (const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK); writer >= 0) {
            ::close(writer); // a reading that waits on the FIFO ends, so that the tests can end
        }
        ASSERT_TRUE(done);
        ASSERT_EQ(console.lines().size(), 2) << console.lines().join(u'|').toStdString();
        EXPECT_EQ(console.lines()[0], QUrl::fromLocalFile(c.path).toString());
        EXPECT_TRUE(console.lines()[1].startsWith(c.line)) << console.lines()[1].toStdString();
        EXPECT_TRUE(GlobalStruct::bookmarkedPodcasts.isEmpty());
    }
}
