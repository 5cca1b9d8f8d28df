/*
 * Checks the UI platform layer: system symbols looked up by name and rendered into QImages in a
 * colour, light and dark colours and named colours, font text styles, and a bundled drawing
 * rendered at requested sizes. Symbol tests measure drawing with the coverage helper, which counts
 * pixels with any alpha. The colour test sets a dark appearance override and resets it to nullopt
 * before returning, so later tests resolve colours in the default appearance.
 */
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

namespace {

// Share of pixels with any coverage.
double coverage(const QImage& image)
{
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any alpha above zero counts, so a faint antialiased edge pixel counts the same as an
            // opaque one.
            covered += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return double(covered) / double(image.width() * image.height());
}

} // namespace

TEST(SymbolsTest, EverySymbolTheScreensNameIsDrawn)
{
    // Every name in this list must resolve to a symbol that draws something; a name that returns a
    // null image fails the assertion and reports itself.
    const char* names[] = {
        "play.fill", "pause.fill", "play", "gobackward", "gobackward.15", "gobackward.30", "gobackward.45", "gobackward.60",
        "goforward.15", "goforward.30", "goforward.45", "goforward.60", "magnifyingglass", "chevron.up",
        "moon.stars", "star", "star.fill", "moon", "moon.fill", "cube.box", "dial.fill", "xmark", "xmark.circle",
        "ellipsis", "bookmark", "bookmark.fill", "arrow.swap", "music.note.list", "list.bullet", "arrow.down",
        "arrow.down.circle", "checkmark", "checkmark.circle", "plus", "square.stack", "square.stack.3d.up",
        "square.and.arrow.up", "text.insert", "text.append", "text.badge.star", "speaker.zzz", "moon.zzz",
        "paintbrush", "doc", "arrow.down.doc", "arrow.up.doc", "square", "hand.draw", "globe",
        "arrow.down.to.line.alt", "mic"};
    for (const char* name : names) {
        // All symbols are requested at 22 points, semibold, so the coverage threshold below is
        // judged at one size.
        const Image image = Image::systemSymbol(QString::fromLatin1(name), {22, SymbolWeight::Semibold});
        ASSERT_FALSE(image.isNull()) << name;
        const QImage pixels = image.render(Colors::label());
        // More than 1 in 100 pixels must be covered, so an image that renders fully transparent
        // fails.
        EXPECT_GT(coverage(pixels), 0.01) << name;
    }
}

TEST(SymbolsTest, UnknownNameGivesNoImage)
{
    EXPECT_TRUE(Image::systemSymbol(QStringLiteral("not.a.symbol")).isNull());
    EXPECT_TRUE(Image::systemSymbol(QString()).isNull());
    // A name shaped like a relative path must also give a null image, so lookup may not treat the
    // name as a file path.
    EXPECT_TRUE(Image::systemSymbol(QStringLiteral("../symbols/xmark")).isNull());
}

TEST(SymbolsTest, PointSizeWeightAndColour)
{
    const Image small = Image::systemSymbol(QStringLiteral("xmark"), {16, SymbolWeight::Regular});
    const Image large = Image::systemSymbol(QStringLiteral("xmark"), {34, SymbolWeight::Regular});
    // A larger point size must give a wider image for the same symbol and weight.
    EXPECT_LT(small.size().width(), large.size().width());

    const Image light = Image::systemSymbol(QStringLiteral("xmark"), {22, SymbolWeight::UltraLight});
    const Image heavy = Image::systemSymbol(QStringLiteral("xmark"), {22, SymbolWeight::Heavy});
    // At one size, the heavy stroke must cover more pixels than the ultra light one.
    EXPECT_LT(coverage(light.render(Colors::label())), coverage(heavy.render(Colors::label())));

    // A template takes the tint it is drawn with; a tinted image keeps its colour.
    const QColor orange(255, 149, 0);
    // The centre pixel lies on the crossing of the xmark strokes, so it shows the tint used to
    // draw the template.
    const QImage templ = heavy.render(Color::fixed(orange));
    // The tint applied here is fixed into the image: the half-transparent label colour wins over
    // the orange render colour. Label resolves to black in the light appearance, which is why red
    // stays under 10 and alpha near 0.5.
    const QImage fixed = heavy.tinted(Colors::label().withAlphaComponent(0.5)).render(Color::fixed(orange));
    const QPoint centre(templ.width() / 2, templ.height() / 2);
    EXPECT_EQ(templ.pixelColor(centre).red(), 255);
    EXPECT_EQ(templ.pixelColor(centre).green(), 149);
    EXPECT_NEAR(fixed.pixelColor(centre).alphaF(), 0.5, 0.02);
    EXPECT_LT(fixed.pixelColor(centre).red(), 10);
}

TEST(ColorsTest, LightAndDarkVariantsAndNamedColours)
{
    // resolved(false) gives the light variant and resolved(true) the dark one; label is black in
    // light and white in dark.
    EXPECT_EQ(Colors::label().resolved(false), QColor(0, 0, 0));
    EXPECT_EQ(Colors::label().resolved(true), QColor(255, 255, 255));
    EXPECT_NE(Colors::systemBackground().resolved(false), Colors::systemBackground().resolved(true));
    for (const char* name : {"background", "grayInDark", "grayInDark2"}) {
        ASSERT_TRUE(Colors::named(QString::fromLatin1(name)).has_value()) << name;
    }
    // "disk" names a bundled image, not a colour, so the colour lookup gives no value.
    EXPECT_FALSE(Colors::named(QStringLiteral("disk")).has_value());
    const QList<Color> tints = Colors::systemTints();
    // Exactly ten tints, with indigo first.
    ASSERT_EQ(tints.size(), 10);
    EXPECT_EQ(tints.first(), Color::systemIndigo());

    // With the override set, resolved() without an argument follows it and gives the dark white.
    Color::setDarkAppearanceOverride(true);
    EXPECT_EQ(Colors::label().resolved(), QColor(255, 255, 255));
    // Resetting to nullopt removes the override so other tests see the default appearance.
    Color::setDarkAppearanceOverride(std::nullopt);
}

TEST(FontsTest, TextStylesAndWeights)
{
    EXPECT_EQ(Fonts::pointSize(Fonts::preferred(TextStyle::Title3)), 20);
    EXPECT_EQ(Fonts::pointSize(Fonts::preferred(TextStyle::Body)), 17);
    // The headline style is expected to use QFont::DemiBold.
    EXPECT_EQ(Fonts::preferred(TextStyle::Headline).weight(), QFont::DemiBold);
    const QFont font = Fonts::system(22, FontWeight::Semibold);
    EXPECT_EQ(Fonts::pointSize(font), 22);
    // FontWeight::Semibold maps to QFont::DemiBold, as it does for the headline style.
    EXPECT_EQ(font.weight(), QFont::DemiBold);
}

TEST(SymbolsTest, BundledDrawingIsMadeAtTheSizeItIsShownAt)
{
    const Image disk = Image::named(QStringLiteral("disk"));
    ASSERT_FALSE(disk.isNull());
    // The drawing's own size is 600 by 600 points, whatever size it is later drawn at.
    EXPECT_EQ(disk.size(), QSizeF(600, 600));
    // A second lookup of the same name must compare equal to the first.
    EXPECT_EQ(disk, Image::named(QStringLiteral("disk"))); // loaded once, shared

    // pixels() renders at the requested size, here a quarter of the drawing's size.
    const QImage small = disk.pixels(QSize(150, 150));
    EXPECT_EQ(small.size(), QSize(150, 150));
    EXPECT_EQ(qAlpha(small.pixel(75, 75)), 255); // the record is opaque inside
    // The corner at (2, 2) is transparent because the shape is round, while the centre is fully
    // opaque.
    EXPECT_EQ(qAlpha(small.pixel(2, 2)), 0);     // and round
    const QImage bitmap = disk.bitmap();
    // bitmap() is twice the drawing's size, 1200 by 1200, with a device pixel ratio of 2.0, so it
    // shows at 600 by 600 points.
    EXPECT_EQ(bitmap.size(), QSize(1200, 1200));
    EXPECT_EQ(bitmap.devicePixelRatio(), 2.0);

    // In a fixed colour the drawing keeps its shape.
    const QImage red = disk.tinted(Color::fixed(Qt::red)).pixels(QSize(150, 150));
    // With a fixed red tint the opaque centre is pure red and the corner stays transparent, so
    // tinting keeps the shape.
    EXPECT_EQ(red.pixelColor(75, 75).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(qAlpha(red.pixel(2, 2)), 0);

    EXPECT_TRUE(Image::named(QStringLiteral("no-such-picture")).isNull());
}
