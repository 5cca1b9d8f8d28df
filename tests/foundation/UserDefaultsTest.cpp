/*
 * Checks UserDefaults, a typed key-value store saved as a JSON file. A value keeps the type it was
 * set with; reading it as another type gives nothing, and type tells that case apart from a
 * missing key. A file that cannot be parsed, or is not a regular file, is kept aside under an
 * .unreadable name, and one line is logged. The store then starts empty, and the next write leaves
 * a regular file at the path. A Batch delays saving until the outermost batch closes, and saves
 * only if something was written.
 */
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ConsoleCapture.h"
#include "support/TrapFifo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

TEST(UserDefaults, KeepsTypesApartAndPersistsThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    {
        UserDefaults defaults(path);
        defaults.setDouble(QStringLiteral("playbackSpeed"), 1.5);
        defaults.setInt(QStringLiteral("backwardsSeconds"), 30);
        defaults.setBool(QStringLiteral("gesture1"), false);
        defaults.setString(QStringLiteral("countryCode"), QStringLiteral("de"));
        defaults.setData(QStringLiteral("baseTint"), QByteArray("\x00\x01", 2));
        // The empty string inside the list must come back too, so blank entries are not dropped.
        defaults.setStringList(QStringLiteral("siriPhrases"), {QStringLiteral("a"), QString()});
    }
    UserDefaults reread(path);
    EXPECT_EQ(reread.doubleValue(QStringLiteral("playbackSpeed")), 1.5);
    EXPECT_EQ(reread.intValue(QStringLiteral("backwardsSeconds")), 30);
    EXPECT_EQ(reread.boolValue(QStringLiteral("gesture1")), false);
    EXPECT_EQ(reread.stringValue(QStringLiteral("countryCode")), QStringLiteral("de"));
    EXPECT_EQ(reread.dataValue(QStringLiteral("baseTint")), QByteArray("\x00\x01", 2));
    EXPECT_EQ(reread.stringListValue(QStringLiteral("siriPhrases")), (QStringList{QStringLiteral("a"), QString()}));

    // Another type is not the asked type, and is told apart from a missing key.
    EXPECT_FALSE(reread.intValue(QStringLiteral("playbackSpeed")));
    EXPECT_FALSE(reread.boolValue(QStringLiteral("backwardsSeconds")));
    // type still reports the stored kind where the typed getter refuses it.
    EXPECT_EQ(reread.type(QStringLiteral("backwardsSeconds")), UserDefaults::Type::Int);
    EXPECT_FALSE(reread.type(QStringLiteral("missing")));
    EXPECT_FALSE(reread.contains(QStringLiteral("missing")));
}

TEST(UserDefaults, StandardStoreLivesInTheConfigFolder)
{
    UserDefaults::standard().setBool(QStringLiteral("gesture2"), true);
    EXPECT_TRUE(QFile::exists(AppPaths::settingsFile()));
    // XDG_CONFIG_HOME decides where the standard store's file is placed.
    EXPECT_TRUE(AppPaths::settingsFile().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

TEST(UserDefaults, UnreadableFileIsKeptAsideNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The JSON breaks off in the middle of a literal, so it cannot be parsed.
    file.write("{\"gesture1\": {\"bool\": tru");
    file.close();

    ConsoleCapture console;
    UserDefaults defaults(path);
    // None of the broken content is used; the store starts with no keys.
    EXPECT_TRUE(defaults.keys().isEmpty());
    // Exactly one console line reports the failure.
    EXPECT_EQ(console.lines().size(), 1);
    // After this write, the original bytes are still found, unchanged, under the .unreadable name.
    defaults.setBool(QStringLiteral("gesture1"), true);
    QFile kept(path + QStringLiteral(".unreadable"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"gesture1\": {\"bool\": tru"));
}

// The settings are read at start, before the window shows: a FIFO in the file's place would
// hold it for ever. What is not a regular file is not opened for reading, but kept aside, and
// the next save writes a regular file. A link to a settings file is read through; one that
// leads nowhere (into a folder that is gone) or round in a loop is kept aside as it is, in place
// of what an earlier start kept aside, and its target is never created.
TEST(UserDefaults, WhatIsNotARegularFileIsKeptAsideUnreadAndTheDefaultsUsed)
{
    enum class Kind { Fifo, Folder, LinkToFile, DanglingLink, LinkLoop };
    const struct Case {
        Kind kind;
        QStringList keys;
        QStringList lines;
        bool keptBefore = false; // what an earlier start kept aside is in place
    } cases[] = {
        {Kind::Fifo, {}, {QStringLiteral("error reading settings: not a regular file; kept as defaults.json.unreadable")}},
        {Kind::Folder, {}, {QStringLiteral("error reading settings: not a regular file; kept as defaults.json.unreadable")}},
        {Kind::LinkToFile, {QStringLiteral("gesture1")}, {}},
        {Kind::DanglingLink, {}, {QStringLiteral("error reading settings: No such file or directory; kept as defaults.json.unreadable")}},
        {Kind::DanglingLink, {}, {QStringLiteral("error reading settings: No such file or directory; kept as defaults.json.unreadable")}, true},
        {Kind::LinkLoop, {}, {QStringLiteral("error reading settings: Too many levels of symbolic links; kept as defaults.json.unreadable")}},
    };
    for (const Case& c : cases) {
        // The kind is printed as its enum position, so a failure names its case.
        SCOPED_TRACE(testing::Message() << int(c.kind) << (c.keptBefore ? " over what was kept before" : ""));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        const QString keptPath = path + QStringLiteral(".unreadable");
        const QString linked = dir.filePath(QStringLiteral("linked.json"));
        const QString gone = dir.filePath(QStringLiteral("gone/defaults.json"));
        if (c.keptBefore) {
            QFile earlier(keptPath);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            // Stale content sits at the keep-aside path; the new entry that is kept aside must
            // take its place.
            earlier.write("{ torn");
        }
        std::optional<TrapFifo> fifo;
        if (c.kind == Kind::Fifo) {
            // TrapFifo puts a FIFO at the settings path, and its opened() later tells whether
            // anything tried to open it.
            ASSERT_TRUE(fifo.emplace(path).isMade());
        } else if (c.kind == Kind::Folder) {
            ASSERT_TRUE(QDir().mkdir(path));
        } else if (c.kind == Kind::DanglingLink) {
            ASSERT_TRUE(QFile::link(gone, path));
        } else if (c.kind == Kind::LinkLoop) {
            // A link that points to itself makes any resolution loop, which produces the
            // too-many-links error.
            ASSERT_TRUE(QFile::link(path, path));
        } else {
            QFile file(linked);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(R"({"gesture1": {"bool": true}})");
            file.close();
            ASSERT_TRUE(QFile::link(linked, path));
        }

        ConsoleCapture console;
        UserDefaults defaults(path);
        EXPECT_EQ(defaults.keys(), c.keys);
        // The temporary folder prefix is stripped so that the expected messages need name only the
        // file.
        EXPECT_EQ(console.lines().replaceInStrings(dir.path() + u'/', QString()), c.lines);
        EXPECT_FALSE(fifo && fifo->opened());

        EXPECT_TRUE(defaults.setInt(QStringLiteral("segseg"), 2));
        // A fresh store reads the value back, so the write reached a readable file at path.
        EXPECT_EQ(UserDefaults(path).intValue(QStringLiteral("segseg")), 2);
        const QFileInfo kept(keptPath);
        // Only a FIFO kept aside is neither a file nor a folder; no other case may leave such an
        // entry.
        EXPECT_EQ(c.kind == Kind::Fifo, kept.exists() && !kept.isFile() && !kept.isDir());
        EXPECT_EQ(c.kind == Kind::Folder, kept.isDir());
        // Only the link to a real file stays in place, so its write went through the link.
        EXPECT_EQ(c.kind == Kind::LinkToFile, QFileInfo(path).isSymLink());
        EXPECT_EQ(c.kind == Kind::DanglingLink || c.kind == Kind::LinkLoop, kept.isSymLink());
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(gone).path()));
    }
}

TEST(UserDefaults, BatchSavesItsWritesOnceWhenTheLastBatchCloses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    UserDefaults defaults(path);
    {
        // Batches nest: closing the inner batch does not save; only closing the outer one does.
        const UserDefaults::Batch outer(defaults);
        defaults.setBool(QStringLiteral("gesture1"), true);
        {
            const UserDefaults::Batch inner(defaults);
            defaults.setInt(QStringLiteral("segseg"), 1);
        }
        // A removal inside the batch counts as well, so the saved file holds two keys, not three.
        defaults.remove(QStringLiteral("gesture1"));
        defaults.setDouble(QStringLiteral("playbackSpeed"), 1.5);
        EXPECT_EQ(defaults.intValue(QStringLiteral("segseg")), 1); // read back at once
        EXPECT_FALSE(QFile::exists(path));                        // not written yet
    }
    const UserDefaults reread(path);
    EXPECT_EQ(reread.keys().size(), 2);
    EXPECT_EQ(reread.intValue(QStringLiteral("segseg")), 1);
    EXPECT_EQ(reread.doubleValue(QStringLiteral("playbackSpeed")), 1.5);

    // A batch without writes leaves the file alone.
    QFile::remove(path);
    { const UserDefaults::Batch unused(defaults); }
    EXPECT_FALSE(QFile::exists(path));
}
