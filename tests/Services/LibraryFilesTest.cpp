/*
 * Tests how LibraryFiles reads and saves the six library files between the GlobalStruct members
 * and the documents folder, which follows XDG_DATA_HOME. The fixture reads every file first, since
 * a list is saved only once it has been read. It then captures the console and swaps the mirror
 * for a counter, so each test can check the exact messages printed and how many mirror runs a save
 * caused. The helpers write and read raw files directly, without LibraryFiles, to plant other
 * writers' texts and to check the exact bytes on disk. Across the tests, a failed save or read
 * leaves both the file and the in-memory member as they were.
 */
#include "Model/GlobalStruct.h"
#include "Services/LibraryFiles.h"
#include "platform/foundation/AppPaths.h"
#include "support/ConsoleCapture.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

namespace {

QString documentsPath(const QString& name)
{
    // The path follows XDG_DATA_HOME as the tests change it, as the expected folder in the
    // blocked-folder messages shows.
    return AppPaths::documentsDir() + u'/' + name;
}

QByteArray contents(const QString& name)
{
    QFile file(documentsPath(name));
    // A missing file reads as this marker rather than as empty bytes, so it never matches an
    // expected content, not even "[]" or an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void put(const QString& name, const QByteArray& bytes)
{
    // The folder may not exist yet in a fresh data location, and opening the file for writing
    // would fail without it.
    QDir().mkpath(AppPaths::documentsDir());
    QFile file(documentsPath(name));
    // An ASSERT inside a void helper returns only from put; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

EpisodePtr episode(const QString& title, std::optional<double> duration = std::nullopt)
{
    return std::make_shared<Episode>(title, 10.5, QStringLiteral("d"), QStringLiteral("a"), std::nullopt,
                                     QStringLiteral("https://a/") + title, duration);
}

// Points the documents folder below a regular file, where no folder can be made: tests run as
// root, so permissions cannot stop a write. Returns the file's path.
QString blockDocumentsFolder(const QTemporaryDir& dir)
{
    // An empty regular file is enough: any folder below it cannot be created.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The documents folder comes out as blocker/data/<app>/Documents, as the tests' expected
    // messages show, and making it fails on the file.
    qputenv("XDG_DATA_HOME", (blocker + QStringLiteral("/data")).toUtf8());
    return blocker;
}

const LibraryFile allFiles[] = {LibraryFile::BookmarkedPodcasts, LibraryFile::QueuedEpisodes, LibraryFile::MarkedEpisodes,
                                 LibraryFile::ExtraDetails,       LibraryFile::CurrentEpisode, LibraryFile::CurrentEpisodeTime};

// Lists are saved only once read, as the program does at start; here from an empty folder.
class LibraryFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each read finds no file and fails, yet it still counts as a read, so the later saves in
        // these tests are allowed.
        for (LibraryFile file : allFiles) {
            LibraryFiles::read(file);
        }
        // Drops the "error retrieving" lines these reads print, so tests see only their own
        // output.
        console.clear();
        LibraryFiles::setMirror([this] { ++mirrorRuns; });
    }
    // The mirror lambda captures this; it must be cleared before the fixture is destroyed, or a
    // later save would count into a freed object.
    void TearDown() override { LibraryFiles::setMirror({}); }

    std::atomic<int> mirrorRuns = 0; // a background save's run comes from a thread of its own
    ConsoleCapture console;
};

} // namespace

TEST_F(LibraryFilesTest, SavesEveryMemberAndReadsItBack)
{
    GlobalStruct::bookmarkedPodcasts = {std::make_shared<Podcast>(QStringLiteral("Show"), std::nullopt, std::nullopt,
                                                                  qint64(3), std::nullopt, std::nullopt, std::nullopt)};
    GlobalStruct::queuedEpisodes = {episode(QStringLiteral("q1")), episode(QStringLiteral("q2"), 61.5)};
    GlobalStruct::markedEpisodes = {QStringLiteral("https://a/m")};
    GlobalStruct::extraDetails = {QStringLiteral("Show")};
    GlobalStruct::currentEpisode = {episode(QStringLiteral("c"))};
    GlobalStruct::currentEpisodeTime = 754.5f;
    for (LibraryFile file : allFiles) {
        EXPECT_TRUE(LibraryFiles::save(file));
    }
    // Each of the six saves uses the default mirror mode, which runs the mirror once per
    // successful save.
    EXPECT_EQ(mirrorRuns, 6);
    // Members left unset are absent from the JSON, and only trackCount and trackName appear for
    // this podcast.
    EXPECT_EQ(contents(QStringLiteral("bookmarkedPodcasts.json")), R"([{"trackCount":3,"trackName":"Show"}])");
    EXPECT_EQ(contents(QStringLiteral("markedEpisodes.json")), R"(["https://a/m"])");
    EXPECT_EQ(contents(QStringLiteral("extraDetails.json")), R"(["Show"])");
    // The position is a bare JSON number, not wrapped in a list or object.
    EXPECT_EQ(contents(QStringLiteral("currentEpTime.json")), "754.5");

    GlobalStruct::bookmarkedPodcasts.clear();
    GlobalStruct::queuedEpisodes.clear();
    GlobalStruct::markedEpisodes.clear();
    GlobalStruct::extraDetails.clear();
    GlobalStruct::currentEpisode.clear();
    GlobalStruct::currentEpisodeTime = 0;
    for (LibraryFile file : allFiles) {
        EXPECT_TRUE(LibraryFiles::read(file));
    }
    ASSERT_EQ(GlobalStruct::bookmarkedPodcasts.size(), 1);
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts[0]->trackName, QStringLiteral("Show"));
    ASSERT_EQ(GlobalStruct::queuedEpisodes.size(), 2);
    EXPECT_EQ(GlobalStruct::queuedEpisodes[1]->duration, 61.5);
    EXPECT_EQ(GlobalStruct::markedEpisodes, QStringList{QStringLiteral("https://a/m")});
    EXPECT_EQ(GlobalStruct::extraDetails, QStringList{QStringLiteral("Show")});
    EXPECT_EQ(GlobalStruct::currentEpisode[0]->title, QStringLiteral("c"));
    EXPECT_EQ(GlobalStruct::currentEpisodeTime, 754.5f);
    // A full round trip prints nothing.
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join(u'|').toStdString();
}

TEST_F(LibraryFilesTest, WritesAnEmptyListAndSkipsTheMirrorWhenAsked)
{
    GlobalStruct::bookmarkedPodcasts.clear();
    // An empty list is written as "[]" rather than leaving the file out, and Skip writes it
    // without a mirror run.
    EXPECT_TRUE(LibraryFiles::save(LibraryFile::BookmarkedPodcasts, LibraryFiles::Mirror::Skip));
    EXPECT_EQ(contents(QStringLiteral("bookmarkedPodcasts.json")), "[]");
    EXPECT_EQ(mirrorRuns, 0);
}

TEST_F(LibraryFilesTest, PositionIsABareNumberInItsShortestFloatForm)
{
    const struct {
        float seconds;
        const char* text;
    } cases[] = {{754.5f, "754.5"}, {0.1f, "0.1"}, {0.0f, "0"}, {3600.0f, "3600"}, {1234.567f, "1234.567"}};
    for (const auto& c : cases) {
        GlobalStruct::currentEpisodeTime = c.seconds;
        ASSERT_TRUE(LibraryFiles::save(LibraryFile::CurrentEpisodeTime, LibraryFiles::Mirror::Skip));
        EXPECT_EQ(contents(QStringLiteral("currentEpTime.json")), QByteArray(c.text));
        // The -1 sentinel makes sure the value compared comes from the read, not from the save
        // before it.
        GlobalStruct::currentEpisodeTime = -1;
        ASSERT_TRUE(LibraryFiles::read(LibraryFile::CurrentEpisodeTime));
        EXPECT_EQ(GlobalStruct::currentEpisodeTime, c.seconds);
    }
}

TEST_F(LibraryFilesTest, NonFiniteValuesAreRefusedAndTheOldFileStays)
{
    GlobalStruct::currentEpisodeTime = 12.0f;
    GlobalStruct::queuedEpisodes = {episode(QStringLiteral("ok"))};
    ASSERT_TRUE(LibraryFiles::save(LibraryFile::CurrentEpisodeTime));
    ASSERT_TRUE(LibraryFiles::save(LibraryFile::QueuedEpisodes));
    const QByteArray queued = contents(QStringLiteral("queuedEpisodes.json"));
    // Counts only the runs of the failing saves below.
    mirrorRuns = 0;

    GlobalStruct::currentEpisodeTime = NAN;
    // NaN is refused with its own message before anything is written.
    EXPECT_FALSE(LibraryFiles::save(LibraryFile::CurrentEpisodeTime));
    GlobalStruct::queuedEpisodes.append(episode(QStringLiteral("bad"), INFINITY));
    // The infinite duration can't be encoded as JSON, so the whole queue is refused, not just that
    // episode.
    EXPECT_FALSE(LibraryFiles::save(LibraryFile::QueuedEpisodes));

    EXPECT_EQ(console.lines(),
              (QStringList{QStringLiteral("currentEpTime.json was not saved: the position is not a finite number"),
                           QStringLiteral("error saving time"),
                           QStringLiteral("queuedEpisodes.json was not saved: the value holds a number that JSON cannot represent"),
                           QStringLiteral("error saving")}));
    EXPECT_EQ(mirrorRuns, 0);
    // The position saved before the refusal, 12.0f, is still on disk, written in its shortest
    // form.
    EXPECT_EQ(contents(QStringLiteral("currentEpTime.json")), "12");
    EXPECT_EQ(contents(QStringLiteral("queuedEpisodes.json")), queued);
    EXPECT_EQ(GlobalStruct::queuedEpisodes.size(), 2); // memory keeps what the caller set
}

TEST_F(LibraryFilesTest, FailedWriteOfTheDocumentsFolderPrintsAndSkipsTheMirror)
{
    QTemporaryDir dir;
    const QString blocker = blockDocumentsFolder(dir);
    GlobalStruct::markedEpisodes = {QStringLiteral("x")};
    // Making the folder fails, so nothing is written and the in-memory list is left untouched.
    EXPECT_FALSE(LibraryFiles::save(LibraryFile::MarkedEpisodes));
    EXPECT_EQ(GlobalStruct::markedEpisodes, QStringList{QStringLiteral("x")});
    EXPECT_EQ(console.lines(), (QStringList{QStringLiteral("markedEpisodes.json was not saved: cannot create folder ") + blocker
                                                + QStringLiteral("/data/Velloraph/Documents"),
                                            QStringLiteral("error saving")}));
    // A failed write runs no mirror.
    EXPECT_EQ(mirrorRuns, 0);
}

// On a full disk the position's save fails at every tick of the episode that plays: failures
// in a row are told once, and again only after a save has succeeded.
TEST_F(LibraryFilesTest, FailedSavesInARowAreToldOnceAndAgainOnlyAfterASaveSucceeded)
{
    SmallDisk disk;
    qputenv("XDG_DATA_HOME", disk.path().toUtf8());
    // %1 is filled per case with the file name; fullReason supplies the system's text for a full
    // disk.
    const QString failed = QStringLiteral("%1 was not saved: ") + disk.fullReason();
    const struct {
        LibraryFile file;
        QStringList lines;
    } cases[] = {
        {LibraryFile::CurrentEpisodeTime,
         {failed.arg(QStringLiteral("currentEpTime.json")), QStringLiteral("error saving time"),
          failed.arg(QStringLiteral("currentEpTime.json")), QStringLiteral("error saving time")}},
        {LibraryFile::MarkedEpisodes,
         {failed.arg(QStringLiteral("markedEpisodes.json")), QStringLiteral("error saving"),
          QStringLiteral("markedEpisodes.json is saved now, with the changes that could not be saved before"),
          failed.arg(QStringLiteral("markedEpisodes.json")), QStringLiteral("error saving")}},
    };
    // Position case: three failures print one pair of lines, the success prints nothing, and the
    // next two failures print one pair again. Marks case: the same, but the success prints a line
    // saying the held-back changes are saved now.
    for (const auto& c : cases) {
        SCOPED_TRACE(LibraryFiles::fileName(c.file).toStdString());
        console.clear();
        disk.fill();
        // Three failing ticks in a row print only one pair of lines.
        for (int tick = 0; tick < 3; ++tick) {
            EXPECT_FALSE(LibraryFiles::save(c.file, LibraryFiles::Mirror::Skip));
        }
        disk.makeRoom();
        // A success ends the run of failures, so the next failure is told again.
        EXPECT_TRUE(LibraryFiles::save(c.file, LibraryFiles::Mirror::Skip));
        disk.fill();
        EXPECT_FALSE(LibraryFiles::save(c.file, LibraryFiles::Mirror::Skip));
        EXPECT_FALSE(LibraryFiles::save(c.file, LibraryFiles::Mirror::Skip));
        disk.makeRoom();
        EXPECT_EQ(console.lines().join(u'\n').toStdString(), c.lines.join(u'\n').toStdString());
    }
}

// The playback tick saves the marks without a mirror run. A list whose own save failed and
// that such a save writes at last would have been mirrored by its own save: it is mirrored.
TEST_F(LibraryFilesTest, ASaveWithoutAMirrorRunThatWritesAListWhoseSaveFailedRunsTheMirror)
{
    // The infinite duration makes the queue's own save fail, leaving the queue waiting to be saved
    // again.
    GlobalStruct::queuedEpisodes = {episode(QStringLiteral("kept")), episode(QStringLiteral("bad"), INFINITY)};
    EXPECT_FALSE(LibraryFiles::save(LibraryFile::QueuedEpisodes));
    // With the bad episode gone, the queue could now be written.
    GlobalStruct::queuedEpisodes.removeLast();
    EXPECT_EQ(mirrorRuns, 0);

    // Even with Skip, the marks' save also writes the waiting queue, and runs the mirror once
    // because the queue's own save would have run it.
    EXPECT_TRUE(LibraryFiles::save(LibraryFile::MarkedEpisodes, LibraryFiles::Mirror::Skip));
    EXPECT_EQ(mirrorRuns, 1);
    // The queue's file was written by the marks' save.
    EXPECT_TRUE(contents(QStringLiteral("queuedEpisodes.json")).contains("https://a/kept"));
    // With nothing left to try again, the marks' save runs no mirror.
    EXPECT_TRUE(LibraryFiles::save(LibraryFile::MarkedEpisodes, LibraryFiles::Mirror::Skip));
    EXPECT_EQ(mirrorRuns, 1);
}

TEST_F(LibraryFilesTest, TheLastSaveOfTheSubscriptionsIsTheOneOnDiskAndTheOneRead)
{
    // A list long enough that its background save is still being written when the next save comes.
    QList<PodcastPtr> library;
    // 20000 podcasts keep the first background save busy long enough for the second save to come
    // while it is still writing.
    for (int n = 0; n < 20000; ++n) {
        library.append(std::make_shared<Podcast>(QStringLiteral("Show %1").arg(n), QStringLiteral("Host %1").arg(n),
                                                 QStringLiteral("https://shows.example/%1.jpg").arg(n), 10,
                                                 QStringLiteral("https://feeds.example/%1.xml").arg(n), QStringLiteral("News"),
                                                 std::nullopt));
    }
    const struct {
        const char* last; // the one podcast the last save holds
        bool inBackground;
    } lastSaves[] = {
        {"After A Save", false},
        {"After A Background Save", true},
    };
    for (const auto& lastSave : lastSaves) {
        SCOPED_TRACE(lastSave.last);
        mirrorRuns = 0;
        GlobalStruct::bookmarkedPodcasts = library;
        // Starts writing the long list on another thread; the member is replaced right after,
        // before that write is done.
        LibraryFiles::saveSubscriptionsInBackground();
        GlobalStruct::bookmarkedPodcasts = {std::make_shared<Podcast>(QLatin1StringView(lastSave.last), std::nullopt, std::nullopt,
                                                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt)};
        if (lastSave.inBackground) {
            LibraryFiles::saveSubscriptionsInBackground();
        } else {
            // The foreground save must still win over the background save started before it.
            EXPECT_TRUE(LibraryFiles::save(LibraryFile::BookmarkedPodcasts));
        }
        // A read comes after every background save too.
        GlobalStruct::bookmarkedPodcasts.clear();
        // The read must see the last save, not the long list of a background save that finishes
        // later.
        EXPECT_TRUE(LibraryFiles::read(LibraryFile::BookmarkedPodcasts));
        ASSERT_EQ(GlobalStruct::bookmarkedPodcasts.size(), 1);
        EXPECT_EQ(GlobalStruct::bookmarkedPodcasts[0]->trackName, QLatin1StringView(lastSave.last));
        // The exact bytes show that the long list never landed on disk after the last save.
        EXPECT_EQ(contents(QStringLiteral("bookmarkedPodcasts.json")), QByteArray(R"([{"trackName":")") + lastSave.last + R"("}])");
        // The background save's mirror run may come after the read, hence the wait; exactly two
        // runs, one per save.
        EXPECT_TRUE(QTest::qWaitFor([&] { return mirrorRuns == 2; })) << "each save runs the mirror once";
    }
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join(u'|').toStdString();
}

TEST_F(LibraryFilesTest, AFailedBackgroundSaveSaysSoAsASaveDoesAndKeepsTheListFromBeingReadOver)
{
    QTemporaryDir dir;
    const QString blocker = blockDocumentsFolder(dir);
    const PodcastPtr imported = std::make_shared<Podcast>(QStringLiteral("Imported"), std::nullopt, std::nullopt, std::nullopt,
                                                          std::nullopt, std::nullopt, std::nullopt);
    GlobalStruct::bookmarkedPodcasts = {imported};
    LibraryFiles::saveSubscriptionsInBackground();
    // The background save fails on its own thread, so the test waits until its two lines are
    // printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.lines().size() == 2; }));
    EXPECT_EQ(console.lines(), (QStringList{QStringLiteral("bookmarkedPodcasts.json was not saved: cannot create folder ") + blocker
                                                + QStringLiteral("/data/Velloraph/Documents"),
                                            QStringLiteral("error saving")}));
    EXPECT_EQ(mirrorRuns, 0);
    // Reading now would replace the unsaved imported podcast with whatever the file holds, so the
    // read is refused and says why.
    EXPECT_FALSE(LibraryFiles::read(LibraryFile::BookmarkedPodcasts));
    EXPECT_EQ(console.lines().last(), QStringLiteral("bookmarkedPodcasts.json is not read again: it holds changes not saved yet"));
    // The member still holds the very same podcast object.
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts, QList<PodcastPtr>{imported});
}

TEST_F(LibraryFilesTest, FailedReadsKeepTheMemberAndPrintTheirText)
{
    const struct {
        LibraryFile file;
        const char* text;
    } cases[] = {
        {LibraryFile::BookmarkedPodcasts, "error retrieving bookmarked"},
        {LibraryFile::QueuedEpisodes, "error retrieving queued"},
        {LibraryFile::MarkedEpisodes, "error retrieving marked"},
        {LibraryFile::ExtraDetails, "error retrieving extra"},
        {LibraryFile::CurrentEpisode, "error retrieving current"},
        {LibraryFile::CurrentEpisodeTime, "error retrieving time"},
    };
    GlobalStruct::markedEpisodes = {QStringLiteral("kept")};
    GlobalStruct::currentEpisodeTime = 5.0f;
    // The fixture's reads ran in SetUp; each read here fails again and prints the same text.
    for (const auto& c : cases) {
        console.clear();
        EXPECT_FALSE(LibraryFiles::read(c.file)); // no file yet
        EXPECT_EQ(console.lines(), QStringList{QString::fromLatin1(c.text)});
    }
    // A failed read leaves the member as it was.
    EXPECT_EQ(GlobalStruct::markedEpisodes, QStringList{QStringLiteral("kept")});
    EXPECT_EQ(GlobalStruct::currentEpisodeTime, 5.0f);
}

TEST_F(LibraryFilesTest, WrongShapesFailTheWholeFile)
{
    const struct {
        LibraryFile file;
        const char* json;
    } cases[] = {
        {LibraryFile::BookmarkedPodcasts, R"([{"trackName":"a"},{"trackCount":"3"}])"},
        {LibraryFile::BookmarkedPodcasts, R"({"trackName":"a"})"},
        {LibraryFile::QueuedEpisodes, R"([{"title":"t","descriptionLabel":"d","author":"a","streamUrl":"s"}])"},
        {LibraryFile::MarkedEpisodes, R"(["a",null])"},
        {LibraryFile::ExtraDetails, R"("Show")"},
        {LibraryFile::CurrentEpisode, R"([{"title":"t","pubDate":"0","descriptionLabel":"d","author":"a","streamUrl":"s"}])"},
        {LibraryFile::CurrentEpisodeTime, R"("754.5")"},
        {LibraryFile::CurrentEpisodeTime, R"([754.5])"},
        {LibraryFile::CurrentEpisodeTime, R"(1e39)"},
        {LibraryFile::MarkedEpisodes, R"(["a",)"},
    };
    GlobalStruct::markedEpisodes = {QStringLiteral("kept")};
    for (const auto& c : cases) {
        put(LibraryFiles::fileName(c.file), QByteArray(c.json));
        // The first bookmarked case has one good entry before the bad one; none of it is taken,
        // since the whole file fails.
        EXPECT_FALSE(LibraryFiles::read(c.file)) << c.json;
    }
    EXPECT_EQ(GlobalStruct::markedEpisodes, QStringList{QStringLiteral("kept")});
    // No case's content reached the members: the marks keep "kept", and the subscriptions stay
    // empty.
    EXPECT_TRUE(GlobalStruct::bookmarkedPodcasts.isEmpty());
}

TEST_F(LibraryFilesTest, UndecodableFileIsKeptAsideBeforeTheNextSave)
{
    // A fractional track count does not decode, so the file fails as a whole.
    const QByteArray broken = R"([{"trackName":"My only copy","trackCount":1.5}])";
    put(QStringLiteral("bookmarkedPodcasts.json"), broken);
    EXPECT_FALSE(LibraryFiles::read(LibraryFile::BookmarkedPodcasts));
    EXPECT_TRUE(console.lines().contains(QStringLiteral("error retrieving bookmarked")));
    EXPECT_EQ(contents(QStringLiteral("bookmarkedPodcasts.json")), broken); // reading changes nothing

    console.clear();
    GlobalStruct::bookmarkedPodcasts = {std::make_shared<Podcast>(QStringLiteral("New"), std::nullopt, std::nullopt,
                                                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt)};
    // Before writing, the save moves the file that could not be read aside, so the only copy of
    // its content is not lost.
    EXPECT_TRUE(LibraryFiles::save(LibraryFile::BookmarkedPodcasts));
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral(
                                   "kept unreadable bookmarkedPodcasts.json as bookmarkedPodcasts.json.unreadable")});
    EXPECT_EQ(contents(QStringLiteral("bookmarkedPodcasts.json.unreadable")), broken);
    EXPECT_EQ(contents(QStringLiteral("bookmarkedPodcasts.json")), R"([{"trackName":"New"}])");

    // Later saves replace the good file as usual; a second bad file gets its own copy.
    console.clear();
    // The file being replaced was read without trouble, so nothing is set aside and nothing is
    // printed.
    EXPECT_TRUE(LibraryFiles::save(LibraryFile::BookmarkedPodcasts));
    EXPECT_TRUE(console.lines().isEmpty());
    put(QStringLiteral("bookmarkedPodcasts.json"), "[");
    EXPECT_FALSE(LibraryFiles::read(LibraryFile::BookmarkedPodcasts));
    // The earlier copy exists, so this one gets the ".2" suffix instead of overwriting it.
    EXPECT_TRUE(LibraryFiles::save(LibraryFile::BookmarkedPodcasts));
    EXPECT_EQ(contents(QStringLiteral("bookmarkedPodcasts.json.unreadable")), broken);
    EXPECT_EQ(contents(QStringLiteral("bookmarkedPodcasts.json.unreadable.2")), "[");
}

TEST_F(LibraryFilesTest, MissingFileIsNotKeptAside)
{
    // The read fails because the file is missing, which is different from a file that is there but
    // cannot be decoded.
    EXPECT_FALSE(LibraryFiles::read(LibraryFile::QueuedEpisodes));
    GlobalStruct::queuedEpisodes.clear();
    EXPECT_TRUE(LibraryFiles::save(LibraryFile::QueuedEpisodes));
    // There was nothing on disk to keep, so no copy is made.
    EXPECT_FALSE(QFile::exists(documentsPath(QStringLiteral("queuedEpisodes.json.unreadable"))));
}

TEST(LibraryFilesBeforeTheRead, AListIsNotSavedBeforeItHasBeenRead)
{
    // A previous run's files; this run has filled the lists without reading them.
    const QByteArray before = R"(["kept"])";
    const LibraryFile lists[] = {LibraryFile::BookmarkedPodcasts, LibraryFile::QueuedEpisodes, LibraryFile::MarkedEpisodes,
                                 LibraryFile::ExtraDetails, LibraryFile::CurrentEpisode};
    for (LibraryFile file : lists) {
        put(LibraryFiles::fileName(file), before);
    }
    GlobalStruct::bookmarkedPodcasts = {std::make_shared<Podcast>(QStringLiteral("New"), std::nullopt, std::nullopt,
                                                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt)};
    GlobalStruct::queuedEpisodes = {episode(QStringLiteral("new"))};
    GlobalStruct::markedEpisodes = {QStringLiteral("https://a/new")};
    GlobalStruct::extraDetails = {QStringLiteral("New")};
    GlobalStruct::currentEpisode = {episode(QStringLiteral("new"))};
    int mirrorRuns = 0;
    // The counter is a local variable, and the mirror is cleared at the end before it goes out of
    // scope.
    LibraryFiles::setMirror([&] { ++mirrorRuns; });
    ConsoleCapture console;

    for (LibraryFile file : lists) {
        const QString name = LibraryFiles::fileName(file);
        console.clear();
        // Saving an unread list would overwrite the previous run's file with this run's list, so
        // the save is refused.
        EXPECT_FALSE(LibraryFiles::save(file)) << name.toStdString();
        EXPECT_EQ(console.lines(), QStringList{name + QStringLiteral(" is not saved: it has not been read yet")});
        EXPECT_EQ(contents(name), before) << name.toStdString();
    }
    EXPECT_EQ(mirrorRuns, 0);
    EXPECT_EQ(GlobalStruct::markedEpisodes, QStringList{QStringLiteral("https://a/new")}); // memory as the caller left it

    // The position is one number that each tick replaces: it needs no read.
    GlobalStruct::currentEpisodeTime = 12.5f;
    // The position is saved even though it has not been read.
    EXPECT_TRUE(LibraryFiles::save(LibraryFile::CurrentEpisodeTime));

    // Once read (whatever the read found), a list is saved as usual.
    EXPECT_FALSE(LibraryFiles::read(LibraryFile::QueuedEpisodes)); // a list of texts is no queue
    EXPECT_TRUE(LibraryFiles::read(LibraryFile::MarkedEpisodes));
    GlobalStruct::markedEpisodes.append(QStringLiteral("https://a/new"));
    EXPECT_TRUE(LibraryFiles::save(LibraryFile::MarkedEpisodes));
    // The read took "kept" from disk, so the saved list has the old entry followed by the appended
    // one.
    EXPECT_EQ(contents(LibraryFiles::markedEpisodesName), R"(["kept","https://a/new"])");
    EXPECT_TRUE(LibraryFiles::save(LibraryFile::QueuedEpisodes));
    // The queue's save first set aside the file it could not decode.
    EXPECT_EQ(contents(LibraryFiles::queuedEpisodesName + QStringLiteral(".unreadable")), before);
    LibraryFiles::setMirror({});
}

TEST_F(LibraryFilesTest, PositionOfEveryFiniteFloatReadsBackAsWritten)
{
    // Bit patterns are compared instead of values, so -0.0f must come back as -0.0f and any
    // neighbouring float counts as a failure.
    const auto readsBack = [](float seconds) {
        GlobalStruct::currentEpisodeTime = seconds;
        if (!LibraryFiles::save(LibraryFile::CurrentEpisodeTime, LibraryFiles::Mirror::Skip)) {
            return false;
        }
        GlobalStruct::currentEpisodeTime = -1;
        return LibraryFiles::read(LibraryFile::CurrentEpisodeTime) &&
               std::bit_cast<quint32>(GlobalStruct::currentEpisodeTime) == std::bit_cast<quint32>(seconds);
    };
    // The largest float's text lies beyond the float range as a double; 7.038531e-26 is the
    // one float whose text rounds to a neighbour when read through a double.
    const float edges[] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                           7.038531e-26f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                           -0.0f, 754.5f};
    for (float seconds : edges) {
        EXPECT_TRUE(readsBack(seconds)) << seconds;
    }
    // A spread over every exponent, both signs.
    for (quint32 bits = 0x00000001; bits < 0x7f800000; bits += 0x7f800000 / 1500) {
        // The bit pattern steps through about 1500 positive values, from the smallest subnormal up
        // to just below the pattern of infinity, and each is also tried negated.
        EXPECT_TRUE(readsBack(std::bit_cast<float>(bits))) << bits;
        EXPECT_TRUE(readsBack(-std::bit_cast<float>(bits))) << bits;
    }
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join(u'|').toStdString();

    // Texts of other writers: too small for a float reads as 0; rounding beyond the range is refused.
    put(LibraryFiles::currentEpisodeTimeName, " 1e-50\n");
    // Leading and trailing whitespace are accepted, and a value too small for a float reads as 0.
    EXPECT_TRUE(LibraryFiles::read(LibraryFile::CurrentEpisodeTime));
    EXPECT_EQ(GlobalStruct::currentEpisodeTime, 0.0f);
    put(LibraryFiles::currentEpisodeTimeName, "3.4028236e+38");
    // This text is past the largest float, so the read is refused rather than clamping it to the
    // largest float.
    EXPECT_FALSE(LibraryFiles::read(LibraryFile::CurrentEpisodeTime));
}
