#pragma once
// The chapter frames (CHAP) of an ID3v2.3 or ID3v2.4 tag at the head of an MP3 file.
// libavformat turns a CHAP frame without a title into a chapter titled with the frame's
// element id, so the tag is read here to tell a missing title from a real one.
#include "platform/media/ChapterReader.h"

#include <QByteArray>
#include <optional>

namespace Id3Chapters {

constexpr int headerSize = 10;

// The whole size of the tag (header, frames and footer) from its first ten bytes; nullopt
// when they do not start an ID3v2 tag.
std::optional<qint64> tagSize(const QByteArray& header);

// The chapters of a complete tag in the order of the file; nullopt when the tag is malformed
// or of a version without chapters.
std::optional<QList<AudioChapter>> parse(const QByteArray& tag);

} // namespace Id3Chapters
