#pragma once
// Where an episode's downloaded copy lives in the documents folder, the one rule for the
// downloads and for every look-up of a copy.
//
// The title's name: the title with every space as "%20", every "/" as "%2F" (so a title such as
// "Part 1/2" stays one file name) and every control character as its UTF-8 bytes in "%XX" form;
// NUL characters are dropped. A title with a ".." path component is refused: such an episode
// counts as not downloaded and nothing is written or removed for it. A name is cut at a
// character boundary so that it and its ending fit the 255 bytes of a file name.
//
// The copy of an episode is "downloaded/" + the title's name + ".mp3", and records its stream
// address with the file (FileOrigin). An episode whose name is taken by another episode's copy
// (two podcasts' "Welcome"), or whose file system records no addresses, gets the distinct name
// "downloaded/" + the title's name + "-" + 8 hexadecimal digits of its stream address's SHA-256
// + ".mp3" instead. A file is an episode's copy when it records the episode's stream address
// or records none (copies made before addresses were recorded stay usable), so no episode
// plays another's copy; a new download of the title takes over a copy that records none.
#include "Model/Episode.h"

#include <QString>
#include <optional>

namespace DownloadPaths {

inline const QString mp3Extension = QStringLiteral(".mp3");
inline const QString m4aExtension = QStringLiteral(".m4a");

// The text with every control character as its UTF-8 bytes in "%XX" form, as in the title's
// name: also for console lines, which must not carry a title's control characters raw.
QString controlsReplaced(const QString& text);

// "downloaded/" + the title's name + extension, relative to the documents folder; nullopt for
// a refused title.
std::optional<QString> relativePath(const QString& title, const QString& extension = mp3Extension);

// The absolute path of the episode's existing ".mp3" copy; nullopt when there is none or the
// title is refused. An ".m4a" file of the same name (the clip screen's side copy) is not a download.
std::optional<QString> existingCopy(const Episode& episode);

inline bool isDownloaded(const Episode& episode)
{
    return existingCopy(episode).has_value();
}

// The absolute path a download of the episode is received at before it is put in place: one
// file for each title and address, beside the copies; nullopt for a refused title.
std::optional<QString> receivingPath(const Episode& episode);

// The absolute path of the downloads folder, ending in "/".
QString folderPath();

// Whether the name of a file in the downloads folder is that of a receiving path, or of the
// temporary file that a receiving file is written through where the file system has no unnamed
// ones ("<receiving file's name>.XXXXXX").
bool isReceivingName(const QString& fileName);

// Moves a received file into place as the copy of the episode of that title and stream
// address, replacing its earlier copy. False (with *error) when the move fails.
bool putInPlace(const QString& receivedPath, const QString& title, const QString& streamUrl, QString* error);

} // namespace DownloadPaths
