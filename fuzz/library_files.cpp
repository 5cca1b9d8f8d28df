// The six library files after a crash, another program or a sync client wrote them: whatever
// the program reads, it must save, and what it saves must read back as the same library.
#include "FuzzSupport.h"
#include "Model/GlobalStruct.h"
#include "Services/LibraryFiles.h"
#include "platform/foundation/FileStorage.h"
#include "platform/foundation/Json.h"

namespace {

// The member of the file as JSON text, to compare two states of it.
QByteArray memberText(LibraryFile file)
{
    switch (file) {
    case LibraryFile::BookmarkedPodcasts:
        return Json::write(Podcast::toJsonArray(GlobalStruct::bookmarkedPodcasts)).value_or("unwritable");
    case LibraryFile::QueuedEpisodes:
        return Json::write(Episode::toJsonArray(GlobalStruct::queuedEpisodes)).value_or("unwritable");
    case LibraryFile::MarkedEpisodes:
        return GlobalStruct::markedEpisodes.join(QChar(0)).toUtf8();
    case LibraryFile::ExtraDetails:
        return GlobalStruct::extraDetails.join(QChar(0)).toUtf8();
    case LibraryFile::CurrentEpisode:
        return Json::write(Episode::toJsonArray(GlobalStruct::currentEpisode)).value_or("unwritable");
    case LibraryFile::CurrentEpisodeTime:
        return QByteArray::number(GlobalStruct::currentEpisodeTime, 'g', 9);
    }
    return {};
}

void clearMember(LibraryFile file)
{
    GlobalStruct::bookmarkedPodcasts.clear();
    GlobalStruct::queuedEpisodes.clear();
    GlobalStruct::markedEpisodes.clear();
    GlobalStruct::extraDetails.clear();
    GlobalStruct::currentEpisode.clear();
    GlobalStruct::currentEpisodeTime = file == LibraryFile::CurrentEpisodeTime ? -1.0f : 0.0f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const auto file = static_cast<LibraryFile>(data[0] % 6);
    const QString name = LibraryFiles::fileName(file);
    clearMember(file);
    Fuzz::check(FileStorage::saveBytes(name, Fuzz::bytes(data + 1, size - 1)), "the fuzz input could not be written");
    if (!LibraryFiles::read(file)) {
        FileStorage::remove(name);
        return 0;
    }
    const QByteArray read = memberText(file);
    Fuzz::check(LibraryFiles::save(file, LibraryFiles::Mirror::Skip), "a library read but not saved", name);
    clearMember(file);
    Fuzz::check(LibraryFiles::read(file), "a saved library file that does not read back", name);
    Fuzz::check(memberText(file) == read, "a library changed by its save",
                [&] { return QString::fromUtf8(read + " -> " + memberText(file)); });
    FileStorage::remove(name);
    return 0;
}
