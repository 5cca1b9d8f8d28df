#pragma once
// Where an episode's downloaded copy lives in the documents folder: "downloaded/" + the title
// with every space as "%20" and every "/" as "%2F" (so a title such as "Part 1/2" stays one
// file name) + the extension. NUL characters are dropped. A title with a ".." path component
// is refused: such an episode counts as not downloaded and nothing is written or removed for it.
// Two episodes with the same title share one file.
#include <QString>
#include <optional>

namespace DownloadPaths {

inline const QString mp3Extension = QStringLiteral(".mp3");
inline const QString m4aExtension = QStringLiteral(".m4a");

// The copy's path relative to the documents folder; nullopt for a refused title.
std::optional<QString> relativePath(const QString& title, const QString& extension = mp3Extension);

// The absolute path of the existing ".mp3" copy; nullopt when there is none or the title is
// refused. An ".m4a" file of the same name (the clip screen's side copy) is not a download.
std::optional<QString> existingCopy(const QString& title);

inline bool isDownloaded(const QString& title)
{
    return existingCopy(title).has_value();
}

} // namespace DownloadPaths
