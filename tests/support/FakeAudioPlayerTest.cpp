// The fake player of the screen tests keeps the queue rules of the real one.
#include "support/FakeAudioPlayer.h"
#include "support/QueueRules.h"

#include <gtest/gtest.h>

TEST(FakeAudioPlayer, FollowsTheQueueRules)
{
    FakeAudioPlayer player;
    const QString path = QStringLiteral("/tmp/episode.wav"); // never opened by the fake
    QueueRules::check(player, [&] { return AudioFixtures::fileItem(path); }, path);
}
