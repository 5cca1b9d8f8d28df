/*
 * Reads the chapter list out of an ID3v2.3 or ID3v2.4 tag held in memory. tagSize works out the
 * tag's full length from its ten-byte header. parse checks that length, then drops the footer. For
 * version 3 it undoes whole-tag unsynchronisation, and it skips any extended header. It then
 * splits the body into frames. Each CHAP frame's body past its element id and four 32-bit fields
 * is split again, and its first TIT2 gives the title. Compressed or encrypted frames are passed
 * over, while any size that overruns the data fails the whole parse.
 */
#include "platform/media/Id3Chapters.h"

#include <QStringDecoder>

namespace {

quint32 bigEndian(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

std::optional<quint32> syncSafe(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    // Each byte carries seven bits, so a set high bit means the field is not sync-safe; bytes 00
    // 00 02 01 give 2<<7 | 1 = 257.
    if ((b[0] | b[1] | b[2] | b[3]) & 0x80) {
        return std::nullopt;
    }
    return (quint32(b[0]) << 21) | (quint32(b[1]) << 14) | (quint32(b[2]) << 7) | quint32(b[3]);
}

// Undoes the unsynchronisation scheme: every 0xFF 0x00 pair was written for a 0xFF.
QByteArray resynchronised(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        out.append(data[i]);
        // The zero after 0xFF is dropped, so FF 00 E0 becomes FF E0; a 0xFF in the last byte is
        // kept as it is.
        if (uchar(data[i]) == 0xFF && i + 1 < data.size() && data[i + 1] == '\0') {
            ++i;
        }
    }
    return out;
}

// A text frame's value: an encoding byte, then the text (ending at its terminator).
QString textFrameValue(const QByteArray& data)
{
    if (data.isEmpty()) {
        return {};
    }
    const QByteArray text = data.mid(1);
    switch (data[0]) {
    case 0: // ISO-8859-1
        return QString::fromLatin1(text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0')));
    case 3: // UTF-8
        return QString::fromUtf8(text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0')));
    case 1:   // UTF-16 with byte-order mark
    case 2: { // UTF-16 big endian
        qsizetype end = 0;
        // Steps two bytes at a time to find a 00 00 code unit; an odd trailing byte falls outside
        // units.
        while (end + 1 < text.size() && !(text[end] == '\0' && text[end + 1] == '\0')) {
            end += 2;
        }
        QByteArray units = text.left(end);
        auto encoding = QStringConverter::Utf16BE;
        // Encoding 1 with no byte-order mark is read as big endian.
        if (data[0] == 1 && units.size() >= 2) {
            if (uchar(units[0]) == 0xFF && uchar(units[1]) == 0xFE) {
                encoding = QStringConverter::Utf16LE;
                units.remove(0, 2);
            } else if (uchar(units[0]) == 0xFE && uchar(units[1]) == 0xFF) {
                units.remove(0, 2);
            }
        }
        QStringDecoder decoder(encoding);
        return decoder(units);
    }
    default:
        return {};
    }
}

struct Frame {
    QByteArray id;
    QByteArray data;
};

// Splits a run of frames; nullopt when a frame claims more bytes than remain.
std::optional<QList<Frame>> frames(const QByteArray& data, int version)
{
    QList<Frame> result;
    qsizetype position = 0;
    // A frame header is ten bytes: a four-byte id, a four-byte size and two flag bytes.
    while (position + 10 <= data.size() && data[position] != '\0') { // zero bytes: padding
        const char* header = data.constData() + position;
        // Version 3 sizes are plain 32-bit big endian, while version 4 sizes are sync-safe.
        const std::optional<quint32> size = version == 4 ? syncSafe(header + 4) : std::optional(bigEndian(header + 4));
        if (!size || position + 10 + qsizetype(*size) > data.size()) {
            return std::nullopt;
        }
        const auto flags = quint16((uchar(header[8]) << 8) | uchar(header[9]));
        QByteArray body = data.mid(position + 10, *size);
        // The masks select the compression and encryption bits of each version; skipped frames
        // still move position past their bytes.
        const bool compressedOrEncrypted = version == 4 ? (flags & 0x000C) : (flags & 0x00C0);
        if (!compressedOrEncrypted) {
            if (version == 4) {
                if (flags & 0x0001) { // data length indicator
                    body.remove(0, 4);
                }
                if (flags & 0x0002) {
                    body = resynchronised(body);
                }
                if (flags & 0x0040) { // grouping identity
                    body.remove(0, 1);
                }
            } else if (flags & 0x0020) {
                body.remove(0, 1);
            }
            result.append({QByteArray(header, 4), body});
        }
        position += 10 + qsizetype(*size);
    }
    return result;
}

} // namespace

std::optional<qint64> Id3Chapters::tagSize(const QByteArray& header)
{
    if (header.size() < headerSize || !header.startsWith("ID3")) {
        return std::nullopt;
    }
    const std::optional<quint32> size = syncSafe(header.constData() + 6);
    if (!size) {
        return std::nullopt;
    }
    // A version 4 footer repeats the header at the end, so a size field of 257 gives 267, or 277
    // with the footer.
    const bool footer = header[3] == 4 && (uchar(header[5]) & 0x10);
    return headerSize + qint64(*size) + (footer ? headerSize : 0);
}

std::optional<QList<AudioChapter>> Id3Chapters::parse(const QByteArray& tag)
{
    const std::optional<qint64> size = tagSize(tag);
    const int version = tag.size() > 3 ? tag[3] : 0;
    if (!size || tag.size() < *size || (version != 3 && version != 4)) {
        return std::nullopt;
    }
    const auto flags = uchar(tag[5]);
    // The body excludes the header and, in version 4, the footer.
    QByteArray body = tag.mid(headerSize, *size - headerSize - ((version == 4 && (flags & 0x10)) ? headerSize : 0));
    if (version == 3 && (flags & 0x80)) {
        body = resynchronised(body); // version 3 unsynchronises the whole tag
    }
    if (flags & 0x40) { // an extended header comes first
        if (body.size() < 4) {
            return std::nullopt;
        }
        // A version 4 extended size counts its own four size bytes, while version 3 leaves them
        // out, hence the +4.
        const std::optional<quint32> extended = version == 4 ? syncSafe(body.constData()) : std::optional(bigEndian(body.constData()) + 4);
        if (!extended || *extended > quint32(body.size())) {
            return std::nullopt;
        }
        body.remove(0, *extended);
    }
    const std::optional<QList<Frame>> tagFrames = frames(body, version);
    if (!tagFrames) {
        return std::nullopt;
    }
    QList<AudioChapter> chapters;
    for (const Frame& frame : *tagFrames) {
        if (frame.id != "CHAP") {
            continue;
        }
        const qsizetype idEnd = frame.data.indexOf('\0');
        // After the element id come four big-endian 32-bit values, the first being the start time,
        // so 16 bytes must remain.
        if (idEnd < 0 || idEnd + 1 + 16 > frame.data.size()) {
            return std::nullopt;
        }
        AudioChapter chapter;
        // The start time is in milliseconds, so 90500 gives 90.5 seconds.
        chapter.start = bigEndian(frame.data.constData() + idEnd + 1) / 1000.0;
        const std::optional<QList<Frame>> subFrames = frames(frame.data.mid(idEnd + 1 + 16), version);
        if (!subFrames) {
            return std::nullopt;
        }
        for (const Frame& sub : *subFrames) {
            if (sub.id == "TIT2") {
                chapter.title = textFrameValue(sub.data);
                break;
            }
        }
        chapters.append(chapter);
    }
    return chapters;
}
