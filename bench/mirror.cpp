// Times the library mirror on a large library: six library files (1,000 subscriptions,
// 2,000 queued episodes, 10,000 played marks) and a 50 MB clip "VelloraphClip.mp4" in the
// documents folder. The first copies go into an empty mirror; the "unchanged" figure is the
// mirror after a save of the played marks, with the previous copy in the mirror and the other
// files written a minute before (as in a session, where saves come seconds apart). The
// mirror's console lines go to stderr; the figures to stdout. Each figure is the median of nine
// runs; --quick makes one.
#include "BenchSupport.h"
#include "Model/GlobalStruct.h"
#include "Services/CloudDataManager.h"
#include "Services/LibraryFiles.h"
#include "platform/foundation/AppPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void fillLibrary()
{
    for (int i = 0; i < 1000; ++i) {
        const QString n = QString::number(i);
        GlobalStruct::bookmarkedPodcasts.append(std::make_shared<Podcast>(
            QStringLiteral("Podcast ") + n, QStringLiteral("Artist ") + n,
            QStringLiteral("https://img.example/%1/600x600bb.jpg").arg(n), 120,
            QStringLiteral("https://feeds.example/%1.xml").arg(n), QStringLiteral("Technology"), std::nullopt));
    }
    for (int i = 0; i < 2000; ++i) {
        const QString n = QString::number(i);
        GlobalStruct::queuedEpisodes.append(std::make_shared<Episode>(
            QStringLiteral("Episode ") + n, 700000000.0 + i, QStringLiteral("<p>Show notes of episode %1 with a few words.</p>").arg(n),
            QStringLiteral("Author ") + n, QStringLiteral("https://img.example/e%1.jpg").arg(n),
            QStringLiteral("https://media.example/%1.mp3").arg(n), 3600.0));
    }
    for (int i = 0; i < 10000; ++i) {
        GlobalStruct::markedEpisodes.append(QStringLiteral("https://media.example/played/%1.mp3").arg(i));
    }
    GlobalStruct::extraDetails = {QStringLiteral("Podcast 1")};
    GlobalStruct::currentEpisode = {GlobalStruct::queuedEpisodes.first()};
    GlobalStruct::currentEpisodeTime = 754.5f;
    for (LibraryFile file : {LibraryFile::BookmarkedPodcasts, LibraryFile::QueuedEpisodes, LibraryFile::MarkedEpisodes,
                             LibraryFile::ExtraDetails, LibraryFile::CurrentEpisode, LibraryFile::CurrentEpisodeTime}) {
        LibraryFiles::save(file, LibraryFiles::Mirror::Skip);
    }
}

// Dates every file of the folder a minute back, as files written earlier in the session.
void backdate(const QString& folder)
{
    const QDateTime minuteAgo = QDateTime::currentDateTimeUtc().addSecs(-60);
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadWrite)) {
            file.setFileTime(minuteAgo, QFileDevice::FileModificationTime);
        }
    }
}

void writeClip(const QString& path)
{
    QFile clip(path);
    clip.open(QIODevice::WriteOnly);
    QByteArray block(1024 * 1024, '\0');
    for (int i = 0; i < block.size(); ++i) {
        block[i] = char((i * 131) ^ (i >> 7)); // not all zeros, like real video data
    }
    for (int i = 0; i < 50; ++i) {
        clip.write(block);
    }
}

// Median milliseconds of `runs` calls of fn (prepare runs untimed before each call).
template <typename Fn, typename Prepare>
double medianMs(int runs, Fn fn, Prepare prepare)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        fn();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

qint64 folderBytes(const QString& folder, const QString& name)
{
    return QFileInfo(folder + u'/' + name).size();
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = BenchSupport::quickForm(argc, argv) ? 1 : 9;
    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/mirror-bench-XXXXXX"));
    qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toUtf8());
    QDir().mkpath(root.path() + QStringLiteral("/sync"));
    qputenv("VELLORAPH_CLOUD_FOLDER", (root.path() + QStringLiteral("/sync")).toUtf8());
    QCoreApplication app(argc, argv);

    const QString local = AppPaths::documentsDir();
    CloudDataManager& mirror = CloudDataManager::shared();
    mirror.restoreFromCloud(); // start-up: reads the library (none yet), creates the mirror folder
    fillLibrary();
    const QString cloud = *mirror.cloudDocumentsURL();

    const auto nothing = [] {};
    const auto emptyMirror = [&] {
        QDir(cloud).removeRecursively();
        QDir().mkpath(cloud);
    };
    const double libraryOnly = medianMs(runs, [&] { mirror.copyToCloud(); }, emptyMirror);
    writeClip(local + QStringLiteral("/VelloraphClip.mp4"));
    const double withClip = medianMs(runs, [&] { mirror.copyToCloud(); }, emptyMirror);
    backdate(local);
    mirror.copyToCloud();
    const double withClipUnchanged = medianMs(runs, [&] { mirror.copyToCloud(); }, [] {
        LibraryFiles::save(LibraryFile::MarkedEpisodes, LibraryFiles::Mirror::Skip);
    });
    const double deleteOnly = medianMs(runs, [&] { mirror.deleteFiles(cloud); }, [&] { mirror.copyToCloud(); });
    mirror.copyToCloud();
    const double restoreBothFilled = medianMs(runs, [&] { mirror.restoreFromCloud(); }, nothing);
    const double restoreFresh = medianMs(runs, [&] { mirror.restoreFromCloud(); }, [&] {
        QDir(local).removeRecursively();
        QDir().mkpath(local);
    });

    std::printf("library files: bookmarkedPodcasts.json %lld B, queuedEpisodes.json %lld B, markedEpisodes.json %lld B\n",
                folderBytes(local, QStringLiteral("bookmarkedPodcasts.json")),
                folderBytes(local, QStringLiteral("queuedEpisodes.json")),
                folderBytes(local, QStringLiteral("markedEpisodes.json")));
    std::printf("median of %d runs each\n", runs);
    std::printf("figure: copy_to_cloud_library_only %.1f ms\n", libraryOnly);
    std::printf("figure: copy_to_cloud_with_50mb_clip %.1f ms\n", withClip);
    std::printf("figure: copy_to_cloud_with_50mb_clip_unchanged %.1f ms\n", withClipUnchanged);
    std::printf("figure: delete_files_with_50mb_clip %.1f ms\n", deleteOnly);
    std::printf("figure: restore_from_cloud_both_filled %.1f ms\n", restoreBothFilled);
    std::printf("figure: restore_from_cloud_fresh_install %.1f ms\n", restoreFresh);
    return 0;
}
