/*
 * Pins the starting values of GlobalStruct's static settings and the sizes and end entries of its
 * constant tables, so changing any default or the order of a table shows up here. regionCode
 * derives a country code from a locale.
 */
#include "Model/GlobalStruct.h"

#include <gtest/gtest.h>

TEST(GlobalStruct, StartsWithTheDocumentedDefaults)
{
    EXPECT_EQ(GlobalStruct::playbackSpeed, 1.0f);
    EXPECT_EQ(GlobalStruct::backwardsSeconds, 15);
    EXPECT_EQ(GlobalStruct::forwardsSeconds, 15);
    EXPECT_TRUE(GlobalStruct::scratchTurntableEnabled && GlobalStruct::swipeUpEnabled && GlobalStruct::longPressEnabled);
    EXPECT_TRUE(GlobalStruct::currentOrderNormal && GlobalStruct::currentOrderNormal2);
    EXPECT_EQ(GlobalStruct::pullDownGesture, 0);
    EXPECT_FALSE(GlobalStruct::skipSilence || GlobalStruct::autoDownloads);
    EXPECT_TRUE(GlobalStruct::baseTint == Color::systemIndigo());
    // The default country code comes from the system locale, so the expectation calls the same
    // function instead of naming a country.
    EXPECT_EQ(GlobalStruct::countryCode, GlobalStruct::regionCode(QLocale::system()));
    EXPECT_EQ(GlobalStruct::currentEpisodeTime, 0.0f);
    EXPECT_TRUE(GlobalStruct::bookmarkedPodcasts.isEmpty() && GlobalStruct::queuedEpisodes.isEmpty()
                && GlobalStruct::markedEpisodes.isEmpty() && GlobalStruct::currentEpisode.isEmpty());
    EXPECT_EQ(GlobalStruct::categoryTitle, QStringLiteral("Arts"));
    EXPECT_EQ(GlobalStruct::categoryId, QStringLiteral("26"));
    // The default categoryId is not among the table's ids, so looking it up in categoryIds finds
    // nothing.
    EXPECT_FALSE(GlobalStruct::categoryIds.contains(GlobalStruct::categoryId));
    EXPECT_TRUE(GlobalStruct::armNeedsSetup && GlobalStruct::episodesAppearAnimationPending);
    EXPECT_FALSE(GlobalStruct::chevronHapticPending || GlobalStruct::isPlaying || GlobalStruct::sleepTimerActive);
}

TEST(GlobalStruct, RegionCodeIsEmptyForALocaleWithoutRegion)
{
    // The C locale has no territory, so its region code is empty text. A locale with a territory
    // gives that territory's code.
    EXPECT_EQ(GlobalStruct::regionCode(QLocale::c()), QString());
    EXPECT_EQ(GlobalStruct::regionCode(QLocale(QStringLiteral("de_AT"))), QStringLiteral("AT"));
}

TEST(GlobalStruct, ConstantTablesHaveTheirSizesAndEnds)
{
    // ASSERT is used instead of EXPECT because the index checks below would read out of range on a
    // shorter table.
    ASSERT_EQ(GlobalStruct::categoryTitles.size(), 67);
    ASSERT_EQ(GlobalStruct::categoryIds.size(), 67);
    EXPECT_EQ(GlobalStruct::categoryTitles.first(), QStringLiteral("Arts"));
    EXPECT_EQ(GlobalStruct::categoryIds.first(), QStringLiteral("1301"));
    EXPECT_EQ(GlobalStruct::categoryTitles.at(26), QStringLiteral("Government & Organisations"));
    EXPECT_EQ(GlobalStruct::categoryIds.at(26), QStringLiteral("1325"));
    EXPECT_EQ(GlobalStruct::categoryTitles.last(), QStringLiteral("TV & Film"));
    EXPECT_EQ(GlobalStruct::categoryIds.last(), QStringLiteral("1309"));
    // The set still holds 67 entries, so no id repeats and each id picks out exactly one title.
    EXPECT_EQ(QSet<QString>(GlobalStruct::categoryIds.begin(), GlobalStruct::categoryIds.end()).size(), 67);

    ASSERT_EQ(GlobalStruct::tintPalette.size(), 24);
    EXPECT_TRUE(GlobalStruct::tintPalette.first() == Color::systemIndigo());
    EXPECT_EQ(GlobalStruct::tintPalette.at(9).systemName(), QStringLiteral("systemGray"));
    // Entry 10 is a fixed colour rather than a named system one, so it is checked through its
    // resolved value. Its red channel is compared as the float 230/255.
    EXPECT_FALSE(GlobalStruct::tintPalette.at(10).isSystem());
    EXPECT_EQ(GlobalStruct::tintPalette.at(10).resolved().redF(), float(230 / 255.0));
    EXPECT_EQ(GlobalStruct::tintPalette.last().resolved(), QColor(228, 66, 90));
}
