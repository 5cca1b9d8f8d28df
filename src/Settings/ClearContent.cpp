// Clearing content: the artwork cache and the caches folder, or the library's data and the
// downloaded episodes. Only the program's own documents and caches folders are touched.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "Services/CloudDataManager.h"
#include "Services/LibraryFiles.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileStorage.h"
#include "platform/foundation/MainQueue.h"
#include "platform/net/ImageLoader.h"

#include <QThreadPool>

void ViewController::clearCache()
{
    ImageLoader::shared().clearMemory();
    QThreadPool::globalInstance()->start([] {
        ImageLoader::shared().clearDisk();
        MainQueue::async([] { Console::print(QStringLiteral("cleared cache")); });
    });
    if (!FileStorage::clearFolder(AppPaths::cacheDir())) {
        Console::print(QStringLiteral("error removing cache"));
    }
}

void ViewController::clearDataAndDownloads()
{
    GlobalStruct::bookmarkedPodcasts.clear();
    GlobalStruct::queuedEpisodes.clear();
    // Nothing held from before may be saved again: the played marks (the next mark would save
    // them all back), the loaded episode's position and end mark, the saves still to be retried.
    GlobalStruct::markedEpisodes.clear();
    m_clearedItem = m_loadedItem;
    LibraryFiles::forgetUnsaved();
    reloadListPanel();
    const QString downloads = QStringLiteral("downloaded");
    const bool cleared = FileStorage::clearFolder(AppPaths::documentsDir()) &&
                         (!FileStorage::existingPath(downloads) || FileStorage::remove(downloads));
    if (!cleared) {
        Console::print(QStringLiteral("error removing cache"));
    }
    // Otherwise the mirror would bring the cleared library back the next time the window
    // becomes active.
    CloudDataManager::shared().copyToCloud();
}
