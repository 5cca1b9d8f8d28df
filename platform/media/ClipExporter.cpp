/*
 * Builds an MP4 clip from a recorded movie and a stretch of an audio file. The movie's video
 * packets, up to the requested frame count, are copied unchanged, while the matching audio is
 * decoded, converted and encoded as AAC. Export::run chains readVideo, openAudio, openOutput,
 * writeAudio and finish, stopping at the first step that returns false. Each audio packet is
 * written as it leaves the encoder, after the video packets due by its time, and finish writes the
 * rest of the video. The clip goes to a hidden .part file beside the output, is renamed into place
 * at the end, and the first error message is kept for the result.
 */
#include "platform/media/ClipExporter.h"

#include "platform/media/MediaLibraries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <cstdio>

namespace {

// Video time is counted in tenths of a second: packet times are rescaled to frameTime, so clip
// frame n stands at n/10 s.
constexpr int fps = 10;
constexpr AVRational frameTime{1, fps};
// At 64 kbit/s per channel, a stereo clip gets 128000 bit/s.
constexpr int audioBitRatePerChannel = 64000;

// libavformat's interrupt hook: a nonzero return aborts the pending read or write, and an empty
// function never interrupts.
int interruptCallback(void* opaque)
{
    const auto* cancelled = static_cast<const std::function<bool()>*>(opaque);
    return (*cancelled && (*cancelled)()) ? 1 : 0;
}

// One export: the inputs, the output and the steps between them.
class Export {
public:
    // m_interrupt points at the member copy of the cancel function, which lives as long as the
    // Export. For an output of /x/clip.mp4 the side file is /x/.clip.mp4.part.
    Export(const AvFormatFunctions& fmt, const CodecFunctions& av, const ClipExporter::Request& request,
           const std::function<bool()>& cancelled)
        : m_fmt(fmt)
        , m_av(av)
        , m_request(request)
        , m_cancelled(cancelled)
        , m_interrupt{interruptCallback, const_cast<std::function<bool()>*>(&m_cancelled)}
        , m_sidePath(QFileInfo(request.outputPath).absolutePath() + QStringLiteral("/.") +
                     QFileInfo(request.outputPath).fileName() + QStringLiteral(".part"))
    {
    }

    // Frees everything the steps made. When an output context exists, its file is closed and the
    // .part file removed, so a failed or cancelled export leaves no side file behind.
    ~Export()
    {
        for (AVPacket* packet : m_videoPackets) {
            m_av.av_packet_free(&packet);
        }
        m_av.av_packet_free(&m_packet);
        m_av.av_frame_free(&m_decoded);
        m_av.av_frame_free(&m_converted);
        m_av.av_frame_free(&m_encoded);
        m_av.avcodec_free_context(&m_decoder);
        m_av.avcodec_free_context(&m_encoder);
        m_av.swr_free(&m_resampler);
        if (m_fifo) {
            m_av.av_audio_fifo_free(m_fifo);
        }
        m_fmt.avformat_close_input(&m_movie);
        m_fmt.avformat_close_input(&m_audio);
        if (m_output) {
            if (m_output->pb) {
                m_fmt.avio_closep(&m_output->pb);
            }
            m_fmt.avformat_free_context(m_output);
            QFile::remove(m_sidePath);
        }
    }
    Export(const Export&) = delete;
    Export& operator=(const Export&) = delete;

    // The && chain stops at the first failed step. Cancellation is checked afterwards whatever the
    // outcome, so a cancel that made a step fail reports Cancelled rather than Failed.
    ClipExporter::Result run()
    {
        const bool done = readVideo() && openAudio() && openOutput() && writeAudio() && finish();
        if (isCancelled()) {
            return {ClipExporter::Status::Cancelled, QStringLiteral("the export was cancelled")};
        }
        return done ? ClipExporter::Result{ClipExporter::Status::Completed, {}}
                    : ClipExporter::Result{ClipExporter::Status::Failed, m_error};
    }

private:
    bool isCancelled() const { return m_cancelled && m_cancelled(); }

    // Keeps only the first message, so later failures that follow from it do not hide the cause.
    bool fail(const QString& error)
    {
        if (m_error.isEmpty()) {
            m_error = error;
        }
        return false;
    }

    bool failAv(const QString& what, int code)
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        m_av.av_strerror(code, text, sizeof text);
        return fail(what + QStringLiteral(": ") + QString::fromUtf8(text));
    }

    // `analyse`: read into the file to learn what its header leaves out (an MP3 stream's
    // details); the recorder's own movie says everything in its header.
    bool openInput(AVFormatContext*& context, const QString& path, const QString& what, bool analyse)
    {
        context = m_fmt.avformat_alloc_context();
        if (!context) {
            return fail(QStringLiteral("out of memory"));
        }
        // Set before opening so that a cancel also cuts a slow open short.
        context->interrupt_callback = m_interrupt;
        int result = m_fmt.avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr);
        // result is reused so that the message carries the code of whichever of the two calls
        // failed.
        if (result < 0 || (analyse && (result = m_fmt.avformat_find_stream_info(context, nullptr)) < 0)) {
            return failAv(QStringLiteral("cannot read the ") + what, result);
        }
        return true;
    }

    // The movie's frames up to the requested number, kept as they are: without B-frames the
    // video can end after any of them.
    bool readVideo()
    {
        if (!openInput(m_movie, m_request.moviePath, QStringLiteral("recording"), false)) {
            return false;
        }
        // Picks the movie's video stream; packets of every other stream are released while
        // reading.
        const int index = m_fmt.av_find_best_stream(m_movie, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0) {
            return fail(QStringLiteral("the recording has no video track"));
        }
        m_videoIn = m_movie->streams[index];
        m_packet = m_av.av_packet_alloc();
        if (!m_packet) {
            return fail(QStringLiteral("out of memory"));
        }
        // Reads the whole movie. A packet is kept when it belongs to the video stream, has a time
        // stamp and comes before the requested frame count. With videoFrames 30 and a 1/1000 time
        // base, pts 2900 becomes frame 29 and is kept, while pts 3000 becomes 30 and is dropped.
        while (m_fmt.av_read_frame(m_movie, m_packet) >= 0) {
            const bool wanted = m_packet->stream_index == index && m_packet->pts != AV_NOPTS_VALUE &&
                                m_av.av_rescale_q(m_packet->pts, m_videoIn->time_base, frameTime) < m_request.videoFrames;
            if (wanted) {
                // The kept packet moves into the list and a fresh one is allocated, so each list
                // entry owns its own packet.
                m_videoPackets.append(m_packet);
                m_packet = m_av.av_packet_alloc();
                if (!m_packet) {
                    return fail(QStringLiteral("out of memory"));
                }
            } else {
                m_av.av_packet_unref(m_packet);
            }
        }
        if (m_videoPackets.isEmpty()) {
            return fail(QStringLiteral("the recording has no video"));
        }
        // The loop ends the same way at the end of the file and on a read error.
        return !isCancelled();
    }

    bool openAudio()
    {
        if (!openInput(m_audio, m_request.audioPath, QStringLiteral("audio"), true)) {
            return false;
        }
        const AVCodec* codec = nullptr;
        // Also returns the decoder for that stream, which the code below opens.
        m_audioIndex = m_fmt.av_find_best_stream(m_audio, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_audioIndex < 0 || !codec) {
            return fail(QStringLiteral("the audio has no audio track"));
        }
        m_audioIn = m_audio->streams[m_audioIndex];
        m_decoder = m_av.avcodec_alloc_context3(codec);
        if (!m_decoder) {
            return fail(QStringLiteral("out of memory"));
        }
        int result = m_av.avcodec_parameters_to_context(m_decoder, m_audioIn->codecpar);
        // pkt_timebase lets the decoder stamp frames in the stream's time base, which
        // takeDecodedFrames converts to samples.
        m_decoder->pkt_timebase = m_audioIn->time_base;
        if (result < 0 || (result = m_av.avcodec_open2(m_decoder, codec, nullptr)) < 0) {
            return failAv(QStringLiteral("cannot decode the audio"), result);
        }
        // A rate or channel count of zero would break the encoder setup and the sample arithmetic
        // in writeAudio.
        if (m_decoder->sample_rate <= 0 || m_decoder->ch_layout.nb_channels <= 0) {
            return fail(QStringLiteral("the audio has no sample rate or channels"));
        }
        return true;
    }

    bool openOutput()
    {
        // Makes the folder of the side file, which is also the output's folder.
        if (!QDir().mkpath(QFileInfo(m_sidePath).absolutePath())) {
            return fail(QStringLiteral("cannot make the folder of ") + m_request.outputPath);
        }
        const QByteArray path = m_sidePath.toUtf8();
        int result = m_fmt.avformat_alloc_output_context2(&m_output, nullptr, "mp4", path.constData());
        if (result < 0) {
            return failAv(QStringLiteral("cannot make the clip"), result);
        }
        m_videoOut = m_fmt.avformat_new_stream(m_output, nullptr);
        if (!m_videoOut || m_av.avcodec_parameters_copy(m_videoOut->codecpar, m_videoIn->codecpar) < 0) {
            return fail(QStringLiteral("cannot make the clip's video track"));
        }
        // A codec_tag of 0 lets the MP4 muxer pick its own tag for the copied codec instead of
        // keeping the recording's.
        m_videoOut->codecpar->codec_tag = 0;
        // avformat_write_header may change this time base, which is why packets are rescaled to
        // m_videoOut->time_base only when written.
        m_videoOut->time_base = frameTime;
        m_videoOut->avg_frame_rate = AVRational{fps, 1};
        // The encoder is opened after m_output exists, because its global-header flag is read, and
        // before the audio stream, whose parameters are copied from the encoder.
        if (!openEncoder()) {
            return false;
        }
        m_audioOut = m_fmt.avformat_new_stream(m_output, nullptr);
        if (!m_audioOut || m_av.avcodec_parameters_from_context(m_audioOut->codecpar, m_encoder) < 0) {
            return fail(QStringLiteral("cannot make the clip's audio track"));
        }
        m_audioOut->time_base = m_encoder->time_base;
        // Writing also goes through the interrupt hook, so a cancel aborts a blocked write.
        if ((result = m_fmt.avio_open2(&m_output->pb, path.constData(), AVIO_FLAG_WRITE, &m_interrupt, nullptr)) < 0) {
            return failAv(QStringLiteral("cannot write the clip"), result);
        }
        AVDictionary* options = nullptr;
        // faststart moves the MP4 index to the front of the file when the trailer is written.
        m_fmt.av_dict_set(&options, "movflags", "faststart", 0);
        result = m_fmt.avformat_write_header(m_output, &options);
        m_fmt.av_dict_free(&options);
        return result >= 0 || failAv(QStringLiteral("cannot write the clip"), result);
    }

    bool openEncoder()
    {
        const AVCodec* codec = m_av.avcodec_find_encoder_by_name("aac");
        if (!codec) {
            return fail(QStringLiteral("no AAC encoder"));
        }
        m_encoder = m_av.avcodec_alloc_context3(codec);
        m_decoded = m_av.av_frame_alloc();
        m_converted = m_av.av_frame_alloc();
        m_encoded = m_av.av_frame_alloc();
        if (!m_encoder || !m_decoded || !m_converted || !m_encoded) {
            return fail(QStringLiteral("out of memory"));
        }
        const int rate = m_decoder->sample_rate;
        // Down-mixed to at most two channels: a 6-channel source is encoded as stereo, and a mono
        // one stays mono.
        const int channels = std::min(m_decoder->ch_layout.nb_channels, 2);
        m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_encoder->sample_rate = rate;
        m_av.av_channel_layout_default(&m_encoder->ch_layout, channels);
        m_encoder->bit_rate = audioBitRatePerChannel * channels;
        m_encoder->time_base = AVRational{1, rate};
        // When the container asks for global headers, the encoder puts its setup in the stream
        // header instead of in the packets.
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER) {
            m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        int result = m_av.avcodec_open2(m_encoder, codec, nullptr);
        if (result < 0) {
            return failAv(QStringLiteral("cannot encode %1 Hz audio").arg(rate), result);
        }
        // Same rate in and out: the conversion only changes the sample format and channels,
        // so it hands every sample on at once and positions stay exact.
        result = m_av.swr_alloc_set_opts2(&m_resampler, &m_encoder->ch_layout, m_encoder->sample_fmt, rate,
                                          &m_decoder->ch_layout, m_decoder->sample_fmt, rate, 0, nullptr);
        if (result < 0 || (result = m_av.swr_init(m_resampler)) < 0) {
            return failAv(QStringLiteral("cannot convert the audio"), result);
        }
        // Room for two encoder frames at first; av_audio_fifo_write grows the buffer as needed.
        m_fifo = m_av.av_audio_fifo_alloc(m_encoder->sample_fmt, channels, m_encoder->frame_size * 2);
        return m_fifo || fail(QStringLiteral("out of memory"));
    }

    // The stretch [start, start + the video's length) of the audio, in samples of its rate.
    bool writeAudio()
    {
        // Worked at 44100 Hz with audioStartTenths 125 and 50 video packets: m_start =
        // 125*44100/10 = 551250 and m_end = 551250 + 50*44100/10 = 771750, a stretch of 5 seconds.
        const qint64 rate = m_decoder->sample_rate;
        m_start = m_request.audioStartTenths * rate / 10;
        m_end = m_start + qint64(m_videoPackets.size()) * rate / fps;
        // Sample positions count from the stream's first time stamp, so a file whose stamps begin
        // above 0 still maps second 0 to sample 0.
        m_origin = m_audioIn->start_time != AV_NOPTS_VALUE ? m_audioIn->start_time : 0;
        // A second early: the first frames after a seek decode without their history.
        if (m_start > rate) {
            // The target is one second (rate samples) before the start, in the stream's time base;
            // a start within the first second reads from the beginning. Wherever the seek lands,
            // keep drops every sample before m_start.
            const qint64 target = m_origin + m_av.av_rescale_q(m_start - rate, AVRational{1, int(rate)}, m_audioIn->time_base);
            m_fmt.av_seek_frame(m_audio, m_audioIndex, target, AVSEEK_FLAG_BACKWARD);
        }
        bool more = true;
        // Stops once decoding has passed the end of the stretch or the input is drained.
        while (more && m_position < m_end) {
            if (isCancelled()) {
                return false;
            }
            const int read = m_fmt.av_read_frame(m_audio, m_packet);
            if (read < 0) {
                more = false;
                m_av.avcodec_send_packet(m_decoder, nullptr); // the decoder's last frames
            } else if (m_packet->stream_index != m_audioIndex) {
                m_av.av_packet_unref(m_packet);
                continue;
            } else {
                m_av.avcodec_send_packet(m_decoder, m_packet); // a damaged packet is skipped
                m_av.av_packet_unref(m_packet);
            }
            if (!takeDecodedFrames()) {
                return false;
            }
        }
        // Nothing encoded and nothing waiting means no decoded frame reached the stretch, for
        // example when the start lies past the end of the audio.
        if (m_encodedSamples + m_av.av_audio_fifo_size(m_fifo) == 0) {
            return fail(QStringLiteral("the audio has nothing from %1 s on").arg(double(m_request.audioStartTenths) / 10.0));
        }
        // Sends what is left in the fifo as one shorter last frame, then drains the encoder with a
        // null frame.
        return encodeFromFifo(true) && encode(nullptr);
    }

    bool takeDecodedFrames()
    {
        while (m_av.avcodec_receive_frame(m_decoder, m_decoded) >= 0) {
            const qint64 rate = m_decoder->sample_rate;
            // When the frame has no time stamp, it is taken to follow the previous frame directly.
            const qint64 stamp = m_decoded->best_effort_timestamp;
            const qint64 position =
                stamp != AV_NOPTS_VALUE ? m_av.av_rescale_q(stamp - m_origin, m_audioIn->time_base, AVRational{1, int(rate)}) : m_position;
            // Moves m_position past this frame so that the loop in writeAudio can see how far
            // decoding has got.
            m_position = position + m_decoded->nb_samples;
            const bool ok = keep(position);
            m_av.av_frame_unref(m_decoded);
            if (!ok || !encodeFromFifo(false)) {
                return false;
            }
        }
        return true;
    }

    // Gives the frame a new buffer for `samples` samples in the encoder's format.
    bool prepareFrame(AVFrame* frame, int samples)
    {
        // Releases the previous buffer first, since the same frame is prepared again for each use
        // with a new sample count.
        m_av.av_frame_unref(frame);
        frame->format = m_encoder->sample_fmt;
        frame->sample_rate = m_encoder->sample_rate;
        frame->nb_samples = samples;
        if (m_av.av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout) < 0 || m_av.av_frame_get_buffer(frame, 0) < 0) {
            return fail(QStringLiteral("out of memory"));
        }
        return true;
    }

    // Converts the decoded frame that starts at `position` and keeps what lies in the stretch.
    bool keep(qint64 position)
    {
        // first and last bound the kept samples within the frame. A 1152-sample frame at position
        // 550800 with m_start 551250 gives first = 450 and last = 1152, so samples 450 to 1151 are
        // kept.
        const int count = m_decoded->nb_samples;
        const qint64 first = std::max<qint64>(0, m_start - position);
        const qint64 last = std::min<qint64>(count, m_end - position);
        // The frame lies wholly before or after the stretch, so it is dropped without converting
        // it.
        if (last <= first) {
            return true;
        }
        if (!prepareFrame(m_converted, count)) {
            return false;
        }
        const int converted = m_av.swr_convert(m_resampler, m_converted->data, count,
                                               const_cast<const uint8_t**>(m_decoded->extended_data), count);
        if (converted < 0) {
            return failAv(QStringLiteral("cannot convert the audio"), converted);
        }
        // Only samples that the conversion actually produced are taken.
        const qint64 end = std::min<qint64>(last, converted);
        if (end <= first) {
            return true;
        }
        void* planes[2] = {};
        for (int c = 0; c < m_encoder->ch_layout.nb_channels; ++c) {
            // The samples are planar floats, one plane per channel, so the byte offset of the
            // first kept sample is applied to each plane.
            planes[c] = m_converted->data[c] + first * qint64(sizeof(float));
        }
        return m_av.av_audio_fifo_write(m_fifo, planes, int(end - first)) >= 0 || fail(QStringLiteral("out of memory"));
    }

    // Encodes whole encoder frames from the kept samples; at the end also the rest.
    bool encodeFromFifo(bool final)
    {
        const int frameSize = m_encoder->frame_size;
        // Full frames go out as soon as they fill up; with final set, the remainder leaves as one
        // shorter frame.
        while (m_av.av_audio_fifo_size(m_fifo) >= frameSize || (final && m_av.av_audio_fifo_size(m_fifo) > 0)) {
            const int count = std::min(frameSize, m_av.av_audio_fifo_size(m_fifo));
            if (!prepareFrame(m_encoded, count)) {
                return false;
            }
            m_av.av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(m_encoded->data), count);
            // pts counts samples in the 1/rate time base, so frames follow one another without
            // gaps.
            m_encoded->pts = m_encodedSamples;
            m_encodedSamples += count;
            if (!encode(m_encoded)) {
                return false;
            }
        }
        return true;
    }

    // Sends one frame (none: the end) to the AAC encoder and writes its packets, each after the
    // video frames that come before it.
    bool encode(const AVFrame* frame)
    {
        int result = m_av.avcodec_send_frame(m_encoder, frame);
        while (result >= 0) {
            // m_packet is free here, because writeAudio releases the packet it read before
            // decoding starts.
            result = m_av.avcodec_receive_packet(m_encoder, m_packet);
            // EAGAIN means the encoder wants more input and EOF that it is drained after the null
            // frame; both end the call successfully.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return true;
            }
            if (result < 0) {
                break;
            }
            const qint64 time = m_packet->pts;
            const int rate = m_encoder->sample_rate;
            // Video frame n (at n/10 s) goes first when n/fps is no later than pts/rate, compared
            // cross-multiplied to stay in integers: at 44100 Hz, an audio packet at pts 44100 lets
            // frames 0 to 10 out.
            if (!writeVideoUntil([time, rate](qint64 frame) { return frame * rate <= time * fps; })) {
                return false;
            }
            // Converted from samples to the audio stream's time base, which the header may have
            // changed.
            m_av.av_packet_rescale_ts(m_packet, m_encoder->time_base, m_audioOut->time_base);
            m_packet->stream_index = m_audioOut->index;
            // av_interleaved_write_frame takes over the packet's data and leaves the packet blank
            // for the next receive.
            result = m_fmt.av_interleaved_write_frame(m_output, m_packet);
        }
        // Reached after a failed send, receive or write, all reported as an encoding error.
        return failAv(QStringLiteral("cannot encode the audio"), result);
    }

    // Writes the kept video frames whose time the predicate accepts, in order.
    template <typename Before>
    bool writeVideoUntil(Before before)
    {
        // m_nextVideo keeps its place between calls, so each kept packet is rescaled and written
        // exactly once, in the order it was read.
        while (m_nextVideo < m_videoPackets.size() && before(m_nextVideo)) {
            AVPacket* packet = m_videoPackets[m_nextVideo++];
            m_av.av_packet_rescale_ts(packet, m_videoIn->time_base, m_videoOut->time_base);
            packet->stream_index = m_videoOut->index;
            const int result = m_fmt.av_interleaved_write_frame(m_output, packet);
            if (result < 0) {
                return failAv(QStringLiteral("cannot write the clip"), result);
            }
        }
        return true;
    }

    bool finish()
    {
        // Writes the video frames that fall after the last audio packet.
        if (!writeVideoUntil([](qint64) { return true; })) {
            return false;
        }
        int result = m_fmt.av_write_trailer(m_output);
        // Closed before the rename so that every byte is in the file; pb becomes null, so the
        // destructor does not close it again.
        m_fmt.avio_closep(&m_output->pb);
        if (result < 0) {
            return failAv(QStringLiteral("cannot write the clip"), result);
        }
        // A cancel at this point leaves the output path untouched, and the destructor removes the
        // side file.
        if (isCancelled()) {
            return false;
        }
        // The output path receives the clip only now, by renaming the side file, which lies in the
        // same folder.
        if (std::rename(QFile::encodeName(m_sidePath).constData(), QFile::encodeName(m_request.outputPath).constData()) != 0) {
            return fail(QStringLiteral("cannot put the clip in place at ") + m_request.outputPath);
        }
        return true;
    }

    const AvFormatFunctions& m_fmt;
    const CodecFunctions& m_av;
    const ClipExporter::Request& m_request;
    // A copy held by the Export, so the pointer in m_interrupt does not depend on the caller's
    // object.
    const std::function<bool()> m_cancelled;
    const AVIOInterruptCB m_interrupt;
    const QString m_sidePath;
    QString m_error;

    AVFormatContext* m_movie = nullptr;
    AVStream* m_videoIn = nullptr;
    // Owned here and freed in the destructor, whether or not they were written.
    QList<AVPacket*> m_videoPackets;
    qsizetype m_nextVideo = 0;

    AVFormatContext* m_audio = nullptr;
    int m_audioIndex = -1;
    AVStream* m_audioIn = nullptr;
    AVCodecContext* m_decoder = nullptr;
    SwrContext* m_resampler = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    qint64 m_origin = 0;   // the audio stream's first time stamp: where its time 0 is
    qint64 m_start = 0;    // samples
    qint64 m_end = 0;      // samples
    qint64 m_position = 0; // samples: where the next decoded frame starts

    AVFormatContext* m_output = nullptr;
    AVStream* m_videoOut = nullptr;
    AVStream* m_audioOut = nullptr;
    AVCodecContext* m_encoder = nullptr;
    // The number of samples handed to the encoder so far, which is also the pts of the next frame.
    qint64 m_encodedSamples = 0;

    AVPacket* m_packet = nullptr;
    AVFrame* m_decoded = nullptr;
    AVFrame* m_converted = nullptr;
    AVFrame* m_encoded = nullptr;
};

} // namespace

ClipExporter::Result ClipExporter::exportNow(const Request& request, const std::function<bool()>& cancelled)
{
    const AvFormatFunctions* fmt = MediaLibraries::avFormat();
    const CodecFunctions* av = MediaLibraries::codecs();
    // Without either function table the export fails before any file is opened.
    if (!fmt || !av) {
        return {Status::Failed, QStringLiteral("the media libraries cannot be loaded")};
    }
    // The Export is a temporary, so its destructor frees every resource and removes the side file
    // before exportNow returns.
    return Export(*fmt, *av, request, cancelled).run();
}
