#include "platform/net/Inflater.h"

#include <QByteArray>
#include <utility>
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

// The first two bytes of every gzip member (RFC 1952).
constexpr quint8 gzipMagic[] = {0x1f, 0x8b};

// What may pad a body after the end of its stream: zero bytes (a file filled up to a block
// size) and white space (a line end added by the server).
bool isPadding(char byte)
{
    return byte == '\0' || byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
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
    if (m_failed || compressed.isEmpty()) {
        return !m_failed;
    }
    QByteArray held; // the bytes kept from earlier pieces, ahead of these
    QByteArrayView input = compressed;
    if (!m_head.isEmpty()) {
        held = std::exchange(m_head, {}) + compressed.toByteArray();
        input = held;
    }
    while (!input.isEmpty()) {
        if (!m_running) {
            if (m_ended && !afterEnd(input)) {
                return false;
            }
            // A stream or member starts once its first two bytes are in.
            if (input.size() == 1) {
                m_head = input.toByteArray();
                return true;
            }
            if (!input.isEmpty() && !start(input.first(2))) {
                return false;
            }
        }
        if (m_running && !run(input, take)) {
            return false;
        }
    }
    return true;
}

bool Inflater::afterEnd(QByteArrayView& input)
{
    while (!input.isEmpty() && isPadding(input.front())) {
        input = input.sliced(1);
        m_padded = true;
    }
    // Only the first byte of another gzip member is looked at here: its second may come in the
    // next piece, and start() looks at it.
    if (!input.isEmpty() && (m_padded || m_format == Format::deflate || quint8(input.front()) != gzipMagic[0])) {
        return fail(QStringLiteral("has data after the end of its stream"));
    }
    return true;
}

bool Inflater::start(QByteArrayView head)
{
    if (m_started) { // another gzip member, read by the same zlib stream
        if (quint8(head[1]) != gzipMagic[1]) {
            return fail(QStringLiteral("has data after the end of its stream"));
        }
        inflateReset(m_stream.get());
    } else {
        // The window of 15 bits is the largest; 16 more read the gzip framing, a negative one a
        // bare deflate stream.
        const int windowBits = m_format == Format::gzip ? 15 + 16 : isZlibHeader(head) ? 15 : -15;
        if (inflateInit2(m_stream.get(), windowBits) != Z_OK) {
            return fail(QStringLiteral("could not be inflated: out of memory"));
        }
        m_started = true;
    }
    m_running = true;
    m_ended = false;
    return true;
}

// Inflates the input up to the end of the stream or member, and leaves what follows that end.
bool Inflater::run(QByteArrayView& input, const Take& take)
{
    z_stream& stream = *m_stream;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = uInt(input.size());
    QByteArray piece(pieceBytes, Qt::Uninitialized);
    int result = Z_OK;
    // inflate() stops when the input is used up or the piece is full; a full piece may leave
    // more to come out of the input already taken.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_out = uInt(piece.size());
        const uInt availableBefore = stream.avail_in;
        result = ::inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            return fail(QStringLiteral("is damaged: %1")
                            .arg(stream.msg ? QString::fromLatin1(stream.msg) : QStringLiteral("zlib error %1").arg(result)));
        }
        // Counted here, since zlib's own count starts again with each gzip member.
        m_compressed += availableBefore - stream.avail_in;
        const qsizetype inflated = piece.size() - qsizetype(stream.avail_out);
        m_inflated += inflated;
        if (m_inflated > proportionFromBytes && m_inflated > largestProportion * m_compressed) {
            return fail(QStringLiteral("inflates out of all proportion"));
        }
        if (inflated > 0 && !take(QByteArrayView(piece.constData(), inflated))) {
            m_failed = true;
            return false;
        }
    } while (result != Z_STREAM_END && stream.avail_out == 0);
    if (result == Z_STREAM_END) {
        m_running = false;
        m_ended = true;
    }
    input = input.last(stream.avail_in);
    return true;
}

bool Inflater::fail(const QString& reason)
{
    m_failed = true;
    m_error = QStringLiteral("the answer compressed as \"%1\" %2").arg(formatName(), reason);
    return false;
}
