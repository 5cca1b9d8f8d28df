// Clearing content: the artwork cache with the caches folder, and the library's data with the
// downloads, chosen in the confirmation sheet. Nothing outside the program's own documents and
// caches folders is touched.
#include "Library/LibraryScreen.h"
#include "Other/SmallControls.h"
#include "Services/CloudDataManager.h"
#include "platform/net/ImageLoader.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Presentation.h"
#include "support/ConsoleCapture.h"
#include "support/PngResponse.h"
#include "support/Pointer.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace MainScreen;
using namespace LibraryScreen;

namespace {

void put(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every entry below the folder, relative, sorted (folders end in "/").
QStringList tree(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.append(QDir(folder).relativeFilePath(path) + (it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? QStringLiteral("/") : QString()));
    }
    entries.sort();
    return entries;
}

void chooseInClearSheet(const Screen& screen, const char* title)
{
    screen->showClearContentMenu();
    auto* sheet = qobject_cast<AlertController*>(screen->presentedViewController());
    ASSERT_TRUE(sheet);
    sheet->select(sheet->indexOf(QString::fromLatin1(title)));
}

// The popup of the sheet the screen presents now, once it takes clicks.
QWidget* shownSheet(const Screen& screen)
{
    auto* sheet = qobject_cast<AlertController*>(screen->presentedViewController());
    if (!sheet || !sheet->popup() || !QTest::qWaitForWindowExposed(sheet->popup()) ||
        !Pointer::waitUntilPresented(sheet->popup())) {
        return nullptr;
    }
    return sheet->popup();
}

Button* entryOf(const Screen& screen, const char* title)
{
    auto* sheet = qobject_cast<AlertController*>(screen->presentedViewController());
    const int index = sheet ? sheet->indexOf(QString::fromLatin1(title)) : -1;
    return sheet && sheet->popup() ? sheet->popup()->findChild<Button*>(QStringLiteral("alertEntry%1").arg(index)) : nullptr;
}

class ClearContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mirror is decided on first use, so its folder is set before anything runs.
        qputenv("VELLORAPH_CLOUD_FOLDER", m_cloud.path().toUtf8());
        m_outside = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("outside"));
        put(m_outside + QStringLiteral("/keep.txt"));
        put(AppPaths::settingsFile(), "{}");
        // Beside the program's folders: another program's data and cache.
        put(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Other/data.json"));
        put(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Other/cache.bin"));
    }

    // Every entry outside the program's documents and caches folders that the set-up made.
    QStringList outsideEntries() const
    {
        QStringList present;
        for (const QString& path : {m_outside + QStringLiteral("/keep.txt"), AppPaths::settingsFile(),
                                    qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Other/data.json"),
                                    qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Other/cache.bin")}) {
            if (QFile::exists(path)) {
                present.append(QFileInfo(path).fileName());
            }
        }
        return present;
    }

    QTemporaryDir m_cloud;
    QString m_outside;
};

} // namespace

TEST_F(ClearContentTest, DataAndDownloadsEmptyTheDocumentsTheListsAndTheMirror)
{
    Screen screen;
    CloudDataManager::shared().restoreFromCloud();
    seedLibrary({podcast(QStringLiteral("Sub"))}, {episode(QStringLiteral("Queued"), QStringLiteral("http://h/q.mp3"))});
    screen->reloadTablesLibrary();
    ASSERT_EQ(screen->tableView->numberOfRows(2), 1);
    const QString documents = AppPaths::documentsDir();
    put(documents + QStringLiteral("/downloaded/Night%20Shift.mp3"));
    put(documents + QStringLiteral("/notes/.hidden"));
    ASSERT_TRUE(QFile::link(m_outside, documents + QStringLiteral("/link-to-outside")));
    ASSERT_TRUE(CloudDataManager::shared().cloudDocumentsURL());
    const QString mirror = *CloudDataManager::shared().cloudDocumentsURL();
    CloudDataManager::shared().copyToCloud();
    ASSERT_TRUE(tree(mirror).contains(QStringLiteral("bookmarkedPodcasts.json")));
    GlobalStruct::timelineEpisodes = {episode(QStringLiteral("Recent"), QStringLiteral("http://h/r.mp3"))};
    GlobalStruct::markedEpisodes = {QStringLiteral("http://h/played.mp3")};

    ConsoleCapture console;
    chooseInClearSheet(screen, "Clear Data and Downloads");

    EXPECT_TRUE(GlobalStruct::bookmarkedPodcasts.isEmpty());
    EXPECT_TRUE(GlobalStruct::queuedEpisodes.isEmpty());
    EXPECT_EQ(screen->tableView->numberOfRows(1), 0) << "the table was reloaded";
    EXPECT_EQ(screen->tableView->numberOfRows(2), 0);
    EXPECT_EQ(GlobalStruct::timelineEpisodes.size(), 1) << "the timeline stays until it is rebuilt";
    EXPECT_TRUE(GlobalStruct::markedEpisodes.isEmpty());
    EXPECT_EQ(tree(documents), QStringList());
    EXPECT_EQ(tree(mirror), QStringList()) << "the next activation brings nothing back";
    EXPECT_EQ(console.count(QStringLiteral("error removing cache")), 0);
    EXPECT_EQ(outsideEntries(), texts({"keep.txt", "UserDefaults.json", "data.json", "cache.bin"}));

    CloudDataManager::shared().restoreFromCloud();
    EXPECT_TRUE(GlobalStruct::bookmarkedPodcasts.isEmpty());
}

TEST_F(ClearContentTest, NothingHeldFromBeforeTheClearIsSavedAfterIt)
{
    Screen screen;
    CloudDataManager::shared().restoreFromCloud();
    GlobalStruct::markedEpisodes = {QStringLiteral("http://h/played-before.mp3")};
    ASSERT_TRUE(LibraryFiles::save(LibraryFile::MarkedEpisodes));
    // A folder where the current episode's file goes: its save fails and waits to be tried again.
    const QString documents = AppPaths::documentsDir();
    ASSERT_TRUE(QDir().mkpath(documents + QStringLiteral("/currentEp.json")));
    // An episode plays to its end; the tick marks it, and again every second while it stands there.
    const QString stream = QStringLiteral("http://127.0.0.1:9/ended.mp3");
    screen.fake->length = 1800.6;
    GlobalStruct::requestedEpisodes = {episode(QStringLiteral("Ended"), stream)};
    screen->playNew();
    screen.fake->media.time = 1800;
    screen->playbackTick();
    ASSERT_EQ(GlobalStruct::markedEpisodes, (QStringList{QStringLiteral("http://h/played-before.mp3"), stream}));

    chooseInClearSheet(screen, "Clear Data and Downloads");
    screen->playbackTick();
    screen->playbackTick();
    // What the next start would read: no marks, no position, no episode.
    EXPECT_EQ(tree(documents), QStringList());
    EXPECT_TRUE(GlobalStruct::markedEpisodes.isEmpty());
    ASSERT_TRUE(LibraryFiles::save(LibraryFile::QueuedEpisodes));
    EXPECT_EQ(tree(documents), texts({"queuedEpisodes.json"})) << "the failed save is not tried again";
}

TEST_F(ClearContentTest, DataThatCannotBeListedSaysSoAndTheListsAreEmptiedAllTheSame)
{
    Screen screen;
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("Sub"))};
    const QString documents = AppPaths::documentsDir();
    QDir().mkpath(QFileInfo(documents).absolutePath());
    put(documents); // a file where the folder should be
    ConsoleCapture console;
    screen->clearDataAndDownloads();
    EXPECT_TRUE(GlobalStruct::bookmarkedPodcasts.isEmpty());
    EXPECT_EQ(console.count(QStringLiteral("error removing cache")), 1);
    EXPECT_TRUE(QFileInfo(documents).isFile());
}

TEST_F(ClearContentTest, CacheEmptiesTheArtworkCachesAndTheCachesFolderOnly)
{
    Screen screen;
    CloudDataManager::shared().restoreFromCloud();
    seedLibrary({podcast(QStringLiteral("Sub"))}, {});
    put(AppPaths::documentsDir() + QStringLiteral("/downloaded/Kept.mp3"));
    const QStringList documentsBefore = tree(AppPaths::documentsDir());
    put(ImageLoader::shared().diskCacheDir() + QStringLiteral("/0123abcd"));
    put(AppPaths::cacheDir() + QStringLiteral("/artwork/cover.png"));
    ASSERT_TRUE(QFile::link(m_outside, AppPaths::cacheDir() + QStringLiteral("/link-to-outside")));

    ConsoleCapture console;
    chooseInClearSheet(screen, "Clear Cache");
    EXPECT_EQ(tree(AppPaths::cacheDir()), QStringList());
    EXPECT_EQ(console.count(QStringLiteral("error removing cache")), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.count(QStringLiteral("cleared cache")) == 1; }, 5000));
    EXPECT_EQ(tree(AppPaths::documentsDir()), documentsBefore);
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts.size(), 1);
    EXPECT_EQ(outsideEntries(), texts({"keep.txt", "UserDefaults.json", "data.json", "cache.bin"}));
}

// A cache of some thousands of pictures, as a library's charts and pages leave it: the image
// cache clears its own folder while the caches folder around it is cleared, and neither
// clearing leaves the folder behind for the other.
TEST_F(ClearContentTest, CacheOfManyPicturesIsClearedWhole)
{
    Screen screen;
    for (int i = 0; i < 3000; ++i) {
        put(ImageLoader::shared().diskCacheDir() + QStringLiteral("/%1").arg(i, 40, 16, QChar(u'0')));
    }
    ConsoleCapture console;
    chooseInClearSheet(screen, "Clear Cache");
    EXPECT_EQ(tree(AppPaths::cacheDir()).join(u' ').toStdString(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.count(QStringLiteral("cleared cache")) == 1; }, 5000));
    EXPECT_EQ(tree(AppPaths::cacheDir()).join(u' ').toStdString(), "");
}

// A clear wins over the artwork loads under way: what a load started before it brings is shown,
// but kept in neither cache.
TEST_F(ClearContentTest, CacheClearedWhileArtworkLoadsKeepsNothingTheLoadBrings)
{
    HttpTestServer server;
    HttpTestServer::Response art = pngResponse(40, 40);
    art.gate = std::make_shared<HttpTestServer::Gate>(); // the answer comes after the clear
    server.route(QStringLiteral("/art.png"), art);
    const QUrl url = server.url(QStringLiteral("/art.png"));
    Screen screen;
    QObject view;
    QList<QSize> shown;
    ImageLoader::shared().load(url, &view, [&](const QImage& image) { shown.append(image.size()); });
    ConsoleCapture console;
    chooseInClearSheet(screen, "Clear Cache");
    art.gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 1; }, 5000));
    EXPECT_EQ(shown, QList<QSize>{QSize(40, 40)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.count(QStringLiteral("cleared cache")) == 1; }, 5000));
    EXPECT_EQ(tree(AppPaths::cacheDir()).join(u' ').toStdString(), "");

    // Not in memory either: the next load waits for the server again.
    ImageLoader::shared().load(url, &view, [&](const QImage& image) { shown.append(image.size()); });
    EXPECT_EQ(shown.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2; }, 5000));
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ClearContentTest, DismissChangesNothing)
{
    Screen screen;
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("Sub"))};
    put(AppPaths::cacheDir() + QStringLiteral("/artwork/cover.png"));
    chooseInClearSheet(screen, "Dismiss");
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts.size(), 1);
    EXPECT_EQ(tree(AppPaths::cacheDir()), texts({"artwork/", "artwork/cover.png"}));
}

TEST_F(ClearContentTest, ADoubleClickOnClearContentClearsNothingAndADeliberateClickStillClears)
{
    Pointer::DoubleClickInterval slow(3000); // a user whose double click may take seconds
    Screen screen;
    seedLibrary({podcast(QStringLiteral("Sub"))}, {episode(QStringLiteral("Queued"), QStringLiteral("http://h/q.mp3"))});
    screen->reloadTablesLibrary();
    put(AppPaths::documentsDir() + QStringLiteral("/downloaded/Night%20Shift.mp3"));
    const QStringList library = tree(AppPaths::documentsDir());
    ASSERT_EQ(library, texts({"bookmarkedPodcasts.json", "downloaded/", "downloaded/Night%20Shift.mp3", "queuedEpisodes.json"}));
    screen->view()->resize(1280, 800);
    screen->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen->view()));

    screen->moreTap();
    ASSERT_TRUE(shownSheet(screen));
    Button* clearContent = entryOf(screen, "  Clear Content");
    ASSERT_TRUE(clearContent);
    const QPoint point = Pointer::centreOf(clearContent);
    Pointer::clickAt(point);
    Button* clearAll = entryOf(screen, "Clear Data and Downloads");
    ASSERT_TRUE(clearAll) << "the first click opened the clear-content sheet";
    ASSERT_TRUE(QRect(clearAll->mapToGlobal(QPoint(0, 0)), clearAll->size()).contains(point))
        << "the sheet's destructive entry lies under the pointer";
    QTest::qWait(1000); // the user's second click comes a second after the first
    Pointer::clickAt(point, 1000);

    EXPECT_EQ(tree(AppPaths::documentsDir()), library);
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts.size(), 1);
    ASSERT_EQ(entryOf(screen, "Clear Data and Downloads"), clearAll) << "the sheet is still open";

    ASSERT_TRUE(shownSheet(screen));
    Pointer::clickAt(Pointer::centreOf(clearAll));
    EXPECT_EQ(tree(AppPaths::documentsDir()), QStringList());
    EXPECT_TRUE(GlobalStruct::bookmarkedPodcasts.isEmpty());
}
