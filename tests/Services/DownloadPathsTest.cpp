#include "Services/DownloadPaths.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/FileStorage.h"

#include <gtest/gtest.h>

TEST(DownloadPaths, EncodesTitlesIntoOneFileNameAndRefusesClimbingOut)
{
    const struct {
        QString title;
        std::optional<QString> path;
    } cases[] = {
        {QStringLiteral("My Show 12"), QStringLiteral("downloaded/My%20Show%2012.mp3")},
        {QStringLiteral("Part 1/2"), QStringLiteral("downloaded/Part%201%2F2.mp3")},
        {QStringLiteral("Ünïcode & 100%"), QStringLiteral("downloaded/Ünïcode%20&%20100%.mp3")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("downloaded/ab.mp3")},
        {QStringLiteral("..."), QStringLiteral("downloaded/....mp3")},
        {QStringLiteral(".."), std::nullopt},
        {QStringLiteral("../../etc/passwd"), std::nullopt},
        {QStringLiteral("../x"), std::nullopt},
        {QStringLiteral("x/.."), std::nullopt},
        {QStringLiteral("a/../b"), std::nullopt},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral(".") + QChar(0) + QStringLiteral("."), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadPaths::relativePath(c.title), c.path) << c.title.toStdString();
    }
    EXPECT_EQ(DownloadPaths::relativePath(QStringLiteral("My Show"), DownloadPaths::m4aExtension),
              QStringLiteral("downloaded/My%20Show.m4a"));
}

TEST(DownloadPaths, OnlyAnMp3CopyCountsAsDownloaded)
{
    const QString title = QStringLiteral("Part 1/2");
    EXPECT_FALSE(DownloadPaths::isDownloaded(title));
    // The clip screen's ".m4a" side copy is never played back in place of the episode.
    ASSERT_TRUE(FileStorage::saveBytes(*DownloadPaths::relativePath(title, DownloadPaths::m4aExtension), "m4a"));
    EXPECT_EQ(DownloadPaths::existingCopy(title), std::nullopt);
    EXPECT_FALSE(DownloadPaths::isDownloaded(title));
    ASSERT_TRUE(FileStorage::saveBytes(*DownloadPaths::relativePath(title), "mp3"));
    EXPECT_EQ(DownloadPaths::existingCopy(title), AppPaths::documentsDir() + QStringLiteral("/downloaded/Part%201%2F2.mp3"));
    EXPECT_FALSE(DownloadPaths::isDownloaded(QStringLiteral("..")));
}
