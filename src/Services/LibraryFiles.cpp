#include "Services/LibraryFiles.h"

#include "Model/GlobalStruct.h"
#include "Model/StrictJson.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileStorage.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/MainQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <atomic>
#include <charconv>
#include <cmath>
#include <memory>

namespace {

std::function<void()>& mirrorHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<std::optional<QString>(const QString&)>& mirrorCopyHook()
{
    static std::function<std::optional<QString>(const QString&)> hook;
    return hook;
}

constexpr LibraryFile allFiles[] = {LibraryFile::BookmarkedPodcasts, LibraryFile::QueuedEpisodes,
                                    LibraryFile::MarkedEpisodes,     LibraryFile::ExtraDetails,
                                    LibraryFile::CurrentEpisode,     LibraryFile::CurrentEpisodeTime};

// Files found present but undecodable, kept aside before they are next replaced.
QSet<LibraryFile>& unreadableFiles()
{
    static QSet<LibraryFile> files;
    return files;
}

// Files whose read has been tried in this run, whatever it found.
QSet<LibraryFile>& readFiles()
{
    static QSet<LibraryFile> files;
    return files;
}

// Lists whose last save failed: the member holds changes that its file lacks.
QSet<LibraryFile>& unsavedFiles()
{
    static QSet<LibraryFile> files;
    return files;
}

// Files whose failed save was told and that have not been saved since: a failure that
// repeats (the position's save every second on a full disk) is told once.
QSet<LibraryFile>& toldFailures()
{
    static QSet<LibraryFile> files;
    return files;
}

// Every file but the position, which is one number that each tick replaces.
bool isList(LibraryFile file)
{
    return file != LibraryFile::CurrentEpisodeTime;
}

// A list is saved only once read.
bool mayBeSaved(LibraryFile file)
{
    return !isList(file) || readFiles().contains(file);
}

QString failedReadText(LibraryFile file)
{
    switch (file) {
    case LibraryFile::BookmarkedPodcasts:
        return QStringLiteral("error retrieving bookmarked");
    case LibraryFile::QueuedEpisodes:
        return QStringLiteral("error retrieving queued");
    case LibraryFile::MarkedEpisodes:
        return QStringLiteral("error retrieving marked");
    case LibraryFile::ExtraDetails:
        return QStringLiteral("error retrieving extra");
    case LibraryFile::CurrentEpisode:
        return QStringLiteral("error retrieving current");
    case LibraryFile::CurrentEpisodeTime:
        return QStringLiteral("error retrieving time");
    }
    return {};
}

QJsonArray stringArray(const QStringList& texts)
{
    return QJsonArray::fromStringList(texts);
}

std::optional<QStringList> stringListFromJson(const QJsonValue& value, QString* error)
{
    return StrictJson::decodeList<QStringList>(
        value,
        [](const QJsonValue& element, QString* e) -> std::optional<QString> {
            if (!element.isString()) {
                *e = QStringLiteral("not a string");
                return std::nullopt;
            }
            return element.toString();
        },
        error);
}

// The position in the shortest text that reads back as the same 32-bit float (0.1f as "0.1").
std::optional<QByteArray> timeText(float seconds)
{
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return QByteArray(buffer, int(result.ptr - buffer));
}

// The position is read from its own text: through a double, the shortest texts of a few
// floats round to a neighbouring float (7.038531e-26 does), and the largest float's text
// lies just beyond the float range as a double.
std::optional<float> timeFromJson(const QJsonValue& value, const QByteArray& text, QString* error)
{
    const QByteArray number = text.trimmed();
    float seconds = 0;
    const auto [end, status] = std::from_chars(number.cbegin(), number.cend(), seconds);
    if (value.isDouble() && end == number.cend()) {
        if (status == std::errc()) {
            return seconds;
        }
        if (status == std::errc::result_out_of_range && std::fabs(value.toDouble()) < 1) {
            return float(value.toDouble()); // too small for a float: zero
        }
    }
    *error = QStringLiteral("expected a number within the range of a 32-bit float");
    return std::nullopt;
}

bool write(LibraryFile file, QString* error)
{
    const QString name = LibraryFiles::fileName(file);
    switch (file) {
    case LibraryFile::BookmarkedPodcasts:
        return FileStorage::save(name, Podcast::toJsonArray(GlobalStruct::bookmarkedPodcasts), error);
    case LibraryFile::QueuedEpisodes:
        return FileStorage::save(name, Episode::toJsonArray(GlobalStruct::queuedEpisodes), error);
    case LibraryFile::MarkedEpisodes:
        return FileStorage::save(name, stringArray(GlobalStruct::markedEpisodes), error);
    case LibraryFile::ExtraDetails:
        return FileStorage::save(name, stringArray(GlobalStruct::extraDetails), error);
    case LibraryFile::CurrentEpisode:
        return FileStorage::save(name, Episode::toJsonArray(GlobalStruct::currentEpisode), error);
    case LibraryFile::CurrentEpisodeTime: {
        const std::optional<QByteArray> text = timeText(GlobalStruct::currentEpisodeTime);
        if (!text) {
            *error = QStringLiteral("the position is not a finite number");
            return false;
        }
        return FileStorage::saveBytes(name, *text, error);
    }
    }
    return false;
}

enum class Decoded { Stored, Checked };

// Moves a decoded value into its member when it is to be stored; false when decoding failed.
template <typename Value, typename Member>
bool store(std::optional<Value> decoded, Member& member, Decoded use)
{
    if (!decoded) {
        return false;
    }
    if (use == Decoded::Stored) {
        member = std::move(*decoded);
    }
    return true;
}

// Decodes the file's text, into its member when `use` says so; false (with *error) leaves the
// member as it was.
bool decode(LibraryFile file, const QByteArray& text, Decoded use, QString* error)
{
    const std::optional<QJsonValue> parsed = Json::parse(text, error);
    if (!parsed) {
        return false;
    }
    const QJsonValue& value = *parsed;
    switch (file) {
    case LibraryFile::BookmarkedPodcasts:
        return store(Podcast::listFromJson(value, error), GlobalStruct::bookmarkedPodcasts, use);
    case LibraryFile::QueuedEpisodes:
        return store(Episode::listFromJson(value, error), GlobalStruct::queuedEpisodes, use);
    case LibraryFile::MarkedEpisodes:
        return store(stringListFromJson(value, error), GlobalStruct::markedEpisodes, use);
    case LibraryFile::ExtraDetails:
        return store(stringListFromJson(value, error), GlobalStruct::extraDetails, use);
    case LibraryFile::CurrentEpisode:
        return store(Episode::listFromJson(value, error), GlobalStruct::currentEpisode, use);
    case LibraryFile::CurrentEpisodeTime:
        return store(timeFromJson(value, text, error), GlobalStruct::currentEpisodeTime, use);
    }
    return false;
}

// The file's path when something is there: a link counts, whether or not it leads to a file
// (one that leads nowhere or round in a loop is an unreadable file, not a missing one).
std::optional<QString> occupiedPath(const QString& name)
{
    const std::optional<QString> path = FileStorage::absolutePath(name);
    if (!path) {
        return std::nullopt;
    }
    const QFileInfo info(*path);
    return info.exists() || info.isSymLink() ? path : std::nullopt;
}

// Moves an undecodable file aside before it is replaced. False when it could not be kept,
// in which case the save must not go ahead.
bool keepUnreadableCopy(LibraryFile file)
{
    if (!unreadableFiles().contains(file)) {
        return true;
    }
    const QString name = LibraryFiles::fileName(file);
    const std::optional<QString> path = occupiedPath(name);
    if (!path) {
        unreadableFiles().remove(file);
        return true;
    }
    // An earlier kept copy is never replaced: a later one gets a number.
    QString suffix = QStringLiteral(".unreadable");
    for (int n = 2; QFileInfo::exists(*path + suffix) || QFileInfo(*path + suffix).isSymLink(); ++n) {
        suffix = QStringLiteral(".unreadable.%1").arg(n);
    }
    const QString keptName = name + suffix;
    if (!QFile::rename(*path, *path + suffix)) {
        Console::print(QStringLiteral("could not keep unreadable %1 as %2").arg(name, keptName));
        return false;
    }
    unreadableFiles().remove(file);
    Console::print(QStringLiteral("kept unreadable %1 as %2").arg(name, keptName));
    return true;
}

// The console lines of one try at writing the file (`kept`: its unreadable copy was kept
// aside first; `error`: why it was not written), which a failure gives only when the file's
// last save did not fail already (a retry's failure was told when the save first failed). A
// list that could not be written is remembered, so that it is tried again and not read over
// until it is saved. True when it was written.
bool tell(LibraryFile file, bool kept, bool written, const QString& error)
{
    const QString name = LibraryFiles::fileName(file);
    if (!written) {
        // A full disk or a read-only folder: the old file stays, and the reason is told once.
        if (!toldFailures().contains(file)) {
            if (kept) {
                Console::print(QStringLiteral("%1 was not saved: %2").arg(name, error));
            }
            Console::print(isList(file) ? QStringLiteral("error saving") : QStringLiteral("error saving time"));
            toldFailures().insert(file);
        }
        if (isList(file)) {
            unsavedFiles().insert(file);
        }
        return false;
    }
    toldFailures().remove(file);
    if (unsavedFiles().remove(file)) {
        Console::print(QStringLiteral("%1 is saved now, with the changes that could not be saved before").arg(name));
    }
    return true;
}

// One try at writing the file, with the save sequence's console lines.
bool writeAndTell(LibraryFile file)
{
    QString error;
    const bool kept = keepUnreadableCopy(file);
    const bool written = kept && write(file, &error);
    return tell(file, kept, written, error);
}

// Tries again every list whose save failed, but `except`; true when one of them was saved.
bool writeUnsaved(std::optional<LibraryFile> except = std::nullopt)
{
    bool saved = false;
    for (LibraryFile file : allFiles) {
        if (file != except && unsavedFiles().contains(file)) {
            saved = writeAndTell(file) || saved;
        }
    }
    return saved;
}

void runMirror()
{
    if (mirrorHook()) {
        mirrorHook()();
    }
}

// A save of the subscriptions handed to the writer thread.
struct BackgroundSave {
    bool written = false;
    QString error;
    std::atomic<bool> done = false; // set last: the two above are the writer's until then
};

// The saves handed to the writer and not told yet, oldest first (GUI thread).
QList<std::shared_ptr<BackgroundSave>>& backgroundSaves()
{
    static QList<std::shared_ptr<BackgroundSave>> saves;
    return saves;
}

// One thread, so that the files are written in the order of their saves.
QThreadPool& writer()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

// The mirror runs of the background saves, one at a time. Not on the writer: the GUI thread
// waits for the writer (below), and may hold the mirror's lock meanwhile (a read of the
// library during a restore), which a mirror run takes.
QThreadPool& mirrorRuns()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

// Tells the background saves that have been written or failed, oldest first, as save() tells
// its own. The lists a failed save left behind are tried again by the next save or restore,
// not here: this may run within a read of the library, which must not mirror.
void tellBackgroundSaves()
{
    while (!backgroundSaves().isEmpty() && backgroundSaves().first()->done) {
        const std::shared_ptr<BackgroundSave> save = backgroundSaves().takeFirst();
        tell(LibraryFile::BookmarkedPodcasts, true, save->written, save->error);
    }
}

// Waits for the background saves still being written and tells them, so that whatever comes
// next (a save, a read) finds the files as the saves before it left them.
void settleBackgroundSaves()
{
    if (!backgroundSaves().isEmpty()) {
        writer().waitForDone();
        tellBackgroundSaves();
    }
}

// A damaged local file gives way to a mirror copy that reads: the member is taken from the
// copy and saved in the file's place (the damaged file kept aside first), without running the
// mirror, whose files may not all have come back yet. False when there is no such copy.
bool readMirrorCopy(LibraryFile file)
{
    const QString name = LibraryFiles::fileName(file);
    const std::optional<QString> copy = mirrorCopyHook() ? mirrorCopyHook()(name) : std::nullopt;
    const std::optional<QByteArray> text = copy ? FileStorage::readRegularFile(*copy) : std::nullopt;
    QString error;
    if (!text || !decode(file, *text, Decoded::Stored, &error)) {
        return false;
    }
    Console::print(QStringLiteral("read %1 from its iCloud copy").arg(name));
    writeAndTell(file);
    return true;
}

} // namespace

QString LibraryFiles::fileName(LibraryFile file)
{
    switch (file) {
    case LibraryFile::BookmarkedPodcasts:
        return bookmarkedPodcastsName;
    case LibraryFile::QueuedEpisodes:
        return queuedEpisodesName;
    case LibraryFile::MarkedEpisodes:
        return markedEpisodesName;
    case LibraryFile::ExtraDetails:
        return extraDetailsName;
    case LibraryFile::CurrentEpisode:
        return currentEpisodeName;
    case LibraryFile::CurrentEpisodeTime:
        return currentEpisodeTimeName;
    }
    return {};
}

bool LibraryFiles::save(LibraryFile file, Mirror mirror)
{
    settleBackgroundSaves();
    if (!mayBeSaved(file)) {
        Console::print(QStringLiteral("%1 is not saved: it has not been read yet").arg(fileName(file)));
        return false;
    }
    const bool saved = writeAndTell(file);
    // Lists a failed save left behind are tried again with each list's save, not with the
    // position's of every second. One written now is mirrored whatever this save asked: its
    // own save would have been.
    const bool savedEarlier = isList(file) && writeUnsaved(file);
    if ((saved && mirror == Mirror::Run) || savedEarlier) {
        runMirror();
    }
    return saved;
}

void LibraryFiles::saveSubscriptionsInBackground()
{
    const LibraryFile file = LibraryFile::BookmarkedPodcasts;
    if (!mayBeSaved(file)) {
        Console::print(QStringLiteral("%1 is not saved: it has not been read yet").arg(fileName(file)));
        return;
    }
    const std::optional<QString> path = FileStorage::absolutePath(fileName(file)); // this run's folder, whenever it is written
    if (!keepUnreadableCopy(file) || !path) {
        tell(file, false, false, {});
        return;
    }
    auto save = std::make_shared<BackgroundSave>();
    backgroundSaves().append(save);
    // The records of a podcast never change, so the list as it stands now can be encoded there.
    writer().start([save, path = *path, podcasts = GlobalStruct::bookmarkedPodcasts, mirror = mirrorHook()] {
        const std::optional<QByteArray> text = Json::write(Podcast::toJsonArray(podcasts));
        if (!text) {
            save->error = QStringLiteral("the value holds a number that JSON cannot represent");
        }
        save->written = text && FileStorage::writeFileAtomically(path, *text, &save->error);
        if (save->written && mirror) {
            mirrorRuns().start(mirror);
        }
        save->done = true;
        MainQueue::async(tellBackgroundSaves);
    });
}

bool LibraryFiles::read(LibraryFile file)
{
    settleBackgroundSaves();
    const QString name = fileName(file);
    readFiles().insert(file);
    if (unsavedFiles().contains(file)) {
        Console::print(QStringLiteral("%1 is not read again: it holds changes not saved yet").arg(name));
        return false;
    }
    QString error;
    const std::optional<QByteArray> text = FileStorage::readBytes(name, &error);
    if (text && decode(file, *text, Decoded::Stored, &error)) {
        unreadableFiles().remove(file);
        return true;
    }
    if (occupiedPath(name)) {
        unreadableFiles().insert(file);
        Console::print(QStringLiteral("%1 is unreadable: %2").arg(name, error));
        if (readMirrorCopy(file)) {
            return true;
        }
    }
    Console::print(failedReadText(file));
    return false;
}

bool LibraryFiles::reads(LibraryFile file, const QString& path)
{
    const std::optional<QByteArray> text = FileStorage::readRegularFile(path);
    QString error;
    return text && decode(file, *text, Decoded::Checked, &error);
}

std::optional<LibraryFile> LibraryFiles::fileNamed(const QString& name)
{
    for (LibraryFile file : allFiles) {
        if (fileName(file) == name) {
            return file;
        }
    }
    return std::nullopt;
}

void LibraryFiles::saveUnsaved()
{
    settleBackgroundSaves();
    if (writeUnsaved()) {
        runMirror();
    }
}

void LibraryFiles::forgetUnsaved()
{
    settleBackgroundSaves();
    unsavedFiles().clear();
}

void LibraryFiles::setMirror(std::function<void()> mirror, std::function<std::optional<QString>(const QString& name)> mirrorCopy)
{
    // A background save's mirror run calls the hook it was saved with: it ends before that hook
    // is replaced (a test's hook goes with its test).
    writer().waitForDone();
    mirrorRuns().waitForDone();
    mirrorHook() = std::move(mirror);
    mirrorCopyHook() = std::move(mirrorCopy);
}

void LibraryFiles::startOver()
{
    settleBackgroundSaves();
    mirrorRuns().waitForDone();
    readFiles().clear();
    unreadableFiles().clear();
    unsavedFiles().clear();
    toldFailures().clear();
}
