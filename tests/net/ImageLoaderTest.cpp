#include "platform/net/ImageLoader.h"
#include "platform/foundation/Clock.h"
#include "support/ConsoleCapture.h"
#include "support/HttpTestServer.h"
#include "support/LocalFileTrap.h"
#include "support/PngResponse.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

int requestsFor(const HttpTestServer& server, const QString& path)
{
    int count = 0;
    for (const HttpTestServer::Request& request : server.requests()) {
        count += request.path == path ? 1 : 0;
    }
    return count;
}

HttpTestServer::Response pictureResponse(const char* format)
{
    HttpTestServer::Response response;
    QBuffer buffer(&response.body);
    buffer.open(QIODevice::WriteOnly);
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    picture.save(&buffer, format);
    return response;
}

} // namespace

TEST(ImageLoader, CachesInMemoryAndOnDiskAndClearsBoth)
{
    HttpTestServer server;
    server.route(QStringLiteral("/art.png"), pngResponse(40, 30));
    const QUrl url = server.url(QStringLiteral("/art.png"));
    ImageLoader& loader = ImageLoader::shared();
    QObject view;
    QList<QSize> sizes;
    auto record = [&](const QImage& image) { sizes.append(image.size()); };

    loader.load(url, &view, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sizes.size() == 1; }, 5000));
    EXPECT_EQ(sizes[0], QSize(40, 30));
    EXPECT_EQ(QDir(loader.diskCacheDir()).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(loader.diskCacheDir().startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));

    loader.load(url, &view, record); // from memory, at once
    EXPECT_EQ(sizes.size(), 2);

    ASSERT_TRUE(loader.clearMemory());
    loader.load(url, &view, record); // from disk
    ASSERT_TRUE(QTest::qWaitFor([&] { return sizes.size() == 3; }, 5000));
    EXPECT_EQ(requestsFor(server, QStringLiteral("/art.png")), 1);

    ASSERT_TRUE(loader.clearMemory());
    ASSERT_TRUE(loader.clearDisk());
    EXPECT_FALSE(QDir(loader.diskCacheDir()).exists());
    loader.load(url, &view, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sizes.size() == 4; }, 5000));
    EXPECT_EQ(requestsFor(server, QStringLiteral("/art.png")), 2);
    EXPECT_EQ(sizes.last(), QSize(40, 30));
}

// Either clear wins over the loads under way: what a load started before it brings is handed to
// its receiver but kept in neither cache.
TEST(ImageLoader, AClearOfEitherCacheKeepsNothingALoadUnderWayBrings)
{
    HttpTestServer server;
    ImageLoader& loader = ImageLoader::shared();
    const struct {
        const char* path;
        bool (ImageLoader::*clear)();
    } clears[] = {
        {"/cleared-from-memory.png", &ImageLoader::clearMemory},
        {"/cleared-from-disk.png", &ImageLoader::clearDisk},
    };
    for (const auto& c : clears) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromLatin1(c.path);
        HttpTestServer::Response picture = pngResponse(40, 30);
        picture.gate = std::make_shared<HttpTestServer::Gate>(); // the answer comes after the clear
        server.route(path, picture);
        const QUrl url = server.url(path);
        QObject view;
        QList<QSize> sizes;
        auto record = [&](const QImage& image) { sizes.append(image.size()); };

        loader.load(url, &view, record);
        ASSERT_TRUE((loader.*c.clear)());
        const QStringList onDisk = QDir(loader.diskCacheDir()).entryList(QDir::Files);
        picture.gate->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sizes.size() == 1; }, 5000));
        EXPECT_EQ(sizes[0], QSize(40, 30));
        EXPECT_EQ(QDir(loader.diskCacheDir()).entryList(QDir::Files), onDisk);

        loader.load(url, &view, record); // not from memory: from the server again
        EXPECT_EQ(sizes.size(), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sizes.size() == 2; }, 5000));
        EXPECT_EQ(requestsFor(server, path), 2);
    }
}

TEST(ImageLoader, LateResultsNeverReachAReceiverThatMovedOn)
{
    HttpTestServer server;
    HttpTestServer::Response slow = pngResponse(10, 10);
    slow.gate = std::make_shared<HttpTestServer::Gate>();
    server.route(QStringLiteral("/slow.png"), slow);
    server.route(QStringLiteral("/fast.png"), pngResponse(20, 20));
    ImageLoader& loader = ImageLoader::shared();

    QObject view;
    QList<QSize> shown;
    loader.load(server.url(QStringLiteral("/slow.png")), &view, [&](const QImage& image) { shown.append(image.size()); });
    loader.load(server.url(QStringLiteral("/fast.png")), &view, [&](const QImage& image) { shown.append(image.size()); });

    QObject cancelled;
    bool cancelledCalled = false;
    loader.load(server.url(QStringLiteral("/slow.png")), &cancelled, [&](const QImage&) { cancelledCalled = true; });
    loader.cancel(&cancelled);

    auto gone = std::make_unique<QObject>();
    bool goneCalled = false;
    loader.load(server.url(QStringLiteral("/slow.png")), gone.get(), [&](const QImage&) { goneCalled = true; });
    gone.reset();

    // A third receiver asks for the slow image too; once it has it, the slow answer is in, and
    // every request for it has been answered in the same go.
    QObject witness;
    bool witnessed = false;
    loader.load(server.url(QStringLiteral("/slow.png")), &witness, [&](const QImage&) { witnessed = true; });
    // The slow answer comes once the view shows the fast picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 5000));
    slow.gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return witnessed; }, 5000));
    EXPECT_EQ(shown, QList<QSize>{QSize(20, 20)});
    EXPECT_FALSE(goneCalled);
    EXPECT_FALSE(cancelledCalled);
}

TEST(ImageLoader, FailedLoadsGiveANullImageAndAConsoleLine)
{
    HttpTestServer server;
    HttpTestServer::Response notImage;
    notImage.body = "<html>oops</html>";
    server.route(QStringLiteral("/page"), notImage);
    QObject view;
    ConsoleCapture console;
    for (const QUrl& url : {server.url(QStringLiteral("/page")), server.url(QStringLiteral("/missing.png")),
                            HttpTestServer::refusedUrl(QStringLiteral("/x.png"))}) {
        bool called = false;
        bool null = false;
        ImageLoader::shared().load(url, &view, [&](const QImage& image) {
            called = true;
            null = image.isNull();
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 5000)) << url.toString().toStdString();
        EXPECT_TRUE(null);
    }
    EXPECT_EQ(console.lines().size(), 3);
    EXPECT_TRUE(QDir(ImageLoader::shared().diskCacheDir()).entryList(QDir::Files).isEmpty());
}

// A record without an image address (an episode of a feed without any image) has no artwork;
// that is normal and prints nothing, and it replaces what the view waited for before.
TEST(ImageLoader, AnEmptyAddressIsNoArtworkAndSaysNothing)
{
    HttpTestServer server;
    server.route(QStringLiteral("/slow.png"), pngResponse(60, 60, 300));
    QObject view;
    ConsoleCapture console;
    QList<bool> delivered;
    ImageLoader::shared().load(server.url(QStringLiteral("/slow.png")), &view, [&](const QImage&) { delivered.append(false); });
    ImageLoader::shared().load(QUrl(), &view, [&](const QImage& image) { delivered.append(image.isNull()); });
    EXPECT_EQ(delivered, QList<bool>({true}));
    // Once a witness has the picture, the answer is in and every request for it was answered.
    QObject witness;
    bool witnessed = false;
    ImageLoader::shared().load(server.url(QStringLiteral("/slow.png")), &witness, [&](const QImage&) { witnessed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return witnessed; }, 5000));
    EXPECT_EQ(delivered, QList<bool>({true}));
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join(u'\n').toStdString();
}

TEST(ImageLoader, RequestsForAPictureOnItsWayShareOneLoad)
{
    HttpTestServer server;
    server.route(QStringLiteral("/shared.png"), pngResponse(600, 600, 200));
    const QUrl url = server.url(QStringLiteral("/shared.png"));
    QObject first;
    QObject second;
    QList<QSize> sizes;
    ImageLoader::shared().load(url, &first, [&](const QImage& image) { sizes.append(image.size()); }, QSize(50, 50));
    ImageLoader::shared().load(url, &second, [&](const QImage& image) { sizes.append(image.size()); }, QSize(50, 50));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sizes.size() == 2; }, 10000));
    EXPECT_EQ(sizes, QList<QSize>({QSize(50, 50), QSize(50, 50)}));
    EXPECT_EQ(requestsFor(server, QStringLiteral("/shared.png")), 1);
}

// Each load holds an answer and its decoded picture: a chart of many rows does not load all its
// pictures at once, whether they come from one host or from several.
TEST(ImageLoader, AtMostFourPicturesFromOneHostAndSixInAllLoadAtOnce)
{
    const struct {
        const char* name;
        QStringList hosts; // the loads take them in turn
        int atOnce;
    } cases[] = {
        {"one host", {QStringLiteral("127.0.0.1")}, 4},
        {"two hosts", {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each answer is held until the test lets it go; the server counts, as each request
        // arrives, the requests whose answer has not been let go.
        std::mutex mutex;
        QList<std::shared_ptr<HttpTestServer::Gate>> answers; // in the order the requests came
        int mostHeld = 0;
        HttpTestServer server;
        server.setHandler([&](const HttpTestServer::Request&) {
            std::lock_guard lock(mutex);
            HttpTestServer::Response picture = pngResponse(10, 10);
            picture.gate = answers.emplace_back(std::make_shared<HttpTestServer::Gate>());
            const auto held = std::count_if(answers.cbegin(), answers.cend(), [](const auto& gate) { return !gate->isOpen(); });
            mostHeld = std::max(mostHeld, int(held));
            return std::optional(picture);
        });
        QObject rows[8];
        int loaded = 0;
        for (int i = 0; i < 8; ++i) {
            QUrl url = server.url(QStringLiteral("/art%1.png").arg(i));
            url.setHost(c.hosts.at(i % c.hosts.size()));
            ImageLoader::shared().load(url, &rows[i], [&](const QImage& image) { loaded += image.isNull() ? 0 : 1; });
        }
        // The answers go one by one, each once the loads that the limit lets run have asked.
        for (int next = 0; next < 8; ++next) {
            ASSERT_TRUE(QTest::qWaitFor([&] {
                std::lock_guard lock(mutex);
                return answers.size() >= std::min(next + c.atOnce, 8);
            }, 10000));
            std::lock_guard lock(mutex);
            answers[next]->open();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded == 8; }, 10000));
        // A request over the limit leaves only when one of those before it has its answer.
        std::lock_guard lock(mutex);
        EXPECT_EQ(mostHeld, c.atOnce);
    }
}

// Artwork is read as a raster picture of the format its signature names, and as nothing else:
// an SVG would make Qt's SVG reader open and draw the local pictures it names.
TEST(ImageLoader, ArtworkIsReadOnlyAsAPngJpegGifWebpOrBmpPicture)
{
    LocalFileTrap trap;
    HttpTestServer server;
    HttpTestServer::Response gif; // 3 x 2 blue pixels (Qt reads GIF but does not write it)
    gif.body = QByteArray::fromHex("47494638396103000200f000000000ff00000021f90400000000002c0000000003000200000202845f003b");
    HttpTestServer::Response svg;
    svg.body = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="8" height="8">)"
                              R"(<image xlink:href="%1" width="8" height="8"/></svg>)")
                   .arg(trap.picturePath)
                   .toUtf8();
    svg.contentType = "image/png"; // what the server says counts for nothing
    const struct {
        QString path;
        HttpTestServer::Response response;
        QSize size; // of the picture; 0 x 0 for no artwork
    } cases[] = {
        {QStringLiteral("/art.png"), pictureResponse("PNG"), QSize(6, 4)},
        {QStringLiteral("/art.jpg"), pictureResponse("JPEG"), QSize(6, 4)},
        {QStringLiteral("/art.webp"), pictureResponse("WEBP"), QSize(6, 4)},
        {QStringLiteral("/art.bmp"), pictureResponse("BMP"), QSize(6, 4)},
        {QStringLiteral("/art.gif"), gif, QSize(3, 2)},
        {QStringLiteral("/art.svg"), svg, QSize(0, 0)},
    };
    ConsoleCapture console;
    for (const auto& c : cases) {
        server.route(c.path, c.response);
        QObject view;
        std::optional<QImage> received;
        ImageLoader::shared().load(server.url(c.path), &view, [&](const QImage& image) { received = image; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 5000)) << c.path.toStdString();
        EXPECT_EQ(received->size(), c.size) << c.path.toStdString();
    }
    EXPECT_EQ(console.lines().join(u'\n').toStdString(),
              QStringLiteral("Artwork could not be loaded from %1: not an image").arg(server.url(QStringLiteral("/art.svg")).toString()).toStdString());
    EXPECT_EQ(QDir(ImageLoader::shared().diskCacheDir()).entryList(QDir::Files).size(), 5);
    EXPECT_FALSE(trap.pictureOpened());
}

TEST(ImageLoader, APictureOfOneBitOrAPaletteAPixelKeepsItsColoursWhenDrawnSmaller)
{
    // Covers come in every PNG depth; one of a single colour is often written with one bit a pixel,
    // and one with a transparent margin too.
    const QRgb colour = qRgb(0x30, 0x60, 0xc0);
    const auto png = [&](QImage::Format format, bool clearLeftThird) {
        QImage picture(300, 300, format);
        if (format == QImage::Format_RGB32) {
            picture.fill(colour);
        } else {
            picture.setColorTable({colour, clearLeftThird ? qRgba(0, 0, 0, 0) : colour});
            picture.fill(0);
            for (int y = 0; clearLeftThird && y < picture.height(); ++y) {
                for (int x = 0; x < picture.width() / 3; ++x) {
                    picture.setPixel(x, y, 1);
                }
            }
        }
        HttpTestServer::Response response;
        QBuffer buffer(&response.body);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return response;
    };
    HttpTestServer server;
    const struct {
        QString path;
        QImage::Format format;
        bool clearLeftThird;
        const char* bottomLeft; // the colour drawn there, as #AARRGGBB
    } cases[] = {
        {QStringLiteral("/one-bit.png"), QImage::Format_Mono, false, "#ff3060c0"},
        {QStringLiteral("/one-bit-with-a-clear-margin.png"), QImage::Format_Mono, true, "#00000000"},
        {QStringLiteral("/palette.png"), QImage::Format_Indexed8, false, "#ff3060c0"},
        {QStringLiteral("/true-colour.png"), QImage::Format_RGB32, false, "#ff3060c0"},
    };
    for (const auto& c : cases) {
        server.route(c.path, png(c.format, c.clearLeftThird));
        // Asked for at a row's size, and whole for the turntable's label, which draws it smaller.
        for (const QSize asked : {QSize(50, 50), QSize()}) {
            SCOPED_TRACE(c.path.toStdString() + (asked.isValid() ? " at 50 x 50" : " whole"));
            QObject view;
            std::optional<QImage> received;
            ImageLoader::shared().load(server.url(c.path), &view, [&](const QImage& image) { received = image; }, asked);
            ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 5000));
            const QImage drawn = received->scaled(50, 50, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_EQ(drawn.pixelColor(25, 25).name().toStdString(), "#3060c0");
            EXPECT_EQ(drawn.pixelColor(0, 49).name(QColor::HexArgb).toStdString(), c.bottomLeft);
        }
    }
}

namespace {

// The media clock, standing still at `now` until a test moves it.
struct StillClock {
    double now = 0;
    StillClock() { Clock::setNowSource([this] { return now; }); }
    ~StillClock() { Clock::setNowSource({}); }
};

// Whether a request for `url` reached the server; an answer that does not comes at once (from
// memory: no disk read, no network).
bool askReachesServer(const HttpTestServer& server, const QUrl& url, QSize pixelSize = {})
{
    const qsizetype before = server.requests().size();
    QObject view;
    std::optional<QImage> answer;
    ImageLoader::shared().load(url, &view, [&](const QImage& image) { answer = image; }, pixelSize);
    if (!answer) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000)) << url.toString().toStdString();
    }
    return server.requests().size() > before;
}

} // namespace

// A picture that was moved or deleted fails for good, and every row that shows it asks again
// whenever the list reloads; a passing fault heals within seconds.
TEST(ImageLoader, AnAddressThatKeepsFailingIsAskedForAfterTwoSecondsThenTwiceAsLongEachTimeUpToAnHour)
{
    StillClock clock;
    HttpTestServer server; // 404 for every path
    const QUrl url = server.url(QStringLiteral("/moved.png"));
    ConsoleCapture console;
    QList<int> asked; // seconds at which a request reached the server
    const QList<int> expected = {0, 2, 6, 14, 30, 62, 126, 254, 510, 1022, 2046, 4094, 7694};
    for (int second = 0; second < 3 * 3600; ++second) {
        clock.now = second;
        if (askReachesServer(server, url)) {
            asked.append(second);
            ASSERT_EQ(asked, expected.mid(0, asked.size()));
        }
    }
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(console.lines().size(), 13) << "one line per request that reached the server";
}

TEST(ImageLoader, ASuccessOrAClearOfTheMemoryStartsTheBackOffOfAnAddressOver)
{
    StillClock clock;
    std::atomic<bool> up = false; // read by the server's thread
    HttpTestServer server;
    server.setHandler([&](const HttpTestServer::Request&) -> std::optional<HttpTestServer::Response> {
        if (up) {
            return pngResponse(10, 10);
        }
        HttpTestServer::Response unavailable;
        unavailable.status = 503;
        return unavailable;
    });
    const QUrl url = server.url(QStringLiteral("/cover.png"));
    ImageLoader& loader = ImageLoader::shared();
    // After the success the picture is in memory at its own size: the asks that must reach the
    // server after it are for another size, with the disk cache emptied.
    const QSize small(5, 5);
    enum class Before { Nothing, ServerUp, ServerDownAndDiskEmptied, MemoryCleared };
    const struct {
        double second;
        Before before;
        bool reachesServer;
    } steps[] = {
        {0, Before::Nothing, true},
        {2, Before::Nothing, true}, // now four seconds
        {5, Before::Nothing, false},
        {6, Before::ServerUp, true}, // the picture
        {6, Before::ServerDownAndDiskEmptied, true}, // two seconds again, not eight
        {7, Before::Nothing, false},
        {8, Before::Nothing, true}, // now four seconds
        {9, Before::MemoryCleared, true}, // two seconds again
        {10, Before::Nothing, false},
        {11, Before::Nothing, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.second << " s, step " << int(step.before));
        clock.now = step.second;
        switch (step.before) {
        case Before::Nothing:
            break;
        case Before::ServerUp:
            up = true;
            break;
        case Before::ServerDownAndDiskEmptied:
            up = false;
            ASSERT_TRUE(QDir(loader.diskCacheDir()).removeRecursively());
            break;
        case Before::MemoryCleared:
            ASSERT_TRUE(loader.clearMemory());
            break;
        }
        EXPECT_EQ(askReachesServer(server, url, up ? QSize() : small), step.reachesServer);
    }
}

// A row and the player's label ask for one cover at two sizes: the two loads that fail together
// are one failure of the address, and its first back-off is two seconds all the same.
TEST(ImageLoader, TwoSizesOfACoverThatFailTogetherStartTheBackOffAtTwoSeconds)
{
    StillClock clock;
    HttpTestServer server; // 404 for every path
    const QUrl url = server.url(QStringLiteral("/moved.png"));
    QObject row;
    QObject label;
    int answered = 0;
    ImageLoader::shared().load(url, &row, [&](const QImage&) { ++answered; }, QSize(50, 50));
    ImageLoader::shared().load(url, &label, [&](const QImage&) { ++answered; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 2; }, 5000));
    ASSERT_EQ(requestsFor(server, QStringLiteral("/moved.png")), 2);

    clock.now = 1.9;
    EXPECT_FALSE(askReachesServer(server, url));
    clock.now = 2;
    EXPECT_TRUE(askReachesServer(server, url));
}

// What a load under way brings after a clear of the memory counts for nothing: its failure
// leaves the address free to be asked for at once.
TEST(ImageLoader, AFailureThatArrivesAfterAClearOfTheMemoryIsNotRemembered)
{
    StillClock clock;
    HttpTestServer server;
    HttpTestServer::Response unavailable;
    unavailable.status = 503;
    unavailable.gate = std::make_shared<HttpTestServer::Gate>();
    server.route(QStringLiteral("/cover.png"), unavailable);
    const QUrl url = server.url(QStringLiteral("/cover.png"));
    QObject view;
    std::optional<QImage> answer;
    ImageLoader::shared().load(url, &view, [&](const QImage& image) { answer = image; });
    ASSERT_TRUE(ImageLoader::shared().clearMemory());
    unavailable.gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_TRUE(answer->isNull());

    EXPECT_TRUE(askReachesServer(server, url));
}

namespace {

// Waits until the loads asked for so far have looked in the disk cache and the GUI thread has
// handled what they found there: a load that found nothing has taken a slot or waits for one.
void finishDiskLookups()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
}

} // namespace

// A row that scrolled away while its cover waited for one of the host's slots no longer wants
// it: the cover is not asked for, and that is no failure of its address.
TEST(ImageLoader, ALoadDroppedWhileItWaitedForASlotIsNotAFailure)
{
    StillClock clock;
    HttpTestServer server;
    HttpTestServer::Response held = pngResponse(10, 10);
    held.gate = std::make_shared<HttpTestServer::Gate>();
    QObject rows[4];
    int loaded = 0;
    for (int i = 0; i < 4; ++i) {
        const QString path = QStringLiteral("/held%1.png").arg(i);
        server.route(path, held);
        ImageLoader::shared().load(server.url(path), &rows[i], [&](const QImage&) { ++loaded; });
    }
    finishDiskLookups(); // the four loads hold the host's slots until the gate opens
    server.route(QStringLiteral("/cover.png"), pngResponse(20, 20));
    const QUrl cover = server.url(QStringLiteral("/cover.png"));
    QObject scrolledAway;
    bool delivered = false;
    ImageLoader::shared().load(cover, &scrolledAway, [&](const QImage&) { delivered = true; });
    finishDiskLookups();

    ImageLoader::shared().cancel(&scrolledAway);
    held.gate->open();
    // The first slot to come free went to the cover's load, which saw it was no longer wanted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded == 4; }, 5000));
    EXPECT_FALSE(delivered);
    EXPECT_EQ(requestsFor(server, QStringLiteral("/cover.png")), 0);

    QObject row;
    std::optional<QImage> picture;
    ImageLoader::shared().load(cover, &row, [&](const QImage& image) { picture = image; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture.has_value(); }, 5000));
    EXPECT_EQ(picture->size(), QSize(20, 20));
}
