#include "platform/net/Inflater.h"
#include "support/FeedText.h"
#include "support/HttpTestServer.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Bytes that do not compress.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(40);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// The bytes compressed as `encoding` ("gzip", "deflate" or "raw deflate"), as the test server sends them.
QByteArray compress(const QByteArray& bytes, const QByteArray& encoding)
{
    HttpTestServer::Response response;
    response.body = bytes;
    return HttpTestServer::compressed(response, encoding).body;
}

struct Result {
    QByteArray inflated;
    bool ended = false;
    std::string error;
};

// Inflates the pieces one after the other, as they would arrive.
Result inflate(Inflater::Format format, const QList<QByteArray>& pieces)
{
    Inflater inflater(format);
    Result result;
    for (const QByteArray& piece : pieces) {
        if (!inflater.inflate(piece, [&](QByteArrayView bytes) {
                result.inflated += bytes;
                return true;
            })) {
            break;
        }
    }
    result.ended = inflater.ended();
    result.error = inflater.error().toStdString();
    return result;
}

QList<QByteArray> byteByByte(const QByteArray& bytes)
{
    QList<QByteArray> pieces;
    for (const char byte : bytes) {
        pieces.append(QByteArray(1, byte));
    }
    return pieces;
}

// How much the first n compressed bytes inflate to, for every n.
QList<qint64> inflatedAfterEachByte(const QByteArray& compressed, int windowBits, qsizetype inflatedSize)
{
    z_stream stream{};
    inflateInit2(&stream, windowBits);
    QByteArray out(inflatedSize, Qt::Uninitialized);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    QList<qint64> inflated{0};
    for (const char& byte : compressed) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(&byte));
        stream.avail_in = 1;
        ::inflate(&stream, Z_NO_FLUSH);
        inflated.append(qint64(stream.total_out));
    }
    inflateEnd(&stream);
    return inflated;
}

} // namespace

// Each format handed over a byte at a time: the zlib-or-bare choice waits for the second byte,
// and the second of a gzip member's two first bytes may come alone.
TEST(Inflater, AStreamHandedOverAByteAtATimeInflatesWhole)
{
    const QByteArray text = feedText(300);
    const QByteArray half = text.left(text.size() / 2);
    const struct {
        const char* name;
        Inflater::Format format;
        QByteArray compressed;
    } cases[] = {
        {"gzip in two members", Inflater::Format::gzip, compress(half, "gzip") + compress(text.mid(half.size()), "gzip")},
        {"zlib", Inflater::Format::deflate, compress(text, "deflate")},
        {"bare deflate", Inflater::Format::deflate, compress(text, "raw deflate")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = inflate(c.format, byteByByte(c.compressed));
        EXPECT_EQ(result.error, "");
        EXPECT_TRUE(result.ended);
        EXPECT_EQ(result.inflated.size(), text.size());
        EXPECT_TRUE(result.inflated == text);
    }
}

// A new member has begun once its first byte is in: the body is not whole until that member ends.
TEST(Inflater, AGzipBodyHasEndedOnlyWhenEveryMemberBegunHasEnded)
{
    const QByteArray first = compress("first member\n", "gzip");
    const QByteArray second = compress("second member\n", "gzip");
    Inflater inflater(Inflater::Format::gzip);
    QByteArray inflated;
    const Inflater::Take take = [&](QByteArrayView bytes) {
        inflated += bytes;
        return true;
    };
    ASSERT_TRUE(inflater.inflate(first, take));
    EXPECT_TRUE(inflater.ended());
    ASSERT_TRUE(inflater.inflate(second.left(1), take));
    EXPECT_FALSE(inflater.ended());
    ASSERT_TRUE(inflater.inflate(second.mid(1, 10), take));
    EXPECT_FALSE(inflater.ended());
    ASSERT_TRUE(inflater.inflate(second.mid(11), take));
    EXPECT_TRUE(inflater.ended());
    EXPECT_EQ(inflated.toStdString(), "first member\nsecond member\n");
}

// Cut in two at every byte around 64 KiB of what it inflates to (of 128 KiB), and so also where
// the first part runs out just as a 64 KiB piece fills up: zlib then has nothing more to give,
// and says so, until the second part comes. The bytes do not compress, so each compressed byte
// stands for one inflated byte.
TEST(Inflater, AStreamCutInTwoAroundAFullPieceInflatesWhole)
{
    const QByteArray bytes = noise(128 * 1024);
    const struct {
        const char* name;
        Inflater::Format format;
        QByteArray encoding;
        int windowBits;
    } cases[] = {
        {"gzip", Inflater::Format::gzip, "gzip", 15 + 16},
        {"zlib", Inflater::Format::deflate, "deflate", 15},
        {"bare deflate", Inflater::Format::deflate, "raw deflate", -15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray compressed = compress(bytes, c.encoding);
        const QList<qint64> inflatedAfter = inflatedAfterEachByte(compressed, c.windowBits, bytes.size());
        int cuts = 0;
        for (qsizetype cut = 1; cut < compressed.size(); ++cut) {
            if (std::abs(inflatedAfter[cut] - 64 * 1024) > 64) {
                continue;
            }
            ++cuts;
            const Result result = inflate(c.format, {compressed.left(cut), compressed.mid(cut)});
            EXPECT_EQ(result.error, "") << "cut after " << cut;
            EXPECT_TRUE(result.ended) << "cut after " << cut;
            EXPECT_TRUE(result.inflated == bytes) << "cut after " << cut;
        }
        EXPECT_GE(cuts, 129);
    }
}

// Past 10 MiB, a body may inflate to 40 times the compressed bytes of all its members, not of the
// member being read: 2 MiB that do not compress, then 30 MiB of zeros that compress to 30 KiB.
TEST(Inflater, TheProportionRuleCountsTheBytesOfEveryMember)
{
    const QByteArray first = noise(2 * 1024 * 1024);
    const QByteArray second(30 * 1024 * 1024, '\0');
    const QByteArray compressed = compress(first, "gzip") + compress(second, "gzip");
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < compressed.size(); at += 16 * 1024) {
        pieces.append(compressed.mid(at, 16 * 1024));
    }
    const Result result = inflate(Inflater::Format::gzip, pieces);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.inflated.size(), first.size() + second.size());
    EXPECT_TRUE(result.inflated == first + second);
}
