#include "platform/net/Inflater.h"

#include <QByteArray>
#include <zlib.h>

namespace {

constexpr qsizetype pieceBytes = 64 * 1024;
// A compression bomb (a few kilobytes that inflate to gigabytes) is stopped long before the size
// limits of answers and downloads: past 10 MiB, no real answer inflates to more than 40 times the
// bytes it came in (the rule Qt's own inflation follows).
constexpr qint64 proportionFromBytes = 10 * 1024 * 1024;
constexpr qint64 largestProportion = 40;

// Whether the first two bytes are a zlib header: the deflate method, and the two read as one
// number a multiple of 31 (RFC 1950). A bare stream begins with the header of its first block
// instead, which encoders never write so.
bool isZlibHeader(QByteArrayView head)
{
    const auto first = quint8(head[0]);
    const auto second = quint8(head[1]);
    return (first & 0x0F) == Z_DEFLATED && (first * 256 + second) % 31 == 0;
}

} // namespace

std::optional<Inflater::Format> Inflater::formatOf(QByteArrayView contentEncoding)
{
    const QByteArray name = contentEncoding.trimmed().toByteArray().toLower();
    if (name == "gzip" || name == "x-gzip") {
        return Format::gzip;
    }
    if (name == "deflate") {
        return Format::deflate;
    }
    return std::nullopt;
}

Inflater::Inflater(Format format)
    : m_format(format)
    , m_stream(std::make_unique<z_stream_s>())
{
}

Inflater::~Inflater()
{
    if (m_started) {
        inflateEnd(m_stream.get());
    }
}

QString Inflater::formatName() const
{
    return m_format == Format::gzip ? QStringLiteral("gzip") : QStringLiteral("deflate");
}

bool Inflater::inflate(QByteArrayView compressed, const Take& take)
{
    if (m_failed || m_ended || compressed.isEmpty()) {
        return !m_failed;
    }
    if (m_started) {
        return run(compressed, take);
    }
    // The stream starts once its first two bytes are in.
    m_head.append(compressed);
    if (m_head.size() < 2) {
        return true;
    }
    const QByteArray head = std::exchange(m_head, {});
    return start(head) && run(head, take);
}

bool Inflater::start(QByteArrayView head)
{
    // The window of 15 bits is the largest; 16 more read the gzip framing, a negative one a
    // bare deflate stream.
    const int windowBits = m_format == Format::gzip ? 15 + 16 : isZlibHeader(head) ? 15 : -15;
    if (inflateInit2(m_stream.get(), windowBits) != Z_OK) {
        return fail(QStringLiteral("could not be inflated: out of memory"));
    }
    m_started = true;
    return true;
}

bool Inflater::run(QByteArrayView compressed, const Take& take)
{
    z_stream& stream = *m_stream;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = uInt(compressed.size());
    QByteArray piece(pieceBytes, Qt::Uninitialized);
    // inflate() stops when the input is used up or the piece is full; a full piece may leave
    // more to come out of the input already taken.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_out = uInt(piece.size());
        const int result = ::inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            return fail(QStringLiteral("is damaged: %1")
                            .arg(stream.msg ? QString::fromLatin1(stream.msg) : QStringLiteral("zlib error %1").arg(result)));
        }
        const qsizetype inflated = piece.size() - qsizetype(stream.avail_out);
        m_inflated += inflated;
        if (m_inflated > proportionFromBytes && m_inflated > largestProportion * qint64(stream.total_in)) {
            return fail(QStringLiteral("inflates out of all proportion"));
        }
        if (inflated > 0 && !take(QByteArrayView(piece.constData(), inflated))) {
            m_failed = true;
            return false;
        }
        m_ended = result == Z_STREAM_END;
    } while (!m_ended && stream.avail_out == 0);
    return true;
}

bool Inflater::fail(const QString& reason)
{
    m_failed = true;
    m_error = QStringLiteral("the answer compressed as \"%1\" %2").arg(formatName(), reason);
    return false;
}
