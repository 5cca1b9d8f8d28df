// The podcast page's two cells: the header's texts and Subscribe button, and the episode row's
// cleaned description and status image.
#include "Cells/DiscCell.h"
#include "Cells/EpisodeTableViewCell.h"
#include "Model/GlobalStruct.h"
#include "Services/DownloadPaths.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "support/MainScreen.h"

#include <QFile>
#include <QGlyphRun>
#include <QLocale>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

PodcastPtr ratedPodcast(std::optional<QString> title, std::optional<QString> rating)
{
    return std::make_shared<Podcast>(std::move(title), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, std::move(rating));
}

EpisodePtr describedEpisode(const QString& description, std::optional<double> duration = std::nullopt)
{
    const QDateTime published(QDate(2024, 2, 29), QTime(12, 0), Qt::UTC);
    return std::make_shared<Episode>(QStringLiteral("Leap Day"), Episode::referenceSeconds(published), description,
                                     QString(), std::nullopt, QStringLiteral("https://cdn.test/leap.mp3"), duration);
}

} // namespace

TEST(DiscCell, TheExplicitMarkerIsDrawnAsAGlyphOfAFontThatHasIt)
{
    // One cell is filled here with an explicitly rated podcast, so its title starts with the
    // marker character followed by a space.
    DiscCell cell;
    cell.configure(*ratedPodcast(QStringLiteral("Night Talk"), QStringLiteral("Explicit")), false);
    // Laying out the label's own text in the label's own font makes Qt pick a fallback font per
    // character, and the glyph runs then show which font actually drew the first position.
    QTextLayout layout(cell.titleLabel->text(), cell.titleLabel->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool markerDrawn = false;
    for (const QGlyphRun& run : layout.glyphRuns(0, 1)) {
        for (const quint32 glyph : run.glyphIndexes()) {
            // Glyph index 0 is a font's missing-glyph box, so a hit needs both a real glyph and a
            // raw font that maps the marker's code point.
            markerDrawn = markerDrawn || (glyph != 0 && run.rawFont().supportsCharacter(0x1F174));
        }
    }
    EXPECT_TRUE(markerDrawn) << "not the empty box of a missing glyph";
}

TEST(DiscCell, OnlyExplicitAndYesMarkTheTitle)
{
    const QString marker = DiscCell::explicitMarker();
    EXPECT_EQ(marker.size(), 2); // one character outside the basic plane
    EXPECT_EQ(marker.toUcs4(), QList<uint>{0x1F174});
    // Rating matching is case-sensitive: only the exact strings "Explicit" and "yes" add the
    // marker, so "explicit" and "Yes" leave the title bare.
    const struct {
        std::optional<QString> title;
        std::optional<QString> rating;
        QString shown;
    } cases[] = {
        {QStringLiteral("Night Talk"), QStringLiteral("Explicit"), marker + QStringLiteral(" Night Talk")},
        {QStringLiteral("Night Talk"), QStringLiteral("yes"), marker + QStringLiteral(" Night Talk")},
        {QStringLiteral("Night Talk"), QStringLiteral("explicit"), QStringLiteral("Night Talk")},
        {QStringLiteral("Night Talk"), QStringLiteral("Yes"), QStringLiteral("Night Talk")},
        {QStringLiteral("Night Talk"), QStringLiteral("Clean"), QStringLiteral("Night Talk")},
        {QStringLiteral("Night Talk"), std::nullopt, QStringLiteral("Night Talk")},
        {std::nullopt, QStringLiteral("Explicit"), marker + u' '},
        {std::nullopt, std::nullopt, QString()},
    };
    // A single cell is reused across all cases, so each configure must replace the previous title
    // rather than keep a stale marker.
    DiscCell cell;
    for (const auto& c : cases) {
        cell.configure(*ratedPodcast(c.title, c.rating), false);
        EXPECT_EQ(cell.titleLabel->text(), c.shown) << c.rating.value_or(QStringLiteral("<none>")).toStdString();
    }
    // No count and no genre: "0 episodes" and an empty genre button that keeps its border.
    EXPECT_EQ(cell.episodes->text(), QStringLiteral("0 episodes"));
    EXPECT_EQ(cell.genre->title(), QString());
    EXPECT_DOUBLE_EQ(cell.genre->borderWidth(), 1.8);
    EXPECT_EQ(cell.descriptionLabel->text(), QString());
}

TEST(DiscCell, SubscribeButtonTakesTheLookOfTheLastFilling)
{
    DiscCell cell;
    const PodcastPtr shown = ratedPodcast(QStringLiteral("Night Talk"), std::nullopt);
    // Filling first as subscribed and then as not subscribed checks that the second call undoes
    // every property the first one set.
    cell.configure(*shown, true);
    cell.configure(*shown, false);
    EXPECT_EQ(cell.subscribe->title(), QStringLiteral(" Subscribe"));
    EXPECT_EQ(cell.subscribe->image().symbolName(), QStringLiteral("plus"));
    // The unsubscribed look is an outline: a 1.6 border on a clear background, versus the
    // subscribed look of a base-tint fill with no border.
    EXPECT_DOUBLE_EQ(cell.subscribe->borderWidth(), 1.6);
    EXPECT_EQ(cell.subscribe->backgroundColor(), Colors::clear());

    cell.configure(*shown, true);
    EXPECT_EQ(cell.subscribe->title(), QStringLiteral(" Subscribed"));
    EXPECT_EQ(cell.subscribe->image().symbolName(), QStringLiteral("checkmark"));
    EXPECT_DOUBLE_EQ(cell.subscribe->borderWidth(), 0);
    EXPECT_EQ(cell.subscribe->backgroundColor(), GlobalStruct::baseTint);
}

TEST(EpisodeTableViewCell, DescriptionLosesItsTagsThenItsOuterSpaceThenFiveEntities)
{
    const struct {
        const char* description;
        const char* shown;
    } cases[] = {
        {"<p><b></b></p>", ""},
        {"<p>Wait&#8230; what&#8217;s next</p>", "Wait... what's next"},
        {"Fish &amp; chips &lt;3 &gt;", "Fish &amp; chips <3 >"},
        {"&nbsp;Starts with a space ", " Starts with a space"},
        {"&lt;b&gt;kept&lt;/b&gt;", "<b>kept</b>"},
        {"  \n<br/>Two\nlines\n ", "Two\nlines"},
    };
    EpisodeTableViewCell cell;
    for (const auto& c : cases) {
        cell.configure(*describedEpisode(QString::fromUtf8(c.description)));
        // The cleaned description is shown in artistNameLabel.
        EXPECT_EQ(cell.artistNameLabel->text(), QString::fromUtf8(c.shown)) << c.description;
    }
}

TEST(EpisodeTableViewCell, DateRuntimeAndTheDetailsWordInEveryFilling)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EpisodeTableViewCell cell;
    cell.configure(*describedEpisode(QString(), 3725.0));
    // 3725 s is 1 h, 2 min and 5 s, and each part is zero-padded to two digits.
    EXPECT_EQ(cell.runtime->text(), QStringLiteral("01h 02m 05s"));
    // The expected date goes through toLocalTime, because noon UTC on 29 February can fall on
    // another day in the machine's zone.
    EXPECT_EQ(cell.date->text(), QLocale().toString(QDateTime(QDate(2024, 2, 29), QTime(12, 0), Qt::UTC).toLocalTime(),
                                                    QStringLiteral("dd-MMM-yyyy")));
    cell.configure(*describedEpisode(QString()));
    // Refilling without a duration must clear the runtime that the previous filling set.
    EXPECT_EQ(cell.runtime->text(), QString());
    EXPECT_EQ(cell.details->title(), QStringLiteral("Details"));
    QLocale::setDefault(QLocale::system());
}

TEST(EpisodeTableViewCell, PlayedMarkComesBeforeTheDownloadArrow)
{
    // markedEpisodes is shared global state keyed by stream URL, so leftovers from other tests
    // must be cleared first.
    GlobalStruct::markedEpisodes.clear();
    const EpisodePtr episode = describedEpisode(QString());
    const QString copy = MainScreen::createDownload(*DownloadPaths::relativePath(episode->title));
    EpisodeTableViewCell cell;

    GlobalStruct::markedEpisodes = {episode->streamUrl};
    cell.configure(*episode);
    // Even though a download exists, the played mark wins and is drawn in the base tint.
    EXPECT_EQ(cell.tick->image().symbolName(), QStringLiteral("checkmark"));
    EXPECT_EQ(cell.tick->image().fixedColor(), GlobalStruct::baseTint);

    GlobalStruct::markedEpisodes.clear();
    cell.configure(*episode);
    EXPECT_EQ(cell.tick->image().symbolName(), QStringLiteral("arrow.down"));

    QFile::remove(copy);
    cell.configure(*episode); // the same (reused) cell shows nothing now
    EXPECT_TRUE(cell.tick->image().isNull());
    // With no image, the tick also stops taking mouse events.
    EXPECT_TRUE(cell.tick->testAttribute(Qt::WA_TransparentForMouseEvents));
}
