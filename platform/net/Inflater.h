#pragma once
// Inflates a body sent compressed (Content-Encoding "gzip" or "deflate") piece by piece as it
// arrives, and tells whether its compressed stream came to its end: a body cut short is not.
// "deflate" names a zlib stream, but some servers send the bare deflate stream under that name:
// both are read. A gzip body may hold several members one after the other (servers that
// compress in pieces, files joined): each is read to its end. After the end of the stream (the
// last member), padding of zero bytes or white space is ignored; any other byte is an error.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct z_stream_s;

class Inflater {
public:
    enum class Format { gzip, deflate };
    // Takes the next inflated bytes; false stops the inflation.
    using Take = std::function<bool(QByteArrayView inflated)>;

    // The format a Content-Encoding names, nullopt for one that is not gzip or deflate.
    static std::optional<Format> formatOf(QByteArrayView contentEncoding);

    explicit Inflater(Format format);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates the next compressed bytes, handing what they inflate to to `take` in pieces of at
    // most 64 KiB. False when `take` stopped it or the stream is damaged, goes on after its end
    // or inflates out of all proportion (error() says which); it then takes nothing more.
    bool inflate(QByteArrayView compressed, const Take& take);
    // Whether the stream (every gzip member begun) came to its end.
    bool ended() const { return m_ended && m_head.isEmpty(); }
    // Why inflate() failed: a line that names the format, empty when `take` stopped it.
    QString error() const { return m_error; }
    QString formatName() const;

private:
    // Takes what follows an end: padding, or (gzip) the start of another member.
    bool afterEnd(QByteArrayView& input);
    bool start(QByteArrayView head);
    bool run(QByteArrayView& input, const Take& take);
    bool fail(const QString& reason);

    Format m_format;
    std::unique_ptr<z_stream_s> m_stream;
    // The first bytes of a stream or member, until they tell how to read it.
    QByteArray m_head;
    qint64 m_inflated = 0;
    qint64 m_compressed = 0; // the bytes inflated so far, of every member and piece
    bool m_started = false;  // zlib is set up
    bool m_running = false;  // in a stream or member
    bool m_ended = false;    // the last stream or member ended, and nothing has begun since
    bool m_padded = false;   // padding came after the end, so nothing but padding may follow
    bool m_failed = false;
    QString m_error;
};
