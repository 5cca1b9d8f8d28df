#pragma once
// The library mirror: a copy of the documents folder, downloads left out, in the synced
// folder's container ("<cloudFolder>/Velloraph/Documents"). After each successful save the
// mirror is replaced by the local folder (copyToCloud); when the window becomes active or the
// list panel's section changes, the library files are read into GlobalStruct and the mirror's
// files that are missing locally are copied back (restoreFromCloud). Local files always win.
//
// Both run synchronously on the calling thread, one at a time (download threads call
// copyToCloud while the GUI thread may be mirroring too). GlobalStruct is only changed on the
// GUI thread, and the notifications are posted there: from another thread the reading of the
// library files is handed to the main queue.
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

    // Both decided once, on first use.
    QString localDocumentsURL() const { return m_localDocuments; }
    std::optional<QString> cloudDocumentsURL() const { return m_cloudDocuments; }

    void copyToCloud();
    void restoreFromCloud();

    // Removes every entry of the folder, at any depth, that the exclusion rule leaves alone.
    void deleteFiles(const QString& folder);

    // An entry whose path relative to the mirrored folder contains "downloaded" is never
    // copied or deleted: the downloads folder and anything named like it.
    static bool isExcluded(const QString& relativePath);

private:
    CloudDataManager();

    // Removes the entries of the folder, at any depth and contents first, that the exclusion
    // rule leaves alone and `shouldDelete` (given the relative path) picks.
    void deleteEntries(const QString& folder, const std::function<bool(const QString&)>& shouldDelete);
    void readLibrary();
    void rereadLibraryAfterCopy();

    QString m_localDocuments;
    std::optional<QString> m_cloudDocuments;
    QRecursiveMutex m_mutex; // recursive: a notification handler may save, which mirrors
};
