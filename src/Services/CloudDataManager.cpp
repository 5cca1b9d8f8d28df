#include "Services/CloudDataManager.h"

#include "Services/LibraryFiles.h"
#include "Services/SettingsKeys.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileStorage.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/CloudContainer.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <utility>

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

// What an entry is. A symbolic link counts as what it points to on the local side (the copy
// reads through it) and as neither folder nor file in the mirror (which holds no links).
enum class EntryKind { Folder, File, Other };

EntryKind localKind(const QFileInfo& info)
{
    return info.isDir() ? EntryKind::Folder : info.isFile() ? EntryKind::File : EntryKind::Other;
}

EntryKind mirrorKind(const QFileInfo& info)
{
    return info.isSymLink() ? EntryKind::Other : localKind(info);
}

// Whether the mirror's entry stands for the local one: a folder for a folder, a file of the
// same size and modification time for a file.
bool isMirrored(const QFileInfo& local, const QFileInfo& mirror)
{
    const EntryKind kind = localKind(local);
    if (kind == EntryKind::Other || mirrorKind(mirror) != kind) {
        return false;
    }
    return kind == EntryKind::Folder || (local.size() == mirror.size() && local.lastModified() == mirror.lastModified());
}

// The modification time a copy gets: its source's, so that the next mirror can tell by size
// and time that it is unchanged. A source written within the last two seconds may be written
// again within the same tick of the file system's clock without its time changing; its copy
// gets a time a second older instead, so that the next mirror copies it again.
QDateTime copyTime(const QDateTime& sourceTime)
{
    constexpr qint64 settledMs = 2000;
    return sourceTime.msecsTo(QDateTime::currentDateTimeUtc()) > settledMs ? sourceTime : sourceTime.addSecs(-1);
}

// Copies one file into a temporary file next to the target and renames it into place, so
// the target is never seen half written (an existing file is replaced in one step); the copy
// keeps the source's modification time (see copyTime).
bool copyFile(const QString& source, const QString& target, QString* error)
{
    QFile in;
    QString reason;
    if (!FileStorage::openRegularFile(in, source, &reason)) {
        return fail(error, QStringLiteral("%1 cannot be read: %2").arg(source, reason));
    }
    const QDateTime modified = copyTime(in.fileTime(QFileDevice::FileModificationTime)); // before the bytes are read
    QSaveFile out(target);
    // Unbuffered, so a full disk fails the write here and not in commit()'s unchecked flush.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return fail(error, QStringLiteral("%1 cannot be written: %2").arg(target, out.errorString()));
    }
    // Each reason is taken before the write is cancelled, which puts its own in its place.
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(copyChunkSize);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return fail(error, QStringLiteral("%1 cannot be read: %2").arg(source, in.errorString()));
        }
        if (!FileStorage::writeAll(out, chunk)) {
            fail(error, QStringLiteral("%1 cannot be written: %2").arg(target, out.errorString()));
            out.cancelWriting();
            return false;
        }
    }
    // A time that cannot be set only costs a copy more next time.
    if (out.flush()) {
        out.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    if (!out.commit()) {
        return fail(error, QStringLiteral("%1 cannot be written: %2").arg(target, out.errorString()));
    }
    return true;
}

// Copies one entry: a folder is created empty (its entries are copied one by one, each under
// the exclusion rule), a file is copied whole. Nothing already at the target is replaced,
// except a file by a file when `replaceFile` is true.
bool copyEntry(const QString& source, const QString& target, QString* error, bool replaceFile = false)
{
    const QFileInfo sourceInfo(source);
    const QFileInfo targetInfo(target);
    const bool replaces = replaceFile && localKind(sourceInfo) == EntryKind::File && mirrorKind(targetInfo) == EntryKind::File;
    if ((targetInfo.exists() || targetInfo.isSymLink()) && !replaces) {
        return fail(error, QStringLiteral("%1 exists already").arg(target));
    }
    if (sourceInfo.isDir()) {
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

// A library file that is there locally but cannot be read never replaces a mirror copy that
// can: the next read of the library takes it from that copy. One that is not there locally (the
// library was cleared) leaves nothing to keep in the mirror.
bool mirrorCopyWins(const QString& entry, const QString& local, const QString& mirror)
{
    const std::optional<LibraryFile> file = LibraryFiles::fileNamed(entry);
    const QFileInfo there(local);
    return file && (there.exists() || there.isSymLink()) && !LibraryFiles::reads(*file, local) &&
        LibraryFiles::reads(*file, mirror);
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

CloudDataManager::Folders CloudDataManager::folders()
{
    QMutexLocker lock(&m_mutex);
    if (!m_folders) {
        m_folders = Folders{AppPaths::documentsDir(), std::nullopt};
        if (const std::optional<QString> container = CloudContainer::containerPath(SettingsKeys::cloudFolderPath())) {
            m_folders->cloud = CloudContainer::documentsPath(*container);
        }
    }
    return *m_folders;
}

void CloudDataManager::startOver()
{
    QMutexLocker lock(&m_mutex);
    m_folders.reset();
    m_libraryRead = false;
    m_changesAwaitingRead.clear();
}

void CloudDataManager::installAsMirror()
{
    LibraryFiles::setMirror([] { shared().copyToCloud(); },
                            [](const QString& name) -> std::optional<QString> {
                                const std::optional<QString> cloud = shared().cloudDocumentsURL();
                                return cloud ? std::optional(*cloud + u'/' + name) : std::nullopt;
                            });
}

bool CloudDataManager::isExcluded(const QString& relativePath)
{
    return relativePath.contains(QStringLiteral("downloaded"));
}

void CloudDataManager::deleteFiles(const QString& folder)
{
    deleteEntries(folder, [](const QString&) { return true; });
}

void CloudDataManager::deleteEntries(const QString& folder, const std::function<bool(const QString&)>& shouldDelete)
{
    QMutexLocker lock(&m_mutex);
    QStringList entries = deepEntries(folder);
    std::reverse(entries.begin(), entries.end()); // a folder's contents before the folder
    for (const QString& entry : std::as_const(entries)) {
        if (isExcluded(entry) || !shouldDelete(entry)) {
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
    // Ends as emptying the mirror and copying the whole folder into it would, without
    // copying what the mirror holds already: a folder stays when the local one is a folder,
    // a file when the local one is a file (replaced in place below unless it has the same
    // size and modification time), and a library file's copy that reads when the local one
    // does not (a FIFO, a link that leads nowhere); everything else in the mirror goes. Only
    // folders and regular files are copied.
    QMutexLocker lock(&m_mutex);
    const Folders decided = folders();
    if (!decided.cloud) {
        Console::print(QStringLiteral("iCloud not enabled"));
        return;
    }
    const QString& local = decided.local;
    const QString& cloud = *decided.cloud;
    deleteEntries(cloud, [&](const QString& entry) {
        const QString source = local + u'/' + entry;
        const QString target = cloud + u'/' + entry;
        const EntryKind kind = mirrorKind(QFileInfo(target));
        return (kind == EntryKind::Other || kind != localKind(QFileInfo(source))) && !mirrorCopyWins(entry, source, target);
    });
    for (const QString& entry : deepEntries(local)) {
        const QString source = local + u'/' + entry;
        const QString target = cloud + u'/' + entry;
        if (isExcluded(entry) || isMirrored(QFileInfo(source), QFileInfo(target))) {
            continue;
        }
        if (mirrorCopyWins(entry, source, target)) {
            Console::print(QStringLiteral("Failed to move file to Cloud : %1 cannot be read, and the copy in iCloud can").arg(source));
            continue;
        }
        // Neither a folder nor a regular file (a FIFO, a device, a link leading nowhere, such as
        // those kept aside as unreadable): nothing to mirror, and nothing to tell at every run.
        if (localKind(QFileInfo(source)) == EntryKind::Other) {
            continue;
        }
        QString error;
        if (copyEntry(source, target, &error, true)) {
            Console::print(QStringLiteral("Copied to iCloud"));
        } else {
            Console::print(QStringLiteral("Failed to move file to Cloud : ") + error);
        }
    }
}

void CloudDataManager::restoreFromCloud()
{
    QMutexLocker lock(&m_mutex);
    const std::optional<QString> cloud = folders().cloud;
    QStringList cloudEntries;
    if (cloud) {
        cloudEntries = deepEntries(*cloud);
        const std::optional<QString> container = CloudContainer::containerPath(SettingsKeys::cloudFolderPath());
        if (!container) {
            Console::print(QStringLiteral("ERROR: Cannot get ubiquity container"));
        } else if (const QString documents = CloudContainer::documentsPath(*container);
                   !QFileInfo::exists(documents) && !QDir().mkpath(documents)) {
            Console::print(QStringLiteral("ERROR: Cannot create /Documents on iCloud"));
        }
    }

    onMainThread([this] { readLibrary(); });
    if (cloud) {
        copyBackMissing(*cloud, cloudEntries);
    }
    // Only after the copies back: a change saved earlier would mirror the local folder over
    // cloud files that have not come back yet. Lists a failed save left behind are tried
    // again at each restore.
    onMainThread([this] {
        finishFirstRead();
        LibraryFiles::saveUnsaved();
        emit libraryFilesRead();
    });
}

void CloudDataManager::copyBackMissing(const QString& cloud, const QStringList& cloudEntries)
{
    const QString local = folders().local;
    QDir().mkpath(local); // a fresh installation has no documents folder yet
    for (const QString& entry : cloudEntries) {
        if (isExcluded(entry)) {
            continue;
        }
        QString error;
        if (copyEntry(cloud + u'/' + entry, local + u'/' + entry, &error)) {
            Console::print(QStringLiteral("Moved to local dir"));
            onMainThread([this] { rereadLibraryAfterCopy(); });
        } else {
            Console::print(QStringLiteral("Failed to move file to local dir : ") + error);
        }
    }
}

void CloudDataManager::afterLibraryRead(std::function<void()> change)
{
    if (m_libraryRead) {
        change();
    } else {
        m_changesAwaitingRead.append(std::move(change));
    }
}

void CloudDataManager::finishFirstRead()
{
    if (m_libraryRead) {
        return;
    }
    m_libraryRead = true;
    const QList<std::function<void()>> changes = std::exchange(m_changesAwaitingRead, {});
    for (const std::function<void()>& change : changes) {
        change();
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
