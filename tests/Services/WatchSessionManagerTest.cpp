#include "Services/WatchSessionManager.h"

#include "Model/GlobalStruct.h"
#include "Services/CloudDataManager.h"
#include "support/ConsoleCapture.h"
#include "support/WatchCompanion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

namespace {

PodcastPtr podcast(const QString& name, std::optional<QString> feed)
{
    return std::make_shared<Podcast>(name, QStringLiteral("Artist of ") + name, std::nullopt, 12, std::move(feed),
                                     QStringLiteral("Comedy"), std::nullopt);
}

} // namespace

TEST(WatchSessionManager, TheCompanionReceivesTheWholeSubscriptionListEachTime)
{
    WatchCompanion companion;
    ASSERT_TRUE(companion.listen());
    WatchSessionManager& manager = WatchSessionManager::shared();
    ASSERT_NE(manager.session(), nullptr);
    manager.session()->setSocketName(companion.name());
    manager.activateSession();

    CloudDataManager::shared().restoreFromCloud(); // the library has been read: it is empty
    manager.sendBookmarks();
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("First"), QStringLiteral("https://a.example/feed")),
                                        podcast(QStringLiteral("Second"), std::nullopt)};
    manager.sendBookmarks(); // after a new subscription: the whole list, not just the new one
    ASSERT_TRUE(QTest::qWaitFor([&] { return companion.frames().size() == 2; }));

    EXPECT_EQ(companion.frames().at(0), QByteArray(R"({"bookmarks":[]})"));
    // Field names as keys, absent fields left out (not null).
    EXPECT_EQ(companion.frames().at(1).toStdString(),
              R"({"bookmarks":[{"artistName":"Artist of First","feedUrl":"https://a.example/feed",)"
              R"("primaryGenreName":"Comedy","trackCount":12,"trackName":"First"},)"
              R"({"artistName":"Artist of Second","primaryGenreName":"Comedy","trackCount":12,"trackName":"Second"}]})");

    // Whatever the companion sends is accepted and ignored.
    companion.writeRaw(WatchCompanion::frame("hello from the watch"));
    manager.sendBookmarks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return companion.frames().size() == 3; }));
}

TEST(WatchSessionManager, WithoutACompanionNothingIsSentAndNothingFails)
{
    CloudDataManager::shared().restoreFromCloud(); // the library has been read
    ConsoleCapture console;
    WatchSessionManager& manager = WatchSessionManager::shared();
    manager.session()->setSocketName(QStringLiteral("velloraph-watch-test-nobody-listens"));
    manager.activateSession();
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("First"), std::nullopt)};
    bool failed = false;
    manager.send("data", {}, [&failed](const QString&) { failed = true; });
    manager.sendBookmarks();
    EXPECT_FALSE(failed); // unreachable: dropped before the transport is asked
    EXPECT_TRUE(console.lines().isEmpty());

    // A companion that starts later gets the next message in full; nothing was queued.
    WatchCompanion companion;
    ASSERT_TRUE(companion.listen());
    manager.session()->setSocketName(companion.name());
    manager.sendBookmarks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !companion.frames().isEmpty(); }));
    EXPECT_EQ(companion.frames().at(0).toStdString(),
              R"({"bookmarks":[{"artistName":"Artist of First","primaryGenreName":"Comedy","trackCount":12,"trackName":"First"}]})");
}
