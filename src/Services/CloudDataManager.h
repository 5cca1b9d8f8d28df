#pragma once
// The library mirror: a copy of the documents folder's folders and regular files, downloads
// left out, in the synced folder's container ("<cloudFolder>/Velloraph/Documents"). After each successful save the
// mirror is made equal to the local folder, copying only the files whose copy differs in size
// or modification time (copyToCloud); when the window first shows, when it becomes active
// and when the list panel's section changes, the library files are read into GlobalStruct and
// the mirror's files that are missing locally are copied back (restoreFromCloud). Local files
// always win, but for a library file that cannot be read: it never replaces a mirror copy
// that can, and the library's read takes the list from that copy (LibraryFiles). Each
// restore also tries again the saves of lists that a failed save left behind.
//
// Both run synchronously on the calling thread, one at a time (download threads call
// copyToCloud while the GUI thread may be mirroring too). GlobalStruct is only changed on the
// GUI thread, and the notifications are posted there: from another thread the reading of the
// library files is handed to the main queue.
#include <QList>
#include <QRecursiveMutex>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class CloudDataManager : public QObject {
    Q_OBJECT
public:
    static CloudDataManager& shared();

    // Makes copyToCloud the step that follows every successful save of a library file.
    static void installAsMirror();

    // Both decided once, on first use: a cloud folder chosen later in the run is used from
    // the next start on.
    QString localDocumentsURL() { return folders().local; }
    std::optional<QString> cloudDocumentsURL() { return folders().cloud; }

    void copyToCloud();
    void restoreFromCloud();

    // Whether a restoreFromCloud has read the library files in this run (GUI thread).
    bool libraryRead() const { return m_libraryRead; }
    // Runs `change` on the GUI thread once the library files have been read: at once when
    // they have, else right after the first restoreFromCloud, in the order of the calls. For
    // changes of the library lists that may come before the first read (an import at launch,
    // a played mark of a restored episode), which must be made to the lists read from disk.
    void afterLibraryRead(std::function<void()> change);
    // How many changes wait for the first read.
    qsizetype changesAwaitingRead() const { return m_changesAwaitingRead.size(); }

    // Removes every entry of the folder, at any depth, that the exclusion rule leaves alone.
    void deleteFiles(const QString& folder);

    // An entry whose path relative to the mirrored folder contains "downloaded" is never
    // copied or deleted: the downloads folder and anything named like it.
    static bool isExcluded(const QString& relativePath);

    // Makes the manager as the next start of the program finds it: the folders are decided
    // again at their next use and the library counts as unread. For tests, which play many
    // starts in one process (GUI thread).
    void startOver();

signals:
    // Each restoreFromCloud has read the library files and copied back what the mirror held
    // that was missing here (GUI thread): the lists may differ from what the screens show.
    void libraryFilesRead();

private:
    struct Folders {
        QString local;
        std::optional<QString> cloud;
    };

    CloudDataManager() = default;
    Folders folders();

    // Removes the entries of the folder, at any depth and contents first, that the exclusion
    // rule leaves alone and `shouldDelete` (given the relative path) picks.
    void deleteEntries(const QString& folder, const std::function<bool(const QString&)>& shouldDelete);
    void copyBackMissing(const QString& cloud, const QStringList& cloudEntries);
    void readLibrary();
    void rereadLibraryAfterCopy();
    void finishFirstRead();

    std::optional<Folders> m_folders; // decided at their first use
    QRecursiveMutex m_mutex; // recursive: a notification handler may save, which mirrors
    bool m_libraryRead = false;
    QList<std::function<void()>> m_changesAwaitingRead;
};
