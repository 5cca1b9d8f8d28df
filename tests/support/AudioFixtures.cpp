/*
 * Builds audio for tests from a list of tone and silence segments. Programme turns the segments
 * into one sample per index. wav writes 16-bit mono PCM with a hand-built RIFF header. encode runs
 * the same samples through an FFmpeg encoder and muxer, with optional chapters. encoded wraps
 * encode in a temporary folder and returns the file's bytes. FixtureItem, item and fileItem wrap a
 * source address as an AudioItem with no metadata.
 */
#include "support/AudioFixtures.h"

#include "platform/foundation/FileStorage.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <cmath>
#include <memory>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace AudioFixtures {

namespace {

constexpr double toneFrequency = 440.0;
constexpr double toneAmplitude = 0.5;

// The sample at index n of the programme, in [-1, 1].
class Programme {
public:
    // m_ends holds each segment's end as a running sample index; each segment's length is rounded
    // on its own. With toneSilenceTone at 44100 Hz the ends are 132300, 220500 and 352800.
    Programme(const QList<Segment>& segments, int sampleRate) : m_sampleRate(sampleRate)
    {
        qint64 end = 0;
        for (const Segment& segment : segments) {
            end += qint64(std::llround(segment.seconds * sampleRate));
            m_ends.append({end, segment.tone});
        }
    }
    qint64 sampleCount() const { return m_ends.isEmpty() ? 0 : m_ends.last().first; }
    float sample(qint64 n) const
    {
        for (const auto& [end, tone] : m_ends) {
            // The first end greater than n names the segment n falls in.
            if (n < end) {
                // The phase comes from the absolute index n, so a tone after a silence goes on as
                // if the silence had also been tone.
                return tone ? float(toneAmplitude * std::sin(2.0 * std::numbers::pi * toneFrequency * double(n) / m_sampleRate)) : 0.0f;
            }
        }
        // An index past the last end counts as silence.
        return 0.0f;
    }

private:
    int m_sampleRate;
    QList<QPair<qint64, bool>> m_ends;
};

QString avError(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

struct OutputDeleter {
    void operator()(AVFormatContext* context) const
    {
        // pb is set only once avio_open has succeeded, so a context that failed earlier has no
        // file to close.
        if (context->pb) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
struct CodecDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

bool addChapters(AVFormatContext* output, const QList<Chapter>& chapters)
{
    if (chapters.isEmpty()) {
        return true;
    }
    // Room for every chapter; nb_chapters counts only the entries filled in so far.
    output->chapters = static_cast<AVChapter**>(av_calloc(size_t(chapters.size()), sizeof(AVChapter*)));
    if (!output->chapters) {
        return false;
    }
    for (const Chapter& chapter : chapters) {
        auto* entry = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!entry) {
            return false;
        }
        // Ids are 1-based in the order of the list.
        entry->id = output->nb_chapters + 1;
        entry->time_base = AVRational{1, 1000};
        // Times are stored in milliseconds, so a chapter starting at 1.5 s gets start 1500.
        entry->start = std::llround(chapter.start * 1000);
        entry->end = std::llround(chapter.end * 1000);
        if (chapter.title) {
            av_dict_set(&entry->metadata, "title", chapter.title->toUtf8().constData(), 0);
        }
        output->chapters[output->nb_chapters++] = entry;
    }
    return true;
}

// Sends one frame (or the flush, for null) and writes every packet the encoder gives back.
int encodeFrame(AVCodecContext* codec, AVFrame* frame, AVFormatContext* output, AVStream* stream, AVPacket* packet)
{
    // A null frame puts the encoder into draining, after which receive ends with AVERROR_EOF.
    int result = avcodec_send_frame(codec, frame);
    while (result >= 0) {
        result = avcodec_receive_packet(codec, packet);
        // EAGAIN means the encoder needs more input and EOF means it is drained; neither is an
        // error.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return 0;
        }
        if (result < 0) {
            return result;
        }
        // The muxer may change the stream's time base while writing the header, so packets are
        // moved from the codec's 1/44100 base to the stream's.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        result = av_interleaved_write_frame(output, packet);
    }
    return result;
}

// The encoder of each muxer the fixtures use: the codec a file of that kind most often holds.
const char* encoderFor(const QByteArray& format)
{
    static const QHash<QByteArray, const char*> encoders = {
        {"mp3", "libmp3lame"}, {"ac3", "ac3"},   {"asf", "wmav2"},     {"aiff", "pcm_s16be"},
        {"wav", "pcm_s16le"},  {"flac", "flac"}, {"ogg", "libvorbis"}, {"matroska", "libvorbis"},
    };
    // Any muxer not in the table gets aac.
    return encoders.value(format, "aac"); // ipod, mp4, adts, mpegts
}

// Stores a sample in [-1, 1] at index i of a mono frame, in the frame's sample format.
void store(AVFrame* frame, int i, float sample)
{
    // The frames are mono, so a planar and a packed layout both keep every sample in data[0].
    switch (frame->format) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        reinterpret_cast<qint16*>(frame->data[0])[i] = qint16(std::lround(sample * 32767.0f));
        break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
        // The scale is done in double, because a float cannot hold 2147483647 exactly.
        reinterpret_cast<qint32*>(frame->data[0])[i] = qint32(std::lround(double(sample) * 2147483647.0));
        break;
    default: // float, packed or planar
        reinterpret_cast<float*>(frame->data[0])[i] = sample;
    }
}

bool fail(QString* error, const QString& text)
{
    // A null error pointer just drops the message; returning false lets callers write `return
    // fail(...)`.
    if (error) {
        *error = text;
    }
    return false;
}

} // namespace

QList<Segment> toneSilenceTone()
{
    // Eight seconds in all, with the silence running from 3 s to 5 s.
    return {{3.0, true}, {2.0, false}, {3.0, true}};
}

double length(const QList<Segment>& segments)
{
    double total = 0;
    for (const Segment& segment : segments) {
        total += segment.seconds;
    }
    return total;
}

QByteArray wav(const QList<Segment>& segments, int sampleRate)
{
    const Programme programme(segments, sampleRate);
    // Two bytes per sample for 16-bit mono.
    const auto dataSize = quint32(programme.sampleCount() * 2);
    QByteArray bytes;
    bytes.reserve(int(44 + dataSize));
    const auto u32 = [&bytes](quint32 value) {
        char raw[4];
        qToLittleEndian(value, raw);
        bytes.append(raw, 4);
    };
    const auto u16 = [&bytes](quint16 value) {
        char raw[2];
        qToLittleEndian(value, raw);
        bytes.append(raw, 2);
    };
    bytes.append("RIFF");
    // The RIFF size counts everything after its own field: 36 header bytes plus the data. One
    // second at 8000 Hz gives 16000 data bytes and a 16044-byte file.
    u32(36 + dataSize);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(quint32(sampleRate));
    // Byte rate is rate × 2 and block align is 2, both for one 16-bit channel.
    u32(quint32(sampleRate * 2));
    u16(2);
    u16(16);
    bytes.append("data");
    u32(dataSize);
    for (qint64 n = 0; n < programme.sampleCount(); ++n) {
        u16(quint16(qint16(std::lround(programme.sample(n) * 32767.0f))));
    }
    return bytes;
}

QByteArray encoded(const QByteArray& format, const QList<Segment>& segments)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audio"));
    QString error;
    // No chapters and ID3v2 version 4; the version is used only by the mp3 muxer.
    if (!encode(path, format, segments, {}, 4, &error)) {
        qWarning("cannot encode %s: %s", format.constData(), qPrintable(error));
        return {};
    }
    QFile file(path);
    // The file is read before returning, because the temporary folder is removed when dir goes out
    // of scope.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeWav(const QString& path, const QList<Segment>& segments, int sampleRate)
{
    return FileStorage::writeFileAtomically(path, wav(segments, sampleRate));
}

bool encode(const QString& path, const QByteArray& format, const QList<Segment>& segments,
            const QList<Chapter>& chapters, int id3v2Version, QString* error)
{
    constexpr int sampleRate = 44100;
    av_log_set_level(AV_LOG_ERROR); // the muxers' progress notes would drown the test output
    AVFormatContext* rawOutput = nullptr;
    int result = avformat_alloc_output_context2(&rawOutput, nullptr, format.constData(), path.toUtf8().constData());
    if (result < 0) {
        return fail(error, QStringLiteral("no muxer: ") + avError(result));
    }
    std::unique_ptr<AVFormatContext, OutputDeleter> output(rawOutput);

    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderFor(format));
    if (!encoder) {
        return fail(error, QStringLiteral("no encoder"));
    }
    std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(encoder));
    // Takes the encoder's first listed sample format, or FLTP when it lists none.
    codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    codec->sample_rate = sampleRate;
    av_channel_layout_default(&codec->ch_layout, 1);
    codec->bit_rate = 64000;
    codec->time_base = AVRational{1, sampleRate};
    // Muxers that need global headers (such as mp4 and matroska) want the codec setup in extradata
    // rather than in each packet.
    if (output->oformat->flags & AVFMT_GLOBALHEADER) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if ((result = avcodec_open2(codec.get(), encoder, nullptr)) < 0) {
        return fail(error, QStringLiteral("encoder: ") + avError(result));
    }
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    // The parameters are copied after avcodec_open2, so they include the extradata the open
    // produced.
    if (!stream || avcodec_parameters_from_context(stream->codecpar, codec.get()) < 0) {
        return fail(error, QStringLiteral("stream"));
    }
    stream->time_base = codec->time_base;
    // Chapters have to be in the context before avformat_write_header is called.
    if (!addChapters(output.get(), chapters)) {
        return fail(error, QStringLiteral("chapters"));
    }
    if ((result = avio_open(&output->pb, path.toUtf8().constData(), AVIO_FLAG_WRITE)) < 0) {
        return fail(error, QStringLiteral("open: ") + avError(result));
    }
    AVDictionary* options = nullptr;
    if (format == "mp3") {
        av_dict_set_int(&options, "id3v2_version", id3v2Version, 0);
    } else if (format == "ipod") {
        // The chapter text track alone, so a reader cannot fall back on the Nero list.
        av_dict_set(&options, "movflags", "faststart+disable_chpl", 0);
    } else if (format == "mp4") {
        av_dict_set(&options, "movflags", "faststart", 0);
    }
    result = avformat_write_header(output.get(), &options);
    // Options the muxer did not take stay in the dictionary and are freed with it.
    av_dict_free(&options);
    if (result < 0) {
        return fail(error, QStringLiteral("header: ") + avError(result));
    }

    const Programme programme(segments, sampleRate);
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    // Encoders with no fixed frame size, such as PCM, report 0, so they get 1024-sample frames.
    const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
    for (qint64 first = 0; first < programme.sampleCount(); first += frameSize) {
        // The last frame holds what is left: 352800 samples in 1024-sample frames leave 544.
        frame->nb_samples = int(std::min<qint64>(frameSize, programme.sampleCount() - first));
        // av_frame_unref at the end of each pass resets these fields, so they are set again before
        // every av_frame_get_buffer.
        frame->format = codec->sample_fmt;
        frame->sample_rate = sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            return fail(error, QStringLiteral("frame"));
        }
        for (int i = 0; i < frame->nb_samples; ++i) {
            store(frame.get(), i, programme.sample(first + i));
        }
        // The pts is the index of the frame's first sample, in the codec's 1/sampleRate time base.
        frame->pts = first;
        result = encodeFrame(codec.get(), frame.get(), output.get(), stream, packet.get());
        av_frame_unref(frame.get());
        if (result < 0) {
            return fail(error, QStringLiteral("encode: ") + avError(result));
        }
    }
    // The null frame drains the packets the encoder still holds, before the trailer is written.
    if ((result = encodeFrame(codec.get(), nullptr, output.get(), stream, packet.get())) < 0) {
        return fail(error, QStringLiteral("flush: ") + avError(result));
    }
    if ((result = av_write_trailer(output.get())) < 0) {
        return fail(error, QStringLiteral("trailer: ") + avError(result));
    }
    return true;
}

} // namespace AudioFixtures

namespace AudioFixtures {

namespace {
class FixtureItem : public AudioItem {
public:
    FixtureItem(QString source, SourceType type, double initialTime)
        : m_source(std::move(source)), m_type(type), m_initialTime(initialTime) {}
    QString getSourceUrl() const override { return m_source; }
    std::optional<QString> getArtist() const override { return std::nullopt; }
    std::optional<QString> getTitle() const override { return std::nullopt; }
    std::optional<QString> getAlbumTitle() const override { return std::nullopt; }
    SourceType getSourceType() const override { return m_type; }
    // Calls the completion at once with no picture.
    void getArtwork(const std::function<void(std::optional<QImage>)>& completion) const override { completion(std::nullopt); }
    double getInitialTime() const override { return m_initialTime; }

private:
    QString m_source;
    SourceType m_type;
    double m_initialTime;
};
} // namespace

AudioItemPtr item(const QString& source, SourceType type, double initialTime)
{
    return std::make_shared<FixtureItem>(source, type, initialTime);
}

AudioItemPtr fileItem(const QString& path, double initialTime)
{
    return item(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), SourceType::File, initialTime);
}

} // namespace AudioFixtures
