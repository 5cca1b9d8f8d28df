#include "Services/CloudDataManager.h"

#include "Services/LibraryFiles.h"
#include "Services/SettingsKeys.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileStorage.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/CloudContainer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace {

constexpr qint64 copyChunkSize = 1024 * 1024;

// Every entry below the folder at any depth, as paths relative to it, each folder before its
// contents. Empty when the folder cannot be read.
QStringList deepEntries(const QString& folder)
{
    QStringList entries;
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries.append(base.relativeFilePath(it.next()));
    }
    entries.sort();
    return entries;
}

bool fail(QString* error, const QString& text)
{
    *error = text;
    return false;
}

// Copies one file into a temporary file next to the target and renames it into place, so
// the target is never seen half written. An existing target is never replaced.
bool copyFile(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return fail(error, QStringLiteral("%1 cannot be read: %2").arg(source, in.errorString()));
    }
    QSaveFile out(target);
    // Unbuffered, so a full disk fails the write here and not in commit()'s unchecked flush.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return fail(error, QStringLiteral("%1 cannot be written: %2").arg(target, out.errorString()));
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(copyChunkSize);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return fail(error, QStringLiteral("%1 cannot be read: %2").arg(source, in.errorString()));
        }
        if (!FileStorage::writeAll(out, chunk)) {
            out.cancelWriting();
            return fail(error, QStringLiteral("%1 cannot be written: %2").arg(target, out.errorString()));
        }
    }
    if (!out.commit()) {
        return fail(error, QStringLiteral("%1 cannot be written: %2").arg(target, out.errorString()));
    }
    return true;
}

// Copies one entry: a folder is created empty (its entries are copied one by one, each under
// the exclusion rule), a file is copied whole. Nothing already at the target is replaced.
bool copyEntry(const QString& source, const QString& target, QString* error)
{
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() || targetInfo.isSymLink()) {
        return fail(error, QStringLiteral("%1 exists already").arg(target));
    }
    if (QFileInfo(source).isDir()) {
        return QDir().mkdir(target) || fail(error, QStringLiteral("the folder %1 cannot be created").arg(target));
    }
    return copyFile(source, target, error);
}

bool removeEntry(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        return QDir().rmdir(path) || fail(error, QStringLiteral("the folder %1 cannot be removed (not empty, or not allowed)").arg(path));
    }
    QFile file(path);
    return file.remove() || fail(error, QStringLiteral("%1 cannot be removed: %2").arg(path, file.errorString()));
}

// GlobalStruct and the notifications belong to the GUI thread.
void onMainThread(std::function<void()> work)
{
    if (MainQueue::isMainThread()) {
        work();
    } else {
        MainQueue::async(std::move(work));
    }
}

} // namespace

CloudDataManager& CloudDataManager::shared()
{
    static CloudDataManager* manager = new CloudDataManager; // lives as long as the program
    return *manager;
}

CloudDataManager::CloudDataManager()
    : m_localDocuments(AppPaths::documentsDir())
{
    if (const std::optional<QString> container = CloudContainer::containerPath(SettingsKeys::cloudFolderPath())) {
        m_cloudDocuments = CloudContainer::documentsPath(*container);
    }
}

void CloudDataManager::installAsMirror()
{
    LibraryFiles::setMirror([] { shared().copyToCloud(); });
}

bool CloudDataManager::isExcluded(const QString& relativePath)
{
    return relativePath.contains(QStringLiteral("downloaded"));
}

void CloudDataManager::deleteFiles(const QString& folder)
{
    QMutexLocker lock(&m_mutex);
    QStringList entries = deepEntries(folder);
    std::reverse(entries.begin(), entries.end()); // a folder's contents before the folder
    for (const QString& entry : std::as_const(entries)) {
        if (isExcluded(entry)) {
            continue;
        }
        QString error;
        if (removeEntry(folder + u'/' + entry, &error)) {
            Console::print(QStringLiteral("Files deleted"));
        } else {
            Console::print(QStringLiteral("Failed deleting files : ") + error);
        }
    }
}

void CloudDataManager::copyToCloud()
{
    QMutexLocker lock(&m_mutex);
    if (!m_cloudDocuments) {
        Console::print(QStringLiteral("iCloud not enabled"));
        return;
    }
    const QString cloud = *m_cloudDocuments;
    deleteFiles(cloud);
    for (const QString& entry : deepEntries(m_localDocuments)) {
        if (isExcluded(entry)) {
            continue;
        }
        QString error;
        if (copyEntry(m_localDocuments + u'/' + entry, cloud + u'/' + entry, &error)) {
            Console::print(QStringLiteral("Copied to iCloud"));
        } else {
            Console::print(QStringLiteral("Failed to move file to Cloud : ") + error);
        }
    }
}

void CloudDataManager::restoreFromCloud()
{
    QMutexLocker lock(&m_mutex);
    QStringList cloudEntries;
    if (m_cloudDocuments) {
        cloudEntries = deepEntries(*m_cloudDocuments);
        const std::optional<QString> container = CloudContainer::containerPath(SettingsKeys::cloudFolderPath());
        if (!container) {
            Console::print(QStringLiteral("ERROR: Cannot get ubiquity container"));
        } else if (const QString documents = CloudContainer::documentsPath(*container);
                   !QFileInfo::exists(documents) && !QDir().mkpath(documents)) {
            Console::print(QStringLiteral("ERROR: Cannot create /Documents on iCloud"));
        }
    }

    onMainThread([this] { readLibrary(); });

    if (!m_cloudDocuments) {
        return;
    }
    QDir().mkpath(m_localDocuments); // a fresh installation has no documents folder yet
    for (const QString& entry : std::as_const(cloudEntries)) {
        if (isExcluded(entry)) {
            continue;
        }
        QString error;
        if (copyEntry(*m_cloudDocuments + u'/' + entry, m_localDocuments + u'/' + entry, &error)) {
            Console::print(QStringLiteral("Moved to local dir"));
            onMainThread([this] { rereadLibraryAfterCopy(); });
        } else {
            Console::print(QStringLiteral("Failed to move file to local dir : ") + error);
        }
    }
}

void CloudDataManager::readLibrary()
{
    LibraryFiles::read(LibraryFile::ExtraDetails);
    if (LibraryFiles::read(LibraryFile::BookmarkedPodcasts)) {
        NotificationCenter::defaultCenter().post(QStringLiteral("createTimeline"), this);
    }
    LibraryFiles::read(LibraryFile::QueuedEpisodes);
    LibraryFiles::read(LibraryFile::MarkedEpisodes);
}

void CloudDataManager::rereadLibraryAfterCopy()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (LibraryFiles::read(LibraryFile::ExtraDetails)) {
        center.post(QStringLiteral("updatePlayer1"), this);
    }
    if (LibraryFiles::read(LibraryFile::BookmarkedPodcasts)) {
        center.post(QStringLiteral("updateLib"), this);
        center.post(QStringLiteral("createTimeline"), this);
    }
    if (LibraryFiles::read(LibraryFile::QueuedEpisodes)) {
        center.post(QStringLiteral("updateLib"), this);
    }
    LibraryFiles::read(LibraryFile::MarkedEpisodes);
}
