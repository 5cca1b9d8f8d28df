// The watch behind the tests' "nothing local was opened" checks: it sees opens, and a watch
// that is not watching fails the test instead of letting such a check pass.
#include "support/FileOpenWatch.h"

#include <QTemporaryDir>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

TEST(FileOpenWatch, SeesAnOpenOfTheFileAfterItBeganAndNoneBefore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("watched.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    FileOpenWatch watch(path);
    EXPECT_TRUE(watch.isWatching());
    EXPECT_FALSE(watch.opened());
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    EXPECT_TRUE(watch.opened());
    reader.close();
    EXPECT_TRUE(watch.opened());
}

TEST(FileOpenWatch, AWatchThatCannotWatchFailsTheTestAndCountsAsOpened)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("not-written-yet.txt"));
    EXPECT_NONFATAL_FAILURE(
        {
            FileOpenWatch watch(missing);
            EXPECT_FALSE(watch.isWatching());
            EXPECT_TRUE(watch.opened());
        },
        "cannot watch");
}
