// The icon screen: the thumbnail-to-icon table, the drawn thumbnails, the grid, and choosing
// icons (the primary icon for the first thumbnail; the screen stays open).
#include "Episodes/ScreenHost.h"
#include "Settings/GridScreens.h"
#include "Settings/IconViewController.h"
#include "platform/system/AlternateIcons.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Haptics.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// The remembered icon choice is removed before and after each test, and the primary and alternate
// icon files are declared, so every test starts from the primary icon.
class IconViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(AlternateIcons::choiceFile());
        AlternateIcons::declare(IconViewController::primaryIconFile, IconViewController::alternateIconFiles());
    }
    void TearDown() override { QFile::remove(AlternateIcons::choiceFile()); }

    // Reads the whole choice file; "(none)" marks a missing file, while an empty string means a
    // file that exists and is empty, as choosing the primary icon leaves it.
    static QString remembered()
    {
        QFile file(AlternateIcons::choiceFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(none)");
    }
};

} // namespace

TEST_F(IconViewControllerTest, EachPositionPairsAThumbnailWithTheIconOfTheSameNumber)
{
    const IconViewController screen;
    // There are 48 positions, each pairing a thumbnail name with an icon name.
    ASSERT_EQ(screen.appArrayIcons.size(), 48);
    ASSERT_EQ(screen.appArray.size(), 48);
    struct Case {
        int position;
        const char* thumbnail;
        const char* icon;
    };
    // Thumbnail order is not numeric (position 1 holds icon18, position 16 holds icon2), but at
    // each position the icon number equals the thumbnail number.
    const Case cases[] = {
        {0, "icon1", "AppIcon-1"},   {1, "icon18", "AppIcon-18"}, {11, "icon13", "AppIcon-13"},
        {16, "icon2", "AppIcon-2"},  {20, "icon12", "AppIcon-12"}, {21, "icon32", "AppIcon-32"},
        {29, "icon22", "AppIcon-22"}, {38, "icon29", "AppIcon-29"}, {47, "icon48", "AppIcon-48"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screen.appArrayIcons.at(c.position), QLatin1StringView(c.thumbnail)) << c.position;
        EXPECT_EQ(screen.appArray.at(c.position), QLatin1StringView(c.icon)) << c.position;
    }
    // Every number from 1 to 48 once, each thumbnail drawn, each icon but the first declared.
    const QSet<QString> distinct(screen.appArrayIcons.cbegin(), screen.appArrayIcons.cend());
    EXPECT_EQ(distinct.size(), 48);
    const QHash<QString, QString> declared = IconViewController::alternateIconFiles();
    EXPECT_EQ(declared.size(), 47);
    for (int position = 0; position < 48; ++position) {
        const QString thumbnail = screen.appArrayIcons.at(position);
        EXPECT_FALSE(Image::named(thumbnail).isNull()) << thumbnail.toStdString();
        // Position 0 maps to the primary icon, so it alone is left out of the 47 declared
        // alternates.
        EXPECT_EQ(declared.contains(screen.appArray.at(position)), position != 0) << position;
    }
    // A declared icon's file is the SVG resource with its thumbnail's number, e.g. AppIcon-18 uses
    // :/images/icon18.svg.
    EXPECT_EQ(declared.value(QStringLiteral("AppIcon-18")), QStringLiteral(":/images/icon18.svg"));
    EXPECT_TRUE(QFile::exists(IconViewController::primaryIconFile));
}

TEST_F(IconViewControllerTest, GridShowsTheThumbnailsInSixteenOrTenRows)
{
    struct Case {
        UserInterfaceIdiom idiom;
        int rows;
        int lastRow;
    };
    // At a width of 704, 48 items give 16 rows ending in 3 on a phone (15 rows of 3 plus 3) and 10
    // rows ending in 3 on a pad (9 rows of 5 plus 3).
    for (const Case& c : {Case{UserInterfaceIdiom::Phone, 16, 3}, Case{UserInterfaceIdiom::Pad, 10, 3}}) {
        IconViewController screen;
        GridScreens::Shown shown(screen, {704, 900}, c.idiom, false);
        const GridScreens::Rows rows = GridScreens::rows(*screen.collectionView);
        EXPECT_EQ(rows.counts.size(), c.rows);
        EXPECT_EQ(rows.counts.last(), c.lastRow);

        // Item 1 must show icon18 per the table above, filling a frame the size of the first item,
        // on a clear background.
        auto* cell = static_cast<ImageCell*>(screen.collectionView->cellForItem(1));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->image->image(), Image::named(QStringLiteral("icon18")));
        EXPECT_EQ(cell->image->contentMode(), ContentMode::AspectFill);
        EXPECT_EQ(cell->image->frame().size(), rows.firstSize);
        EXPECT_EQ(cell->backgroundColor(), Colors::clear());
    }
}

TEST_F(IconViewControllerTest, ChoosingThumbnailsSetsTheIconRemembersItAndStaysOpen)
{
    ScreenHost host;
    Haptics::Recorder haptics;
    auto* screen = new IconViewController;
    host.presentInNavigationController(screen);
    EXPECT_EQ(screen->title(), QStringLiteral("App Icon"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->collectionView->isVisible(); }));
    const auto click = [screen](int item) {
        const QRectF frame = screen->collectionView->frameForItem(item);
        QTest::mouseClick(screen->collectionView->viewport(), Qt::LeftButton, {}, frame.center().toPoint());
    };
    // The window icon's cache key before any choice is kept, so a change of icon can be detected.
    const qint64 primaryKey = QApplication::windowIcon().cacheKey();

    // Item 16 is AppIcon-2; it becomes the alternate icon, is written to the choice file, and
    // replaces the window icon.
    click(16);
    EXPECT_EQ(AlternateIcons::alternateIconName(), QStringLiteral("AppIcon-2"));
    EXPECT_EQ(remembered(), QStringLiteral("AppIcon-2"));
    EXPECT_NE(QApplication::windowIcon().cacheKey(), primaryKey);

    // Item 47 is selected by calling the delegate directly rather than by clicking.
    screen->didSelectItem(*screen->collectionView, {0, 47}); // below the sheet's fold
    EXPECT_EQ(AlternateIcons::alternateIconName(), QStringLiteral("AppIcon-48"));
    EXPECT_EQ(remembered(), QStringLiteral("AppIcon-48"));

    // Item 0 clears the alternate name and leaves an empty choice file.
    click(0); // the primary icon, not "AppIcon-1"
    EXPECT_EQ(AlternateIcons::alternateIconName(), std::nullopt);
    EXPECT_EQ(remembered(), QString());

    // One light impact per choice, three in all, and the screen stays presented.
    EXPECT_EQ(haptics.events(), QStringList(3, QStringLiteral("impact:light")));
    EXPECT_TRUE(host.isPresenting());
}
