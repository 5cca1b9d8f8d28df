// The list rows: what the subtitle shows, and how artwork arrives in a reused row.
#include "Cells/ShowCell.h"
#include "platform/net/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "support/PngResponse.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

EpisodePtr episodeWith(const QString& description, const QString& author = QStringLiteral("The Host"))
{
    const double march5th2021Noon = 636638400.0; // seconds since 2001-01-01 UTC
    return std::make_shared<Episode>(QStringLiteral("Title"), march5th2021Noon, description, author, std::nullopt,
                                     QStringLiteral("http://h/e.mp3"), std::nullopt);
}

PodcastPtr podcastWith(const std::optional<QString>& artwork, const std::optional<QString>& artist = QStringLiteral("Ada"))
{
    return std::make_shared<Podcast>(QStringLiteral("Show"), artist, artwork, 1, std::nullopt, std::nullopt, std::nullopt);
}

} // namespace

TEST(ShowCellTest, EpisodeSubtitleIsTheDateTheAuthorOrTheDescriptionAsPlainText)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    qputenv("TZ", "UTC");
    struct Case {
        const char* description;
        std::optional<bool> showDate;
        const char* subtitle;
    };
    const Case cases[] = {
        {"<p>Anything</p>", true, "05-Mar-2021"},
        {"", std::nullopt, "The Host"},
        {"", false, "The Host"},
        {"<p><img src=\"x\"/></p>", false, ""},
        {"  <p>Tom&#8217;s &lt;b&gt;bold&lt;/b&gt; idea&#8230;&nbsp;</p>\n", false, "Tom's <b>bold</b> idea... "},
        {"Fish &amp; chips", false, "Fish &amp; chips"}, // no other entity is decoded
    };
    ShowCell cell;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        cell.configure(*episodeWith(QString::fromUtf8(c.description)), c.showDate);
        EXPECT_EQ(cell.titleLabel->text(), QStringLiteral("Title"));
        EXPECT_EQ(cell.descriptionLabel->text(), QString::fromUtf8(c.subtitle));
    }
    cell.configure(*podcastWith(std::nullopt, std::nullopt));
    EXPECT_EQ(cell.descriptionLabel->text(), QString());
    QLocale::setDefault(previous);
}

TEST(ShowCellTest, RowIsAsHighAsItsLabels)
{
    ShowCell cell;
    cell.configure(*podcastWith(std::nullopt, QString()));
    const double oneLine = cell.titleLabel->heightForWidthF(300);
    EXPECT_EQ(cell.heightForWidthF(400), 10 + oneLine + 5 + 0 + 10);
    cell.resize(400, int(cell.heightForWidthF(400)));
    cell.layoutIfNeeded(); // a hidden widget gets its resize event only when shown
    EXPECT_EQ(cell.titleLabel->frame(), QRectF(80, 10, 300, oneLine));
    EXPECT_EQ(cell.podcastImageView->frame(), QRectF(20, 10, 50, 50));
}

TEST(ShowCellTest, ArtworkArrivesScaledAndNeverLandsOnARowThatMovedOn)
{
    HttpTestServer server;
    server.route(QStringLiteral("/art.png"), pngResponse(600, 600));
    // Held until the row has moved on, so that the picture comes after it every time.
    HttpTestServer::Response slow = pngResponse(600, 600);
    slow.gate = std::make_shared<HttpTestServer::Gate>();
    server.route(QStringLiteral("/slow.png"), slow);
    ShowCell cell;
    ImageView* shown = cell.podcastImageView;

    cell.configure(*podcastWith(server.url(QStringLiteral("/art.png")).toString()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->image().isNull(); }, 10000));
    const double ratio = shown->devicePixelRatioF();
    EXPECT_EQ(shown->image().bitmap().size(), (QSizeF(50, 50) * ratio).toSize());
    EXPECT_EQ(shown->image().size(), QSizeF(50, 50));

    // Reused for a podcast without artwork: the old picture goes at once.
    cell.configure(*podcastWith(std::nullopt));
    EXPECT_TRUE(shown->image().isNull());
    cell.configure(*podcastWith(QStringLiteral("not a valid address")));
    EXPECT_TRUE(shown->image().isNull());

    // A picture still on its way for the previous row is dropped when it comes.
    const QUrl slowUrl = server.url(QStringLiteral("/slow.png"));
    cell.configure(*podcastWith(slowUrl.toString()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 2; }, 10000));
    cell.configure(*podcastWith(std::nullopt));
    slow.gate->open();
    const QString cached = ImageLoader::shared().diskCacheDir() + u'/' +
        QString::fromLatin1(QCryptographicHash::hash(slowUrl.toEncoded(), QCryptographicHash::Sha1).toHex());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(cached); }, 10000));
    // The loader keeps the picture in memory in the same step that hands it over.
    QObject probe;
    const auto inMemory = [&] {
        auto ran = std::make_shared<bool>(false);
        ImageLoader::shared().load(slowUrl, &probe, [ran](const QImage&) { *ran = true; }, (QSizeF(50, 50) * ratio).toSize());
        return *ran;
    };
    ASSERT_TRUE(QTest::qWaitFor(inMemory, 10000));
    EXPECT_TRUE(shown->image().isNull());
}
