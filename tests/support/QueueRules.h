#pragma once
// The queue rules of the audio player as one table, run against the real player (libmpv) and
// against the fake the screen tests use, so the two cannot drift apart.
#include "platform/media/AudioPlayer.h"
#include "support/AudioFixtures.h"

#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

namespace QueueRules {

// `playable` makes a new item the player accepts (a local file); `localPath` is that file.
inline void check(AudioPlayer& player, const std::function<AudioItemPtr()>& playable, const QString& localPath)
{
    {
        SCOPED_TRACE("load, add and stop");
        player.stop();
        EXPECT_EQ(player.itemCount(), 0);
        EXPECT_EQ(player.currentItem(), nullptr);
        const AudioItemPtr first = playable();
        ASSERT_TRUE(player.add(first, false)); // into an empty queue: loaded
        EXPECT_EQ(player.currentItem(), first);
        const AudioItemPtr second = playable();
        ASSERT_TRUE(player.add(second, false)); // appended behind it
        EXPECT_EQ(player.itemCount(), 2);
        EXPECT_EQ(player.currentItem(), first);
        const AudioItemPtr replacement = playable();
        ASSERT_TRUE(player.load(replacement, false)); // replaces the current entry only
        EXPECT_EQ(player.itemCount(), 2);
        EXPECT_EQ(player.currentIndex(), 0);
        EXPECT_EQ(player.currentItem(), replacement);
        player.stop();
        EXPECT_EQ(player.itemCount(), 0);
        EXPECT_EQ(player.currentIndex(), 0);
    }

    struct InsertCase {
        int queueSize;
        int currentIndex; // made by inserting before the first item
        int position;
        bool accepted;
        int indexAfter;
    };
    const InsertCase inserts[] = {
        {0, 0, 0, false, 0}, // an empty queue refuses every position
        {0, 0, -1, false, 0},
        {1, 0, 1, false, 0}, // the item count itself is refused
        {2, 0, -1, false, 0},
        {1, 0, 0, true, 1},  // before the current item: the index moves forward
        {3, 1, 1, true, 2},  // at the current index: it moves too
        {3, 1, 2, true, 1},  // after it: unchanged
    };
    for (const InsertCase& c : inserts) {
        SCOPED_TRACE(testing::Message() << "insert: size " << c.queueSize << " position " << c.position);
        player.stop();
        for (int i = 0; i < c.queueSize - c.currentIndex; ++i) {
            ASSERT_TRUE(player.add(playable(), false));
        }
        if (c.currentIndex > 0) {
            ASSERT_TRUE(player.insert(QList<AudioItemPtr>(c.currentIndex, playable()), 0));
        }
        ASSERT_EQ(player.currentIndex(), c.currentIndex);
        const AudioItemPtr current = player.currentItem();
        QString error;
        EXPECT_EQ(player.insert({playable()}, c.position, &error), c.accepted);
        EXPECT_EQ(player.itemCount(), c.queueSize + (c.accepted ? 1 : 0));
        EXPECT_EQ(player.currentIndex(), c.indexAfter);
        EXPECT_EQ(player.currentItem(), current);
        EXPECT_EQ(error.isEmpty(), c.accepted);
    }

    struct RemoveCase {
        int currentIndex; // in a queue of three, made by inserting before the first item
        int position;
        bool accepted;
        int indexAfter;
    };
    const RemoveCase removals[] = {
        {0, 0, false, 0}, // the current item stays
        {1, 1, false, 1},
        {0, 3, false, 0}, // outside the queue
        {0, -1, false, 0},
        {0, 2, true, 0},  // after the current item
        {1, 0, true, 0},  // before it: the index follows the item
    };
    for (const RemoveCase& c : removals) {
        SCOPED_TRACE(testing::Message() << "remove: current " << c.currentIndex << " position " << c.position);
        player.stop();
        for (int i = 0; i < 3 - c.currentIndex; ++i) {
            ASSERT_TRUE(player.add(playable(), false));
        }
        if (c.currentIndex > 0) {
            ASSERT_TRUE(player.insert({playable()}, 0));
        }
        const AudioItemPtr current = player.currentItem();
        const AudioItemPtr removed = player.item(c.position);
        EXPECT_EQ(player.remove(c.position), c.accepted);
        EXPECT_EQ(player.itemCount(), c.accepted ? 2 : 3);
        EXPECT_EQ(player.currentIndex(), c.indexAfter);
        EXPECT_EQ(player.currentItem(), current);
        for (int i = 0; i < player.itemCount() && c.accepted; ++i) {
            EXPECT_NE(player.item(i), removed);
        }
    }

    player.stop();
    ASSERT_TRUE(player.load(playable(), false));
    const AudioItemPtr current = player.currentItem();
    const AudioItemPtr refused[] = {
        AudioFixtures::item(QString()),
        AudioFixtures::item(QStringLiteral("ftp://example.com/a.mp3")),
        AudioFixtures::item(QStringLiteral("not an address")),
        AudioFixtures::item(QUrl::fromLocalFile(localPath).toString(), SourceType::Stream),
        AudioFixtures::item(QStringLiteral("http://example.com/a.mp3"), SourceType::File),
    };
    for (const AudioItemPtr& item : refused) {
        SCOPED_TRACE("refused: " + item->getSourceUrl().toStdString());
        QString error;
        EXPECT_FALSE(player.load(item, true, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(player.add(item));
        EXPECT_EQ(player.itemCount(), 1);
        EXPECT_EQ(player.currentItem(), current);
    }
}

} // namespace QueueRules
