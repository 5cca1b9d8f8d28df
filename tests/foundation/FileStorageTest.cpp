/*
 * Checks FileStorage, whose relative paths all resolve under AppPaths::documentsDir(). A save
 * creates any missing parent folders and writes compact JSON, read parses it back, and remove
 * takes a whole folder with it. A failed save leaves the earlier file as it was and leaves no
 * temporary file behind. Paths that climb out of the folder, are absolute or empty, or hold a null
 * character are refused by save, read and remove alike. clearFolder works on absolute paths and
 * empties a folder without following links out of it.
 */
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/FileStorage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <cmath>
#include <gtest/gtest.h>

namespace {
// Reads a file under the documents folder as raw bytes so the exact written text can be compared.
// A file that cannot be opened yields a marker text that no expected content equals, so a missing
// file fails the comparison instead of passing as empty.
QByteArray contents(const QString& relativePath)
{
    QFile file(AppPaths::documentsDir() + u'/' + relativePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(FileStorage, SavesCreatingFoldersReadsBackAndRemoves)
{
    ASSERT_TRUE(FileStorage::save(QStringLiteral("a/b/list.json"), QJsonArray{1, QStringLiteral("x")}));
    // The saved text is compact, with no spaces and no trailing newline.
    EXPECT_EQ(contents(QStringLiteral("a/b/list.json")), QByteArray(R"([1,"x"])"));
    EXPECT_EQ(FileStorage::read(QStringLiteral("a/b/list.json")), QJsonValue(QJsonArray{1, QStringLiteral("x")}));
    // The intermediate folder that the save created is reported as existing.
    EXPECT_TRUE(FileStorage::existingPath(QStringLiteral("a/b")));
    // Removing the top folder also takes its subfolder and the file inside it, as the next check
    // shows.
    EXPECT_TRUE(FileStorage::remove(QStringLiteral("a")));
    EXPECT_FALSE(FileStorage::existingPath(QStringLiteral("a/b/list.json")));
    EXPECT_TRUE(FileStorage::remove(QStringLiteral("a"))); // nothing there: not a failure
}

TEST(FileStorage, FailedSaveKeepsTheOldFileWhole)
{
    // 754.5 is written first so that the later failed save has a known old content to preserve.
    ASSERT_TRUE(FileStorage::save(QStringLiteral("time.json"), QJsonValue(754.5)));
    QString error;
    // NaN has no JSON form, so the save fails and reports why through the optional error string.
    EXPECT_FALSE(FileStorage::save(QStringLiteral("time.json"), QJsonValue(std::nan("")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contents(QStringLiteral("time.json")), QByteArray("754.5"));

    // A folder that cannot be created (a file stands where it should be) fails the save.
    ASSERT_TRUE(FileStorage::saveBytes(QStringLiteral("blocker"), "x"));
    EXPECT_FALSE(FileStorage::save(QStringLiteral("blocker/list.json"), QJsonArray{}));
    // Exactly two files must remain, time.json and blocker; a third would be a temporary left by
    // one of the failed saves.
    EXPECT_EQ(QDir(AppPaths::documentsDir()).entryList(QDir::Files).size(), 2); // no temporary leftovers
}

TEST(FileStorage, RefusesPathsOutsideTheDocumentsFolder)
{
    // Once normalised, each of these paths ends above the documents folder (a/../../x lands one
    // level up) or at the folder itself (a/..), or it is absolute, empty or holds a null
    // character.
    for (const QString& path : {QStringLiteral("../escape.json"), QStringLiteral("a/../../x"), QStringLiteral("a/.."),
                                QStringLiteral(".."), QStringLiteral("/etc/passwd"),
                                QString(), QStringLiteral("a") + QChar(0) + QStringLiteral("b")}) {
        EXPECT_FALSE(FileStorage::saveBytes(path, "x")) << path.toStdString();
        EXPECT_FALSE(FileStorage::read(path)) << path.toStdString();
        EXPECT_FALSE(FileStorage::remove(path)) << path.toStdString();
    }
}

TEST(FileStorage, ReadOfMissingOrBrokenFileFails)
{
    QString error;
    EXPECT_FALSE(FileStorage::read(QStringLiteral("none.json"), &error));
    // The array is never closed, so the text is not valid JSON.
    ASSERT_TRUE(FileStorage::saveBytes(QStringLiteral("broken.json"), R"([{"title": "x"})"));
    EXPECT_FALSE(FileStorage::read(QStringLiteral("broken.json"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(FileStorage, ClearFolderDeletesEverythingInsideAndFollowsNoLink)
{
    // clearFolder takes absolute paths, so the folders are built under HOME rather than through
    // the relative API.
    const QString home = qEnvironmentVariable("HOME");
    const QString folder = home + QStringLiteral("/folder");
    const QString outside = home + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/nested/deeper")));
    ASSERT_TRUE(QDir().mkpath(outside));
    for (const QString& path : {folder + QStringLiteral("/.hidden"), folder + QStringLiteral("/nested/deeper/file"),
                                outside + QStringLiteral("/kept")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Two links inside the folder point outside it, one at a folder and one at a file. Clearing
    // must delete the links themselves and leave what they lead to.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/folder-link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/kept"), folder + QStringLiteral("/file-link")));

    EXPECT_TRUE(FileStorage::clearFolder(folder));
    // Hidden and System make the listing include the dotfile and the links, so an empty list means
    // nothing at all is left.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(QDir(folder).exists()) << "the folder itself stays";
    // The file that both links reached survives, which shows that no link was followed.
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/kept")));

    EXPECT_TRUE(FileStorage::clearFolder(home + QStringLiteral("/never-made"))) << "nothing to delete";
    QString error;
    EXPECT_FALSE(FileStorage::clearFolder(outside + QStringLiteral("/kept"), &error)) << "a file is no folder";
    EXPECT_FALSE(error.isEmpty());
}
