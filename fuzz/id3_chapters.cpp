// The ID3v2 tag at the head of an MP3 file: the chapter frames, read from memory.
#include "FuzzSupport.h"
#include "platform/media/Id3Chapters.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray tag = Fuzz::bytes(data, size);
    if (const std::optional<qint64> tagSize = Id3Chapters::tagSize(tag)) {
        Fuzz::check(*tagSize >= Id3Chapters::headerSize, "a tag smaller than its header");
    }
    if (const std::optional<QList<AudioChapter>> chapters = Id3Chapters::parse(tag)) {
        for (const AudioChapter& chapter : *chapters) {
            Fuzz::check(std::isfinite(chapter.start) && chapter.start >= 0, "a chapter start that is negative or not finite");
        }
    }
    return 0;
}
