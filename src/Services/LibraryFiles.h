#pragma once
// The library files of the documents folder and the one save sequence every feature uses.
//
// Saving: the caller changes the GlobalStruct member, then calls save(file). save writes the
// whole member to its file atomically; only when that succeeded does it run the cloud mirror
// (unless Mirror::Skip, for the playback tick's saves and the scene's resign save). A failed
// save prints "error saving" ("error saving time" for the position file) after one line with
// the reason ("<name> was not saved: <reason>"), leaves the old file as it was and memory as
// the caller left it. Both lines are printed once for failures in a row: a file whose save
// failed is told about again only after it was saved (a full disk fails the position's save
// every second).
//
// Reading: read(file) decodes the file strictly and replaces the member only on success. On
// failure it keeps the member, prints the file's own text ("error retrieving bookmarked",
// "error retrieving queued", "error retrieving marked", "error retrieving extra",
// "error retrieving current", "error retrieving time") and returns false; callers add nothing.
// A file that is present but undecodable gets one line more before that text, saying why:
// "<name> is unreadable: <reason>".
//
// A file that is present but cannot be decoded is never lost: before the first save that
// would replace it, it is kept as "<name>.unreadable".
//
// A file that is present but cannot be decoded gives way to the cloud mirror's copy when that
// one reads: the member is taken from the copy ("read <name> from its iCloud copy") and saved
// in the local file's place at once, the damaged file kept aside as above. So a list saved
// later always holds what the copy held, never a list started afresh over it.
//
// A list is never written before it has been read in this run: saving a list file whose read
// has not been tried yet writes nothing and prints "<name> is not saved: it has not been read
// yet". Otherwise a list filled before the read (an import, a played mark) would replace the
// subscriptions or marks on disk. The position file is exempt: it is one number that every
// tick of an episode started in this run replaces.
//
// A list whose save failed (a full disk) holds changes its file lacks: until it is saved, a
// read leaves the member as it is ("<name> is not read again: it holds changes not saved
// yet"), and the save is tried again with the save of any list and by saveUnsaved(), quietly,
// until it succeeds ("<name> is saved now, with the changes that could not be saved before").
// A save that writes such a list runs the mirror, even one that skips it for its own file.
#include <QString>
#include <functional>
#include <optional>

enum class LibraryFile {
    BookmarkedPodcasts, // GlobalStruct::bookmarkedPodcasts: array of podcast objects
    QueuedEpisodes,     // GlobalStruct::queuedEpisodes: array of episode objects
    MarkedEpisodes,     // GlobalStruct::markedEpisodes: array of stream addresses
    ExtraDetails,       // GlobalStruct::extraDetails: array of one podcast title
    CurrentEpisode,     // GlobalStruct::currentEpisode: array of one episode object
    CurrentEpisodeTime, // GlobalStruct::currentEpisodeTime: one bare number (32-bit float)
};

namespace LibraryFiles {

inline const QString bookmarkedPodcastsName = QStringLiteral("bookmarkedPodcasts.json");
inline const QString queuedEpisodesName = QStringLiteral("queuedEpisodes.json");
inline const QString markedEpisodesName = QStringLiteral("markedEpisodes.json");
inline const QString extraDetailsName = QStringLiteral("extraDetails.json");
inline const QString currentEpisodeName = QStringLiteral("currentEp.json");
inline const QString currentEpisodeTimeName = QStringLiteral("currentEpTime.json");

// The file's name, relative to the documents folder.
QString fileName(LibraryFile file);

enum class Mirror { Run, Skip };

// The save sequence (see above). True when the file was written.
bool save(LibraryFile file, Mirror mirror = Mirror::Run);

// The save sequence of the subscriptions, with the encoding and the writing on a thread of
// their own: for a list so long that they would stall the window (an import of thousands of
// feeds saves once a second). The list is taken as it stands now. Once it is written the
// mirror runs on another thread (the mirror reads what it copies, which takes as long), and
// the lines follow on the GUI thread; lists a failed save left behind wait for the next save
// or restore to be tried again. Every later save and read of a library file first waits for
// the background saves before it, so that the files are written in the order of their saves
// and read as they left them.
void saveSubscriptionsInBackground();

// Reads the file into its member (see above). True when the member was replaced.
bool read(LibraryFile file);

// What runs after a successful save: the cloud mirror's copy (on a thread of its own after a
// background save); and where the mirror keeps its copy of a file given by name (an absolute
// path; none when it has none). Nothing until set.
void setMirror(std::function<void()> mirror, std::function<std::optional<QString>(const QString& name)> mirrorCopy = {});

// Whether the file at the absolute path decodes as the library file's contents.
bool reads(LibraryFile file, const QString& path);

// The library file of that name (relative to the documents folder), if it is one.
std::optional<LibraryFile> fileNamed(const QString& name);

// Tries again to save the lists whose last save failed (see above), running the mirror once
// when one was saved. For each activation of the window.
void saveUnsaved();

// Forgets the lists whose save failed, so that nothing held before is saved again: for
// clearing the library, which leaves none of it.
void forgetUnsaved();

// Forgets which files this run has read, found unreadable or could not save, as the next
// start of the program would. For tests, which play many starts in one process.
void startOver();

} // namespace LibraryFiles
