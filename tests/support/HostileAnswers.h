#pragma once
// Answers of servers that mean harm or have broken down, for HttpTestServer: each one is
// built to end in a limit of the program's (a size, a time, a redirect count).
#include "support/HttpTestServer.h"

#include <QByteArray>
#include <zlib.h>

namespace HostileAnswers {

// An RSS feed whose items never stop coming.
inline HttpTestServer::Response neverEndingFeed()
{
    HttpTestServer::Response response;
    response.contentType = "application/rss+xml";
    response.stream = [](qint64 sent) {
        const QByteArray items = QByteArray("<item><title>Again</title><enclosure url=\"https://example.com/a.mp3\"/></item>\n").repeated(800);
        return sent == 0 ? "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Endless</title>\n" + items : items;
    };
    return response;
}

// An episode whose bytes never stop coming (and that tells no size).
inline HttpTestServer::Response endlessAudio()
{
    HttpTestServer::Response response;
    response.contentType = "audio/mpeg";
    response.stream = [](qint64) { return QByteArray(64 * 1024, '\xff'); };
    return response;
}

// Artwork whose bytes never stop coming: a PNG signature, then more and more (and no size told).
inline HttpTestServer::Response endlessArtwork()
{
    HttpTestServer::Response response = endlessAudio();
    response.contentType = "image/png";
    response.stream = [](qint64 sent) {
        const QByteArray more(64 * 1024, '\x7f');
        return sent == 0 ? QByteArray("\x89PNG\r\n\x1a\n") + more : more;
    };
    return response;
}

// An episode sent one byte a second, for ever: data keeps coming, so no inactivity timeout ends it.
inline HttpTestServer::Response crawlingAudio()
{
    HttpTestServer::Response response = endlessAudio();
    response.chunkDelayMs = 1000;
    response.stream = [](qint64) { return QByteArray(1, '\xff'); };
    return response;
}

// A feed sent one byte a second (slowloris): data keeps coming, so no inactivity timeout ends it.
inline HttpTestServer::Response oneByteASecond()
{
    HttpTestServer::Response response;
    response.contentType = "application/rss+xml";
    response.chunkDelayMs = 1000;
    response.stream = [](qint64 sent) {
        static const QByteArray feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Slow</title></channel></rss>";
        return feed.mid(sent, 1);
    };
    return response;
}

// A Content-Length of 2 GB, and after 1 MB nothing more (the connection stays open).
inline HttpTestServer::Response twoGigabytesThatStopAfterOneMegabyte()
{
    HttpTestServer::Response response;
    response.contentType = "application/rss+xml";
    response.body = QByteArray(1024 * 1024, ' ');
    response.contentLength = 2LL * 1024 * 1024 * 1024;
    response.stallAfter = response.body.size();
    response.acceptRanges = false;
    return response;
}

// A small answer that inflates to a gigabyte of spaces (Content-Encoding: gzip).
inline HttpTestServer::Response compressionBomb()
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY); // 16: gzip framing
    const QByteArray spaces(1024 * 1024, ' ');
    QByteArray compressed;
    QByteArray out(64 * 1024, Qt::Uninitialized);
    for (int i = 0; i < 1024; ++i) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(spaces.constData()));
        stream.avail_in = uInt(spaces.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, i == 1023 ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(out.constData(), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    HttpTestServer::Response response;
    response.contentType = "application/rss+xml";
    response.body = compressed;
    response.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    response.acceptRanges = false;
    return response;
}

// The answer, whose connection then never ends: after its body, more and more bytes come.
inline HttpTestServer::Response thatNeverEnds(HttpTestServer::Response response)
{
    response.stream = [body = response.body](qint64 sent) {
        return sent < body.size() ? body.mid(sent, 64 * 1024) : QByteArray(64 * 1024, '\0');
    };
    return response;
}

// A directory answer of 50 MB: one podcast with an enormous name.
inline HttpTestServer::Response fiftyMegabyteDirectoryAnswer()
{
    HttpTestServer::Response response;
    response.contentType = "application/json";
    response.body = R"({"resultCount":1,"results":[{"trackName":")" + QByteArray(50 * 1024 * 1024, 'x') + R"("}]})";
    response.acceptRanges = false;
    return response;
}

// A directory answer of 100,000 small results (about 7 MB, under the directory's size limit).
inline HttpTestServer::Response hundredThousandResultsDirectoryAnswer()
{
    constexpr int count = 100000;
    QByteArray body = "{\"resultCount\":" + QByteArray::number(count) + ",\"results\":[";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        body += QByteArray(i == 0 ? "" : ",") + "{\"trackName\":\"Show " + n + "\",\"feedUrl\":\"https://example.com/" + n + ".xml\"}";
    }
    HttpTestServer::Response response;
    response.contentType = "application/json";
    response.body = body + "]}";
    response.acceptRanges = false;
    return response;
}

// A PNG that says it is 20,000 x 20,000 pixels: a few kilobytes that would decode to 1.6 GB.
inline HttpTestServer::Response hugeImage()
{
    const auto chunk = [](const QByteArray& type, const QByteArray& data) {
        QByteArray bytes;
        const auto bigEndian = [&bytes](quint32 value) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                bytes.append(char((value >> shift) & 0xFF));
            }
        };
        bigEndian(quint32(data.size()));
        bytes += type + data;
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.constData()), uInt(type.size()));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
        bigEndian(quint32(crc));
        return bytes;
    };
    constexpr quint32 side = 20000;
    QByteArray header;
    for (quint32 value : {side, side}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            header.append(char((value >> shift) & 0xFF));
        }
    }
    header += QByteArray("\x01\x00\x00\x00\x00", 5); // 1-bit grey, no interlace
    // Rows of black: a filter byte and 2,500 zero bytes each, compressed to almost nothing.
    const QByteArray rows(qsizetype(side) * (1 + side / 8), '\0');
    const QByteArray zlibStream = qCompress(rows, 9).mid(4); // qCompress puts the length first
    HttpTestServer::Response response;
    response.contentType = "image/png";
    response.body = "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", zlibStream) + chunk("IEND", {});
    response.acceptRanges = false;
    return response;
}

} // namespace HostileAnswers
