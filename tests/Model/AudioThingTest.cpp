/*
 * Checks that AudioThing answers the player straight from its public fields. A stream item built
 * with no optional values reports a start time of zero and calls back with no artwork. Once the
 * fields are reassigned, each getter returns the new values.
 */
#include "Model/AudioThing.h"

#include <gtest/gtest.h>

TEST(AudioThing, AnswersThePlayerFromItsFields)
{
    AudioThing item(QStringLiteral("https://a/1.mp3"), std::nullopt, std::nullopt, std::nullopt, SourceType::Stream,
                    std::nullopt, std::nullopt);
    EXPECT_EQ(item.getInitialTime(), 0.0);
    bool called = false;
    item.getArtwork([&](std::optional<QImage> image) {
        called = true;
        EXPECT_FALSE(image);
    });
    EXPECT_TRUE(called); // at once, on this thread

    item.initialTime = 754.5;
    item.artwork = QImage(4, 4, QImage::Format_ARGB32);
    item.sourceType = SourceType::File;
    item.audioUrl = QStringLiteral("file:///tmp/x.mp3");
    EXPECT_EQ(item.getInitialTime(), 754.5);
    EXPECT_EQ(item.getSourceType(), SourceType::File);
    EXPECT_EQ(item.getSourceUrl(), QStringLiteral("file:///tmp/x.mp3"));
    EXPECT_FALSE(item.getArtist());
    // The callback receives the 4 by 4 image assigned above, so getArtwork reads the field when it
    // is called.
    item.getArtwork([](std::optional<QImage> image) { EXPECT_EQ(image->size(), QSize(4, 4)); });
}
