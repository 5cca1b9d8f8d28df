// The ID3v2 chapter reader on hand-built tags: the encodings, unsynchronisation, extended
// headers and frame flags that the muxer-made fixtures never use, and malformed tags.
#include "platform/media/Id3Chapters.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QByteArray syncSafe(quint32 value)
{
    const char raw[4] = {char((value >> 21) & 0x7F), char((value >> 14) & 0x7F), char((value >> 7) & 0x7F), char(value & 0x7F)};
    return QByteArray(raw, 4);
}

QByteArray bigEndian(quint32 value)
{
    char raw[4];
    qToBigEndian(value, raw);
    return QByteArray(raw, 4);
}

QByteArray frame(int version, const QByteArray& id, const QByteArray& body, quint16 flags = 0)
{
    return id + (version == 4 ? syncSafe(quint32(body.size())) : bigEndian(quint32(body.size()))) + char(flags >> 8) + char(flags & 0xFF) + body;
}

QByteArray chap(int version, const QByteArray& element, quint32 startMs, const QByteArray& subFrames)
{
    return frame(version, "CHAP", element + '\0' + bigEndian(startMs) + bigEndian(startMs + 1000) + bigEndian(0xFFFFFFFF) + bigEndian(0xFFFFFFFF) + subFrames);
}

QByteArray tag(int version, const QByteArray& frames, quint8 flags = 0)
{
    return QByteArray("ID3") + char(version) + '\0' + char(flags) + syncSafe(quint32(frames.size())) + frames;
}

TEST(Id3Chapters, ReadsTitlesInEveryEncodingAndTheTagVariants)
{
    const QByteArray utf16le = QByteArray("\x01\xFF\xFE", 3) + QByteArray("H\0\xE9\0", 4) + QByteArray(2, '\0');
    const QByteArray utf16be = QByteArray("\x02", 1) + QByteArray("\0H\0\xE9", 4);
    const QByteArray latin1 = QByteArray("\x00H\xE9\x00", 4);
    const QByteArray utf8 = QByteArray("\x03H\xC3\xA9", 4);
    for (const QByteArray& title : {utf16le, utf16be, latin1, utf8}) {
        const auto chapters = Id3Chapters::parse(tag(3, chap(3, "c0", 1500, frame(3, "TIT2", title))));
        ASSERT_TRUE(chapters);
        ASSERT_EQ(chapters->size(), 1);
        EXPECT_EQ(chapters->at(0).title, QStringLiteral("H\u00E9"));
        EXPECT_DOUBLE_EQ(chapters->at(0).start, 1.5);
    }

    // Version 3, whole tag unsynchronised: 0xFF 0x00 stands for 0xFF (a start of 0xFF00 ms).
    QByteArray unsynchronised = chap(3, "c0", 0xFF00, frame(3, "TIT2", QByteArray("\x03One", 4)));
    unsynchronised.replace(QByteArray("\xFF", 1), QByteArray("\xFF\x00", 2));
    auto chapters = Id3Chapters::parse(tag(3, unsynchronised, 0x80));
    ASSERT_TRUE(chapters);
    EXPECT_DOUBLE_EQ(chapters->at(0).start, 65.28);

    // Version 4 with an extended header, a data length indicator and padding; no title.
    const QByteArray extended = syncSafe(6) + QByteArray("\x01\x00", 2);
    const QByteArray withIndicator = frame(4, "TIT2", syncSafe(4) + QByteArray("\x03Two", 4), 0x0001);
    chapters = Id3Chapters::parse(tag(4, extended + chap(4, "a", 2000, withIndicator) + chap(4, "b", 500, {}) + QByteArray(20, '\0'), 0x40));
    ASSERT_TRUE(chapters);
    ASSERT_EQ(chapters->size(), 2);
    EXPECT_EQ(chapters->at(0).title, QStringLiteral("Two"));
    EXPECT_EQ(chapters->at(1).title, std::nullopt); // libavformat would call it "b"
    EXPECT_DOUBLE_EQ(chapters->at(1).start, 0.5);
}

TEST(Id3Chapters, RefusesMalformedTags)
{
    const QByteArray good = tag(4, chap(4, "c", 0, {}));
    QByteArray overrun = good;
    overrun[14] = 0x7F; // the CHAP frame claims more bytes than the tag holds
    QByteArray noElementEnd = tag(4, frame(4, "CHAP", QByteArray(8, 'x')));
    const QByteArray cases[] = {
        good.left(good.size() - 1), // shorter than its header says
        overrun,
        noElementEnd,
        tag(2, chap(4, "c", 0, {})), // version 2.2 has no chapters
        QByteArray("ID3\x04\x00\x00\x80\x00\x00\x00", 10), // size byte not sync-safe
    };
    for (const QByteArray& bytes : cases) {
        EXPECT_FALSE(Id3Chapters::parse(bytes)) << bytes.toHex().toStdString();
    }
    EXPECT_FALSE(Id3Chapters::tagSize("RIFF\0\0\0\0WA"));
    EXPECT_EQ(Id3Chapters::tagSize(good), good.size());
}

} // namespace
