#pragma once
// Inflates a body sent compressed (Content-Encoding "gzip" or "deflate") piece by piece as it
// arrives, and tells whether its compressed stream came to its end: a body cut short is not.
// "deflate" names a zlib stream, but some servers send the bare deflate stream under that name:
// both are read. Bytes after the end of the stream are ignored, as browsers do.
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
    // most 64 KiB. False when `take` stopped it or the stream is damaged or inflates out of all
    // proportion (error() says which); it then takes nothing more.
    bool inflate(QByteArrayView compressed, const Take& take);
    bool ended() const { return m_ended; }
    // Why inflate() failed: a line that names the format, empty when `take` stopped it.
    QString error() const { return m_error; }
    QString formatName() const;

private:
    bool start(QByteArrayView head);
    bool run(QByteArrayView compressed, const Take& take);
    bool fail(const QString& reason);

    Format m_format;
    std::unique_ptr<z_stream_s> m_stream;
    QByteArray m_head; // the first bytes, until they tell a zlib stream from a bare one
    qint64 m_inflated = 0;
    bool m_started = false;
    bool m_ended = false;
    bool m_failed = false;
    QString m_error;
};
