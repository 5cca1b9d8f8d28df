/*
 * Reads a written file back for tests in two independent ways: a raw walk over its top-level
 * boxes, which works even when libav cannot open the file, and libav demuxing, which fills the
 * track, length and rate fields of Info. When asked, the best audio stream is also decoded and its
 * channel 0 appended to Info::samples. firstAbove and lastAbove then scan those samples for the
 * first or last one at or over a level.
 */
#include "support/ClipProbe.h"

#include <QFile>
#include <QtEndian>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace ClipProbe {

namespace {

// Each box begins with a 4-byte big-endian size and a 4-byte type. Size 1 means a 64-bit size
// follows at byte 8, and size 0 means the box runs to the end of the file. For example, an "ftyp"
// of size 32 at offset 0 puts the next box at 32. A size under 8 stops the walk, since the offset
// would not move forward.
QByteArrayList topLevelBoxes(const QString& path)
{
    QByteArrayList boxes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return boxes;
    }
    qint64 at = 0;
    while (at + 8 <= file.size() && file.seek(at)) {
        const QByteArray head = file.read(16);
        quint64 size = qFromBigEndian<quint32>(head.constData());
        if (size == 1 && head.size() == 16) {
            size = qFromBigEndian<quint64>(head.constData() + 8);
        } else if (size == 0) {
            size = quint64(file.size() - at);
        }
        boxes.append(head.mid(4, 4));
        if (size < 8) {
            break;
        }
        at += qint64(size);
    }
    return boxes;
}

void decodeChannel0(AVFormatContext* input, int index, std::vector<float>& samples)
{
    const AVStream* stream = input->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    decoder->pkt_timebase = stream->time_base;
    // Only float output is copied. Any other sample format, or a decoder that fails to open,
    // leaves samples untouched.
    if (avcodec_open2(decoder, codec, nullptr) < 0 ||
        (decoder->sample_fmt != AV_SAMPLE_FMT_FLT && decoder->sample_fmt != AV_SAMPLE_FMT_FLTP)) {
        avcodec_free_context(&decoder);
        return;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Float samples only, as the AAC and MP3 decoders give them.
    const bool packed = decoder->sample_fmt == AV_SAMPLE_FMT_FLT;
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            const auto* data = reinterpret_cast<const float*>(frame->extended_data[0]);
            // Packed frames interleave the channels, so channel 0 is every nb_channels-th float
            // (0, 2, 4, ... in stereo). Planar frames hold channel 0 alone in plane 0.
            const int step = packed ? frame->ch_layout.nb_channels : 1;
            for (int i = 0; i < frame->nb_samples; ++i) {
                samples.push_back(data[i * step]);
            }
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(decoder, packet);
            drain();
        }
        av_packet_unref(packet);
    }
    // A null packet puts the decoder into draining, so the frames it still holds come out. Without
    // it the tail of the audio would be lost.
    avcodec_send_packet(decoder, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
}

} // namespace

Info read(const QString& path, bool decodeAudio)
{
    Info info;
    info.boxes = topLevelBoxes(path);
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        return info;
    }
    if (avformat_find_stream_info(input, nullptr) < 0) {
        avformat_close_input(&input);
        return info;
    }
    info.opened = true;
    // The container duration is in AV_TIME_BASE units (microseconds), so 8,000,000 gives 8.0 s.
    info.seconds = input->duration != AV_NOPTS_VALUE ? double(input->duration) / AV_TIME_BASE : 0.0;
    const int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        const AVStream* stream = input->streams[video];
        info.videoCodec = QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id));
        info.width = stream->codecpar->width;
        info.height = stream->codecpar->height;
        info.framesPerSecond = av_q2d(stream->avg_frame_rate);
        info.videoFrames = stream->nb_frames;
        info.videoSeconds = stream->duration != AV_NOPTS_VALUE ? double(stream->duration) * av_q2d(stream->time_base) : 0.0;
    }
    const int audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        info.audioCodec = QString::fromUtf8(avcodec_get_name(input->streams[audio]->codecpar->codec_id));
        info.sampleRate = input->streams[audio]->codecpar->sample_rate;
        if (decodeAudio) {
            decodeChannel0(input, audio, info.samples);
        }
    }
    avformat_close_input(&input);
    return info;
}

qint64 firstAbove(const std::vector<float>& samples, float level, qint64 from)
{
    for (qint64 i = std::max<qint64>(0, from); i < qint64(samples.size()); ++i) {
        if (std::fabs(samples[size_t(i)]) >= level) {
            return i;
        }
    }
    return -1;
}

qint64 lastAbove(const std::vector<float>& samples, float level, qint64 to)
{
    for (qint64 i = std::min<qint64>(to, qint64(samples.size())) - 1; i >= 0; --i) {
        if (std::fabs(samples[size_t(i)]) >= level) {
            return i;
        }
    }
    return -1;
}

} // namespace ClipProbe
