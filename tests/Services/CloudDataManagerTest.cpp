#include "Services/CloudDataManager.h"

#include "Model/GlobalStruct.h"
#include "Services/LibraryFiles.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/ConsoleCapture.h"
#include "support/SmallDisk.h"
#include "support/TrapFifo.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>
#include <gtest/gtest.h>

namespace {

const QStringList libraryFileNames = {
    QStringLiteral("bookmarkedPodcasts.json"), QStringLiteral("currentEp.json"),
    QStringLiteral("currentEpTime.json"),      QStringLiteral("extraDetails.json"),
    QStringLiteral("markedEpisodes.json"),     QStringLiteral("queuedEpisodes.json"),
};

void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file below the folder with its bytes, by relative path (folders end in "/").
QMap<QString, QByteArray> tree(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        files.insert(it.fileInfo().isDir() ? relative + u'/' : relative, it.fileInfo().isDir() ? QByteArray() : contents(path));
    }
    return files;
}

// The six library files of a small library whose texts all carry the label.
void writeLibrary(const QString& folder, const QString& label)
{
    const QByteArray l = label.toUtf8();
    const QByteArray episode = R"({"title":")" + l + R"( Episode","pubDate":700000000,"descriptionLabel":"","author":"",)"
                               R"("streamUrl":"https://)" + l + R"(.example/1.mp3"})";
    put(folder + QStringLiteral("/bookmarkedPodcasts.json"), R"([{"trackName":")" + l + R"( Show"}])");
    put(folder + QStringLiteral("/queuedEpisodes.json"), "[" + episode + "]");
    put(folder + QStringLiteral("/markedEpisodes.json"), R"(["https://)" + l + R"(.example/0.mp3"])");
    put(folder + QStringLiteral("/extraDetails.json"), R"([")" + l + R"( Show"])");
    put(folder + QStringLiteral("/currentEp.json"), "[" + episode + "]");
    put(folder + QStringLiteral("/currentEpTime.json"), "12.5");
}

void expectLibraryOf(const QString& label)
{
    ASSERT_EQ(GlobalStruct::bookmarkedPodcasts.size(), 1);
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts.at(0)->trackName, label + QStringLiteral(" Show"));
    ASSERT_EQ(GlobalStruct::queuedEpisodes.size(), 1);
    EXPECT_EQ(GlobalStruct::queuedEpisodes.at(0)->title, label + QStringLiteral(" Episode"));
    EXPECT_EQ(GlobalStruct::markedEpisodes, QStringList{QStringLiteral("https://%1.example/0.mp3").arg(label)});
    EXPECT_EQ(GlobalStruct::extraDetails, QStringList{label + QStringLiteral(" Show")});
}

// The subscriptions' titles in the bookmarks file of the folder.
QStringList savedTitles(const QString& folder)
{
    QStringList titles;
    for (const QJsonValue& podcast : QJsonDocument::fromJson(contents(folder + QStringLiteral("/bookmarkedPodcasts.json"))).array()) {
        titles.append(podcast[QStringLiteral("trackName")].toString());
    }
    return titles;
}

QStringList titlesInMemory()
{
    QStringList titles;
    for (const PodcastPtr& podcast : GlobalStruct::bookmarkedPodcasts) {
        titles.append(podcast->trackName.value_or(QString()));
    }
    return titles;
}

void subscribe(const QString& title)
{
    GlobalStruct::bookmarkedPodcasts.append(
        std::make_shared<Podcast>(title, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
}

QDateTime modified(const QString& path)
{
    return QFileInfo(path).lastModified();
}

void setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Records the names of the mirror's notifications in the order they arrive.
class NotificationLog {
public:
    NotificationLog()
    {
        for (const char* name : {"createTimeline", "updateLib", "updatePlayer1"}) {
            NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), &m_context, [this](const Notification& n) {
                names.append(n.name);
                fromMirror = fromMirror && n.object == &CloudDataManager::shared();
                onGuiThread = onGuiThread && MainQueue::isMainThread();
            });
        }
    }
    QStringList names;
    bool fromMirror = true;
    bool onGuiThread = true;

private:
    QObject m_context;
};

// A cloud folder chosen for the test; the manager decides its folders on first use.
class CloudDataManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(chosen.isValid());
        qputenv("VELLORAPH_CLOUD_FOLDER", chosen.path().toUtf8());
        CloudDataManager::installAsMirror();
        ASSERT_TRUE(manager().cloudDocumentsURL());
        local = manager().localDocumentsURL();
        cloud = *manager().cloudDocumentsURL();
        QDir().mkpath(local);
        QDir().mkpath(cloud);
    }
    static CloudDataManager& manager() { return CloudDataManager::shared(); }

    QTemporaryDir chosen;
    QString local;
    QString cloud;
    ConsoleCapture console;
};

} // namespace

TEST(CloudDataManagerWithoutCloud, StillReadsTheLocalLibraryAndPostsCreateTimeline)
{
    CloudDataManager::installAsMirror();
    CloudDataManager& manager = CloudDataManager::shared();
    ASSERT_FALSE(manager.cloudDocumentsURL());
    writeLibrary(manager.localDocumentsURL(), QStringLiteral("Local"));
    ConsoleCapture console;
    NotificationLog log;

    manager.restoreFromCloud();
    expectLibraryOf(QStringLiteral("Local"));
    EXPECT_EQ(log.names, QStringList{QStringLiteral("createTimeline")});
    EXPECT_TRUE(console.lines().isEmpty());

    // Every save that succeeded now tries the mirror, which says it is not there.
    ASSERT_TRUE(LibraryFiles::save(LibraryFile::MarkedEpisodes));
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("iCloud not enabled")});
}

TEST_F(CloudDataManagerTest, AFreshInstallationTakesEveryFileFromTheCloud)
{
    writeLibrary(cloud, QStringLiteral("Cloud"));
    put(cloud + QStringLiteral("/VelloraphClip.mp4"), "clip");
    NotificationLog log;

    manager().restoreFromCloud();
    EXPECT_EQ(console.count(QStringLiteral("Moved to local dir")), 7);
    expectLibraryOf(QStringLiteral("Cloud"));
    EXPECT_EQ(tree(local), tree(cloud));
    // Each copy reads the library again. The copies go in name order: the clip, then
    // bookmarkedPodcasts.json (2nd) … extraDetails.json (5th); a file is read once it is there.
    EXPECT_EQ(console.count(QStringLiteral("error retrieving bookmarked")), 2); // before any copy, after the clip's
    EXPECT_EQ(log.names.count(QStringLiteral("createTimeline")), 6);
    EXPECT_EQ(log.names.count(QStringLiteral("updatePlayer1")), 3);
    EXPECT_TRUE(log.fromMirror);
}

TEST_F(CloudDataManagerTest, LocalFilesWinOverCloudFiles)
{
    writeLibrary(cloud, QStringLiteral("Cloud"));
    writeLibrary(local, QStringLiteral("Local"));
    const auto before = tree(local);
    NotificationLog log;

    manager().restoreFromCloud();
    EXPECT_EQ(console.count(QStringLiteral("Moved to local dir")), 0);
    int failures = 0;
    for (const QString& line : console.lines()) {
        failures += line.startsWith(QStringLiteral("Failed to move file to local dir : ")) ? 1 : 0;
    }
    EXPECT_EQ(failures, 6);
    EXPECT_EQ(tree(local), before);
    expectLibraryOf(QStringLiteral("Local"));
    EXPECT_EQ(log.names, QStringList{QStringLiteral("createTimeline")});
}

TEST_F(CloudDataManagerTest, OnlyTheFilesMissingLocallyComeBackAndEachReReadsTheLibrary)
{
    writeLibrary(local, QStringLiteral("Local"));
    QFile::remove(local + QStringLiteral("/queuedEpisodes.json"));
    writeLibrary(cloud, QStringLiteral("Cloud"));
    NotificationLog log;

    manager().restoreFromCloud();
    EXPECT_EQ(console.count(QStringLiteral("Moved to local dir")), 1);
    EXPECT_EQ(GlobalStruct::queuedEpisodes.at(0)->title, QStringLiteral("Cloud Episode"));
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts.at(0)->trackName, QStringLiteral("Local Show"));
    const QStringList expected = {QStringLiteral("createTimeline"), QStringLiteral("updatePlayer1"), QStringLiteral("updateLib"),
                                  QStringLiteral("createTimeline"), QStringLiteral("updateLib")};
    EXPECT_EQ(log.names, expected);
}

TEST_F(CloudDataManagerTest, TheMirrorReplacesTheCloudFolderAfterEachSave)
{
    writeLibrary(local, QStringLiteral("Local"));
    put(local + QStringLiteral("/clips/VelloraphClip.mp4"), QByteArray(3 * 1024 * 1024 + 17, 'c')); // several copy chunks
    put(cloud + QStringLiteral("/stale.json"), "[]");
    put(cloud + QStringLiteral("/old/stale.json"), "[]");

    LibraryFiles::read(LibraryFile::MarkedEpisodes);
    GlobalStruct::markedEpisodes = {QStringLiteral("https://a.example/new.mp3")};
    ASSERT_TRUE(LibraryFiles::save(LibraryFile::MarkedEpisodes));
    EXPECT_EQ(tree(cloud), tree(local));
    EXPECT_EQ(contents(cloud + QStringLiteral("/markedEpisodes.json")), QByteArray(R"(["https://a.example/new.mp3"])"));
    EXPECT_EQ(console.count(QStringLiteral("Files deleted")), 3);
    EXPECT_EQ(console.count(QStringLiteral("Copied to iCloud")), 8); // six files, the folder and the clip
    EXPECT_EQ(console.lines().size(), 11); // no failures

    // The playback tick's saves do not mirror.
    console.clear();
    GlobalStruct::currentEpisodeTime = 99;
    ASSERT_TRUE(LibraryFiles::save(LibraryFile::CurrentEpisodeTime, LibraryFiles::Mirror::Skip));
    EXPECT_TRUE(console.lines().isEmpty());
    EXPECT_EQ(contents(cloud + QStringLiteral("/currentEpTime.json")), QByteArray("12.5"));
}

TEST_F(CloudDataManagerTest, AMirrorCopiesOnlyWhatDiffersAndEndsAsAWholeCopy)
{
    writeLibrary(local, QStringLiteral("Local"));
    put(local + QStringLiteral("/clips/VelloraphClip.mp4"), QByteArray(2 * 1024 * 1024, 'c'));
    const QDateTime minuteAgo = QDateTime::currentDateTime().addSecs(-60); // written earlier in the session
    for (const QString& name : libraryFileNames) {
        setModified(local + u'/' + name, minuteAgo);
    }
    setModified(local + QStringLiteral("/clips/VelloraphClip.mp4"), minuteAgo);
    manager().copyToCloud();
    ASSERT_EQ(tree(cloud), tree(local));
    EXPECT_EQ(modified(cloud + QStringLiteral("/clips/VelloraphClip.mp4")), minuteAgo);

    console.clear();
    manager().copyToCloud();
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join(u'|').toStdString();

    // A save, a mirror file changed elsewhere to the same size, an entry only in the mirror,
    // a folder in the mirror where the local entry is a file.
    put(local + QStringLiteral("/extraDetails.json"), R"(["Saved"])");
    put(cloud + QStringLiteral("/markedEpisodes.json"), QByteArray(contents(local + QStringLiteral("/markedEpisodes.json")).size(), 'x'));
    put(cloud + QStringLiteral("/stale.json"), "[]");
    put(local + QStringLiteral("/notes"), "a file here");
    put(cloud + QStringLiteral("/notes/old.txt"), "a folder there");
    console.clear();
    manager().copyToCloud();
    EXPECT_EQ(tree(cloud), tree(local));
    EXPECT_EQ(console.count(QStringLiteral("Copied to iCloud")), 3); // extraDetails, markedEpisodes, notes
    EXPECT_EQ(console.count(QStringLiteral("Files deleted")), 3);    // stale.json, notes/old.txt, notes/
    EXPECT_EQ(console.lines().size(), 6);
}

TEST_F(CloudDataManagerTest, ARewriteWithinTheSameClockTickIsCopiedByTheNextMirror)
{
    // The file system's clock moves in ticks: a file written again at once, to the same
    // size, may keep its modification time. The first write's time lies ahead, so the mirror
    // takes it for one just made however long this test takes to get there.
    const QString localFile = local + QStringLiteral("/extraDetails.json");
    put(localFile, R"(["A"])");
    const QDateTime written = QDateTime::currentDateTime().addSecs(60);
    setModified(localFile, written);
    manager().copyToCloud();
    put(localFile, R"(["B"])");
    setModified(localFile, written);

    manager().copyToCloud();
    EXPECT_EQ(contents(cloud + QStringLiteral("/extraDetails.json")), R"(["B"])");
}

TEST_F(CloudDataManagerTest, DownloadsAndAnythingNamedLikeThemStayOutOfTheMirror)
{
    struct Case {
        const char* path;
        bool excluded;
    };
    const Case cases[] = {
        {"downloaded", true},
        {"downloaded/My%20Show%2012.mp3", true},
        {"downloaded-notes.json", true},
        {"clips/downloaded.txt", true},
        {"notes.json", false},
        {"Download/list.json", false}, // the rule is the exact text "downloaded"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CloudDataManager::isExcluded(QString::fromUtf8(c.path)), c.excluded) << c.path;
    }

    put(local + QStringLiteral("/downloaded/My%20Show%2012.mp3"), "audio");
    put(local + QStringLiteral("/downloaded-notes.json"), "{}");
    put(local + QStringLiteral("/clips/downloaded.txt"), "x");
    put(local + QStringLiteral("/clips/keep.txt"), "k");
    put(local + QStringLiteral("/notes.json"), "{}");
    put(cloud + QStringLiteral("/downloaded-notes.json"), "cloud's own");
    put(cloud + QStringLiteral("/downloaded/old.mp3"), "old");

    manager().copyToCloud();
    const QMap<QString, QByteArray> expected = {
        {QStringLiteral("clips/"), {}},
        {QStringLiteral("clips/keep.txt"), "k"},
        {QStringLiteral("downloaded/"), {}},
        {QStringLiteral("downloaded/old.mp3"), "old"},            // never deleted
        {QStringLiteral("downloaded-notes.json"), "cloud's own"}, // never deleted or replaced
        {QStringLiteral("notes.json"), "{}"},
    };
    EXPECT_EQ(tree(cloud), expected);

    // Nor are they copied back.
    QFile::remove(local + QStringLiteral("/downloaded-notes.json"));
    manager().restoreFromCloud();
    EXPECT_FALSE(QFileInfo::exists(local + QStringLiteral("/downloaded-notes.json")));
    EXPECT_FALSE(QFileInfo::exists(local + QStringLiteral("/downloaded/old.mp3")));
}

TEST_F(CloudDataManagerTest, TheChosenFolderKeepsItsOwnFiles)
{
    put(chosen.path() + QStringLiteral("/notes.txt"), "mine");
    put(chosen.path() + QStringLiteral("/Photos/a.jpg"), "jpeg");
    put(chosen.path() + QStringLiteral("/bookmarkedPodcasts.json"), R"([{"trackName":"Not Ours"}])");
    const auto userFiles = [this] {
        auto files = tree(chosen.path());
        files.removeIf([](auto entry) { return entry.key().startsWith(QStringLiteral("Velloraph/")); });
        return files;
    };
    const auto before = userFiles();
    ASSERT_EQ(before.size(), 4);
    writeLibrary(local, QStringLiteral("Local"));

    manager().copyToCloud();
    manager().restoreFromCloud();
    manager().copyToCloud();
    EXPECT_EQ(userFiles(), before);
    expectLibraryOf(QStringLiteral("Local"));
}

TEST_F(CloudDataManagerTest, ConcurrentMirrorsLeaveACompleteCopy)
{
    writeLibrary(local, QStringLiteral("Local"));
    put(local + QStringLiteral("/VelloraphClip.mp4"), QByteArray(2 * 1024 * 1024, 'v'));
    NotificationLog log;

    // Two download threads and the GUI thread mirror at once; one thread also restores.
    QFuture<void> first = QtConcurrent::run([] {
        for (int i = 0; i < 10; ++i) {
            CloudDataManager::shared().copyToCloud();
        }
    });
    QFuture<void> second = QtConcurrent::run([] {
        for (int i = 0; i < 10; ++i) {
            CloudDataManager::shared().copyToCloud();
            CloudDataManager::shared().restoreFromCloud();
        }
    });
    for (int i = 0; i < 10; ++i) {
        manager().copyToCloud();
    }
    first.waitForFinished();
    second.waitForFinished();

    EXPECT_EQ(tree(cloud), tree(local));
    for (const QString& line : console.lines()) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("Failed to move file to Cloud")) || line.startsWith(QStringLiteral("Failed deleting")))
            << line.toStdString();
    }
    // The restores' reads reach GlobalStruct and the notifications only on the GUI thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.names.size() == 10; }));
    EXPECT_TRUE(log.onGuiThread);
    expectLibraryOf(QStringLiteral("Local"));
}

TEST_F(CloudDataManagerTest, ASyncFolderThatVanishedDuringTheRunIsReportedAndTheLibraryStillRead)
{
    writeLibrary(local, QStringLiteral("Local"));
    ASSERT_TRUE(chosen.remove());
    NotificationLog log;

    manager().restoreFromCloud();
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("ERROR: Cannot get ubiquity container")});
    expectLibraryOf(QStringLiteral("Local"));
    EXPECT_EQ(log.names, QStringList{QStringLiteral("createTimeline")});

    // The mirror was decided at the start; its copies now fail one by one, each reported.
    console.clear();
    manager().copyToCloud();
    EXPECT_EQ(console.lines().size(), 6);
    EXPECT_TRUE(console.lines().at(0).startsWith(QStringLiteral("Failed to move file to Cloud : ")));
    EXPECT_FALSE(QFileInfo::exists(chosen.path()));
}

TEST_F(CloudDataManagerTest, ADamagedLocalListGivesWayToAMirrorCopyThatReads)
{
    writeLibrary(cloud, QStringLiteral("Cloud"));
    writeLibrary(local, QStringLiteral("Local"));
    const QByteArray damaged = R"([{"trackName":"Local Show"},{"track)"; // cut short
    put(local + QStringLiteral("/bookmarkedPodcasts.json"), damaged);
    const QByteArray mirrorCopy = contents(cloud + QStringLiteral("/bookmarkedPodcasts.json"));

    // A mirror run before the library is read (a download, a pause) leaves the copy that reads.
    manager().copyToCloud();
    EXPECT_EQ(contents(cloud + QStringLiteral("/bookmarkedPodcasts.json")), mirrorCopy);
    EXPECT_TRUE(console.lines().contains(
        QStringLiteral("Failed to move file to Cloud : %1/bookmarkedPodcasts.json cannot be read, and the copy in iCloud can").arg(local)));

    console.clear();
    manager().restoreFromCloud();
    EXPECT_EQ(titlesInMemory(), QStringList{QStringLiteral("Cloud Show")});
    EXPECT_EQ(GlobalStruct::queuedEpisodes.at(0)->title, QStringLiteral("Local Episode")) << "readable files stay local";
    EXPECT_EQ(console.lines().mid(0, 3).join(u'\n').toStdString(),
              "bookmarkedPodcasts.json is unreadable: unterminated string\n"
              "read bookmarkedPodcasts.json from its iCloud copy\n"
              "kept unreadable bookmarkedPodcasts.json as bookmarkedPodcasts.json.unreadable");
    EXPECT_EQ(contents(local + QStringLiteral("/bookmarkedPodcasts.json")), mirrorCopy);
    EXPECT_EQ(contents(local + QStringLiteral("/bookmarkedPodcasts.json.unreadable")), damaged);

    // The next save adds to what the copy held.
    subscribe(QStringLiteral("Added"));
    ASSERT_TRUE(LibraryFiles::save(LibraryFile::BookmarkedPodcasts));
    EXPECT_EQ(savedTitles(cloud), (QStringList{QStringLiteral("Cloud Show"), QStringLiteral("Added")}));
}

// A FIFO's open for reading waits for a writer: in the place of a library file or of its
// mirror copy it would hold the GUI thread at every start. Neither is read nor copied; the
// library read takes what it can, and a mirror run leaves the FIFO where it is. A link that
// leads nowhere (or round in a loop) is as unreadable a file: the mirror's copy is read in its
// place, and the link kept aside, its target never created. What was kept aside is mirrored
// when it is a regular file; a FIFO or a link there is left out, and the mirror runs say
// nothing of it.
TEST_F(CloudDataManagerTest, AFifoOrABrokenLinkInPlaceOfALibraryFileOrOfItsMirrorCopyIsNeitherReadNorCopied)
{
    const QString name = QStringLiteral("bookmarkedPodcasts.json");
    const QString localFile = local + u'/' + name;
    const QString cloudFile = cloud + u'/' + name;
    const QString linkTarget = local + QStringLiteral("/gone.json");
    enum class Kept { Missing, Damaged, Readable, Fifo, DanglingLink, LinkLoop };
    const QStringList copyOnly = {name};
    const QStringList copyAndKept = {name, name + QStringLiteral(".unreadable")};
    const struct Case {
        Kept local;
        Kept cloud;
        QStringList memory;
        QStringList lines;
        QStringList mirrored; // the mirror's entries after the next save
    } cases[] = {
        {Kept::Fifo, Kept::Readable, {QStringLiteral("Cloud Show")},
         {QStringLiteral("bookmarkedPodcasts.json is unreadable: not a regular file"),
          QStringLiteral("read bookmarkedPodcasts.json from its iCloud copy"),
          QStringLiteral("kept unreadable bookmarkedPodcasts.json as bookmarkedPodcasts.json.unreadable"),
          QStringLiteral("Failed to move file to local dir : %1 exists already").arg(localFile)},
         copyOnly},
        {Kept::Damaged, Kept::Fifo, {QStringLiteral("Before")},
         {QStringLiteral("bookmarkedPodcasts.json is unreadable: unterminated string"), QStringLiteral("error retrieving bookmarked"),
          QStringLiteral("Failed to move file to local dir : %1 exists already").arg(localFile)},
         copyAndKept},
        {Kept::Fifo, Kept::Fifo, {QStringLiteral("Before")},
         {QStringLiteral("bookmarkedPodcasts.json is unreadable: not a regular file"), QStringLiteral("error retrieving bookmarked"),
          QStringLiteral("Failed to move file to local dir : %1 exists already").arg(localFile)},
         copyOnly},
        {Kept::Missing, Kept::Fifo, {QStringLiteral("Before")},
         {QStringLiteral("error retrieving bookmarked"),
          QStringLiteral("Failed to move file to local dir : %1 cannot be read: not a regular file").arg(cloudFile)},
         copyOnly},
        {Kept::DanglingLink, Kept::Readable, {QStringLiteral("Cloud Show")},
         {QStringLiteral("bookmarkedPodcasts.json is unreadable: No such file or directory"),
          QStringLiteral("read bookmarkedPodcasts.json from its iCloud copy"),
          QStringLiteral("kept unreadable bookmarkedPodcasts.json as bookmarkedPodcasts.json.unreadable"),
          QStringLiteral("Failed to move file to local dir : %1 exists already").arg(localFile)},
         copyOnly},
        // The loop kept aside leads to the file saved in its place: a link to a regular file.
        {Kept::LinkLoop, Kept::Readable, {QStringLiteral("Cloud Show")},
         {QStringLiteral("bookmarkedPodcasts.json is unreadable: Too many levels of symbolic links"),
          QStringLiteral("read bookmarkedPodcasts.json from its iCloud copy"),
          QStringLiteral("kept unreadable bookmarkedPodcasts.json as bookmarkedPodcasts.json.unreadable"),
          QStringLiteral("Failed to move file to local dir : %1 exists already").arg(localFile)},
         copyAndKept},
    };
    const auto place = [&](Kept kept, const QString& file, std::optional<TrapFifo>& fifo) {
        if (kept == Kept::Fifo) {
            ASSERT_TRUE(fifo.emplace(file).isMade());
        } else if (kept == Kept::DanglingLink) {
            ASSERT_TRUE(QFile::link(linkTarget, file));
        } else if (kept == Kept::LinkLoop) {
            ASSERT_TRUE(QFile::link(file, file));
        } else if (kept == Kept::Damaged) {
            put(file, R"([{"trackName":"Damaged)");
        } else if (kept == Kept::Readable) {
            put(file, R"([{"trackName":"Cloud Show"}])");
        }
    };
    // Both folders made anew with the two files in place, before anything is read.
    struct Placed {
        std::optional<TrapFifo> localFifo;
        std::optional<TrapFifo> cloudFifo;
    };
    const auto placeAfresh = [&](Kept localKept, Kept cloudKept, Placed& placed) {
        ASSERT_TRUE(QDir(local).removeRecursively() && QDir(cloud).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(local) && QDir().mkpath(cloud));
        LibraryFiles::startOver();
        place(localKept, localFile, placed.localFifo);
        place(cloudKept, cloudFile, placed.cloudFifo);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "local " << int(c.local) << ", mirror copy " << int(c.cloud));
        Placed placed;
        placeAfresh(c.local, c.cloud, placed);
        GlobalStruct::bookmarkedPodcasts.clear();
        subscribe(QStringLiteral("Before"));
        console.clear();

        manager().restoreFromCloud();
        EXPECT_EQ(titlesInMemory(), c.memory);
        EXPECT_EQ(console.lines().filter(QStringLiteral("bookmarked")).join(u'\n').toStdString(), c.lines.join(u'\n').toStdString());
        EXPECT_FALSE(placed.localFifo && placed.localFifo->opened());
        EXPECT_FALSE(placed.cloudFifo && placed.cloudFifo->opened());
        // The next save keeps what the library holds now, here and in the mirror; each mirror run
        // after it copies only what it changed.
        console.clear();
        ASSERT_TRUE(LibraryFiles::save(LibraryFile::BookmarkedPodcasts));
        EXPECT_EQ(savedTitles(cloud), c.memory);
        EXPECT_FALSE(QFileInfo::exists(linkTarget));
        EXPECT_EQ(QDir(cloud).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), c.mirrored);
        manager().copyToCloud();
        manager().copyToCloud();
        EXPECT_EQ(console.lines().filter(QStringLiteral("Failed")), QStringList());
    }

    // A mirror run before the library is read takes a FIFO out of the mirror and leaves the
    // local one alone, unmirrored and untold of; a mirror copy that reads stays beside a local file that is there and does
    // not read, but goes with one that is not there (the library was cleared).
    const struct MirrorCase {
        Kept local;
        Kept cloud;
        QString lines;
        QStringList mirrored;
    } mirrorCases[] = {
        {Kept::Fifo, Kept::Fifo, QStringLiteral("Files deleted"), {}},
        {Kept::Fifo, Kept::Readable, QStringLiteral("Failed to move file to Cloud : %1 cannot be read, and the copy in iCloud can").arg(localFile),
         {QStringLiteral("Cloud Show")}},
        {Kept::DanglingLink, Kept::Readable,
         QStringLiteral("Failed to move file to Cloud : %1 cannot be read, and the copy in iCloud can").arg(localFile), {QStringLiteral("Cloud Show")}},
        {Kept::LinkLoop, Kept::Readable, QStringLiteral("Failed to move file to Cloud : %1 cannot be read, and the copy in iCloud can").arg(localFile),
         {QStringLiteral("Cloud Show")}},
        {Kept::Missing, Kept::Readable, QStringLiteral("Files deleted"), {}},
    };
    for (const MirrorCase& c : mirrorCases) {
        SCOPED_TRACE(testing::Message() << "mirror run, local " << int(c.local) << ", mirror copy " << int(c.cloud));
        Placed placed;
        placeAfresh(c.local, c.cloud, placed);
        console.clear();
        manager().copyToCloud();
        EXPECT_EQ(console.lines().join(u'\n').toStdString(), c.lines.toStdString());
        EXPECT_FALSE(placed.localFifo && placed.localFifo->opened());
        EXPECT_FALSE(placed.cloudFifo && placed.cloudFifo->opened());
        EXPECT_EQ(savedTitles(cloud), c.mirrored);
    }
}

// A list whose save failed on a full disk keeps its changes: reads of the library leave it as
// it is, and its save is tried again at each activation and with each save of a list.
TEST(CloudDataManagerOnAFullDisk, AListThatCouldNotBeSavedIsKeptUntilASaveSucceeds)
{
    SmallDisk disk;
    qputenv("XDG_DATA_HOME", disk.path().toUtf8());
    CloudDataManager& manager = CloudDataManager::shared();
    writeLibrary(manager.localDocumentsURL(), QStringLiteral("Local"));
    manager.restoreFromCloud();
    ConsoleCapture console;

    disk.fill();
    subscribe(QStringLiteral("Added on a full disk"));
    EXPECT_FALSE(LibraryFiles::save(LibraryFile::BookmarkedPodcasts));
    const QStringList failedSave = {QStringLiteral("bookmarkedPodcasts.json was not saved: ") + disk.fullReason(),
                                    QStringLiteral("error saving")};
    EXPECT_EQ(console.lines(), failedSave);
    console.clear();
    manager.restoreFromCloud(); // the window is activated again
    EXPECT_EQ(titlesInMemory(), (QStringList{QStringLiteral("Local Show"), QStringLiteral("Added on a full disk")}));
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("bookmarkedPodcasts.json is not read again: it holds changes not saved yet")});

    const QString savedNow = QStringLiteral("bookmarkedPodcasts.json is saved now, with the changes that could not be saved before");
    disk.makeRoom();
    console.clear();
    manager.restoreFromCloud();
    EXPECT_EQ(console.lines(), (QStringList{QStringLiteral("bookmarkedPodcasts.json is not read again: it holds changes not saved yet"), savedNow}));
    EXPECT_EQ(savedTitles(manager.localDocumentsURL()), (QStringList{QStringLiteral("Local Show"), QStringLiteral("Added on a full disk")}));

    disk.fill();
    subscribe(QStringLiteral("Added later"));
    EXPECT_FALSE(LibraryFiles::save(LibraryFile::BookmarkedPodcasts));
    disk.makeRoom();
    console.clear();
    EXPECT_TRUE(LibraryFiles::save(LibraryFile::MarkedEpisodes)); // another list's save
    EXPECT_EQ(console.lines(), QStringList{savedNow});
    EXPECT_EQ(savedTitles(manager.localDocumentsURL()),
              (QStringList{QStringLiteral("Local Show"), QStringLiteral("Added on a full disk"), QStringLiteral("Added later")}));

    // Saved, the list is read as usual again.
    console.clear();
    manager.restoreFromCloud();
    EXPECT_EQ(console.lines(), QStringList());
}

TEST(CloudDataManagerOnAFullDisk, AFullMirrorDiskSaysWhy)
{
    SmallDisk disk;
    qputenv("VELLORAPH_CLOUD_FOLDER", disk.path().toUtf8());
    CloudDataManager::installAsMirror();
    CloudDataManager& manager = CloudDataManager::shared();
    manager.restoreFromCloud();
    GlobalStruct::markedEpisodes = {QStringLiteral("https://a.example/1.mp3")};
    ASSERT_TRUE(LibraryFiles::save(LibraryFile::MarkedEpisodes, LibraryFiles::Mirror::Skip));
    ConsoleCapture console;

    disk.fill();
    manager.copyToCloud(); // as after the save
    disk.makeRoom();
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("Failed to move file to Cloud : %1/markedEpisodes.json cannot be written: %2")
                                               .arg(*manager.cloudDocumentsURL(), disk.fullReason())});
}
