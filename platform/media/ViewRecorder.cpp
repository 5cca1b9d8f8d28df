/*
 * Records a widget as an H.264 movie in an MP4 file. startRecording starts a worker thread and a
 * precise timer. Each tick, capture renders the view and pushes it into the shared Encoder queue
 * as a Picture covering every frame due since the last push, so a late tick repeats a picture
 * instead of losing time. The worker takes pictures with next() and hands them to MovieWriter,
 * which opens the file at the first picture and encodes each frame. stopRecording pads the frames
 * up to the stop and ends the queue, and the completion then runs on the main queue with the
 * movie's path or none; destroying the recorder abandons the queue, and the worker then removes
 * its file.
 */
#include "platform/media/ViewRecorder.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/MainQueue.h"
#include "platform/media/MediaLibraries.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPainter>
#include <QQueue>
#include <QThread>
#include <QWaitCondition>
#include <QWidget>
#include <cmath>

namespace {

constexpr int fps = ViewRecorder::framesPerSecond;

// One picture for `count` frames in a row, the first of them frame `first`.
struct Picture {
    QImage image;
    qint64 first = 0;
    qint64 count = 0;
};

// Frames due by `elapsed` seconds: frame k shows the view at k tenths of a second.
qint64 framesBy(double elapsed, bool includingNow)
{
    const double frames = elapsed * fps;
    // The 1e-6 absorbs rounding, so 2.9999999 counts as 3. At 10 frames a second and 0.25 s,
    // frames is 2.5: including now gives 3 (frames 0 to 2), and so does excluding it. At 0.3 s,
    // frames is 3.0: including now gives 4, while excluding gives 3, because frame 3 would start
    // exactly then.
    return includingNow ? qint64(std::floor(frames + 1e-6)) + 1 : qint64(std::ceil(frames - 1e-6));
}

// An H.264 movie in an MP4 file, opened at the first picture (whose size it takes).
class MovieWriter {
public:
    MovieWriter(const AvFormatFunctions& fmt, const CodecFunctions& av, QString path)
        : m_fmt(fmt)
        , m_av(av)
        , m_path(std::move(path))
    {
    }
    ~MovieWriter()
    {
        m_av.av_frame_free(&m_frame);
        m_av.av_packet_free(&m_packet);
        m_av.avcodec_free_context(&m_codec);
        m_av.sws_freeContext(m_scale);
        if (m_output) {
            if (m_output->pb) {
                m_fmt.avio_closep(&m_output->pb);
            }
            m_fmt.avformat_free_context(m_output);
        }
    }
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    QString error() const { return m_error; }

    bool add(const Picture& picture)
    {
        // The file is opened lazily, so the movie takes the size of the first picture it is given.
        if (!m_output && !open(picture.image.size())) {
            return false;
        }
        // RGB32 matches the scaler's source format set in open.
        const QImage image = picture.image.convertToFormat(QImage::Format_RGB32);
        const uint8_t* source[1] = {image.constBits()};
        const int stride[1] = {int(image.bytesPerLine())};
        // A picture repeated for count frames is encoded once per frame with consecutive pts; in
        // the codec's 1/fps time base, pts k is frame k.
        for (qint64 i = 0; i < picture.count; ++i) {
            // The encoder may still hold a reference to the last frame's buffer; making it
            // writable gives this frame its own buffer.
            if (m_av.av_frame_make_writable(m_frame) < 0) {
                return fail(QStringLiteral("no frame buffer"));
            }
            m_av.sws_scale(m_scale, source, stride, 0, m_codec->height, m_frame->data, m_frame->linesize);
            m_frame->pts = picture.first + i;
            if (!encode(m_frame)) {
                return false;
            }
        }
        return true;
    }

    bool finish()
    {
        if (!m_output) {
            return fail(QStringLiteral("nothing was filmed"));
        }
        // A null frame flushes the encoder, draining the packets it still holds back.
        if (!encode(nullptr)) {
            return false;
        }
        const int result = m_fmt.av_write_trailer(m_output);
        m_fmt.avio_closep(&m_output->pb);
        // The file is closed even when the trailer fails, and the trailer's error is then
        // reported.
        return result >= 0 || fail(avError(result));
    }

private:
    bool open(const QSize& size)
    {
        // 4:2:0 pictures have even sides: an odd last row or column is left out.
        const int width = size.width() & ~1;
        const int height = size.height() & ~1;
        if (width <= 0 || height <= 0) {
            return fail(QStringLiteral("the view has no size"));
        }
        const AVCodec* encoder = m_av.avcodec_find_encoder_by_name("libx264");
        if (!encoder) {
            return fail(QStringLiteral("no H.264 encoder"));
        }
        const QByteArray path = m_path.toUtf8();
        int result = m_fmt.avformat_alloc_output_context2(&m_output, nullptr, "mp4", path.constData());
        if (result < 0) {
            return fail(avError(result));
        }
        m_codec = m_av.avcodec_alloc_context3(encoder);
        m_frame = m_av.av_frame_alloc();
        m_packet = m_av.av_packet_alloc();
        if (!m_codec || !m_frame || !m_packet) {
            return fail(QStringLiteral("out of memory"));
        }
        m_codec->width = width;
        m_codec->height = height;
        m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
        m_codec->time_base = AVRational{1, fps};
        m_codec->framerate = AVRational{fps, 1};
        // A key frame every fps frames, that is every second.
        m_codec->gop_size = fps;
        // Without B-frames every frame only refers back, so the export can end the video
        // after any frame without decoding it again.
        m_codec->max_b_frames = 0;
        m_codec->thread_count = 1;
        // This must be set before avcodec_open2 so that the encoder puts its headers in the
        // stream's extradata, where containers with this flag expect them.
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER) {
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        m_av.av_opt_set(m_codec->priv_data, "preset", "veryfast", 0);
        m_av.av_opt_set(m_codec->priv_data, "crf", "18", 0);
        if ((result = m_av.avcodec_open2(m_codec, encoder, nullptr)) < 0) {
            return fail(avError(result));
        }
        m_stream = m_fmt.avformat_new_stream(m_output, nullptr);
        if (!m_stream || m_av.avcodec_parameters_from_context(m_stream->codecpar, m_codec) < 0) {
            return fail(QStringLiteral("no video stream"));
        }
        // avformat_write_header may still change the stream's time base; encode rescales every
        // packet, so this is only a request.
        m_stream->time_base = m_codec->time_base;
        m_stream->avg_frame_rate = m_codec->framerate;
        // The short-circuit keeps in result the code of whichever call failed.
        if ((result = m_fmt.avio_open2(&m_output->pb, path.constData(), AVIO_FLAG_WRITE, nullptr, nullptr)) < 0 ||
            (result = m_fmt.avformat_write_header(m_output, nullptr)) < 0) {
            return fail(avError(result));
        }
        m_frame->format = m_codec->pix_fmt;
        m_frame->width = width;
        m_frame->height = height;
        if (m_av.av_frame_get_buffer(m_frame, 0) < 0) {
            return fail(QStringLiteral("no frame buffer"));
        }
        // Only the colour format changes: source and destination have the same size.
        m_scale = m_av.sws_getContext(width, height, AV_PIX_FMT_RGB32, width, height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                      nullptr, nullptr, nullptr);
        return m_scale || fail(QStringLiteral("no picture conversion"));
    }

    // Sends one frame (none: the end) and writes every packet the encoder gives back.
    bool encode(const AVFrame* frame)
    {
        int result = m_av.avcodec_send_frame(m_codec, frame);
        // After each sent frame, packets are received until EAGAIN (the encoder wants more input)
        // or EOF (flushed). Any other negative code, from the encoder or from writing, ends the
        // loop in fail.
        while (result >= 0) {
            result = m_av.avcodec_receive_packet(m_codec, m_packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return true;
            }
            if (result >= 0) {
                // Packets come in the codec's 1/fps time base and are rescaled to the stream's.
                m_av.av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
                m_packet->stream_index = m_stream->index;
                result = m_fmt.av_interleaved_write_frame(m_output, m_packet);
            }
        }
        return fail(avError(result));
    }

    QString avError(int code) const
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        m_av.av_strerror(code, text, sizeof text);
        return QString::fromUtf8(text);
    }

    // Always false, so callers can write `return fail(...)` and `ok || fail(...)`.
    bool fail(const QString& error)
    {
        m_error = error;
        return false;
    }

    // References: the function tables must outlive the writer.
    const AvFormatFunctions& m_fmt;
    const CodecFunctions& m_av;
    QString m_path;
    QString m_error;
    AVFormatContext* m_output = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVStream* m_stream = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scale = nullptr;
};

} // namespace

// The pictures on their way to the worker thread.
struct ViewRecorder::Encoder {
    // Shared by the main thread and the worker through a shared_ptr; the mutex guards every field.
    QMutex mutex;
    QWaitCondition wake;
    QQueue<Picture> pictures;
    bool ended = false;
    bool abandoned = false;

    void push(Picture picture)
    {
        QMutexLocker lock(&mutex);
        pictures.enqueue(std::move(picture));
        wake.wakeOne();
    }
    void end(bool abandon)
    {
        QMutexLocker lock(&mutex);
        ended = true;
        // Abandonment sticks: a later end(false) cannot clear it.
        abandoned = abandoned || abandon;
        wake.wakeOne();
    }
    bool isAbandoned()
    {
        QMutexLocker lock(&mutex);
        return abandoned;
    }
    // The next picture; none once the recording ended and everything was taken (or abandoned).
    std::optional<Picture> next()
    {
        QMutexLocker lock(&mutex);
        // Once ended, the pictures still queued are handed out one by one until none is left.
        while (pictures.isEmpty() && !ended) {
            wake.wait(&mutex);
        }
        // An abandoned queue hands out nothing more, even with pictures left.
        if (abandoned || pictures.isEmpty()) {
            return std::nullopt;
        }
        return pictures.dequeue();
    }

    // Runs on the worker thread: the movie's path, or none after a console line.
    std::optional<QString> write(const QString& path)
    {
        const AvFormatFunctions* fmt = MediaLibraries::avFormat();
        const CodecFunctions* av = MediaLibraries::codecs();
        QString error = QStringLiteral("the media libraries cannot be loaded");
        bool written = false;
        if (fmt && av) {
            MovieWriter writer(*fmt, *av, path);
            bool ok = true;
            while (const std::optional<Picture> picture = next()) {
                // The loop keeps taking pictures after a failure, so it returns only once the
                // recording ends.
                ok = ok && writer.add(*picture); // after a failure the pictures are only taken
            }
            // The trailer is written only when every picture was added and the recording was not
            // abandoned.
            written = ok && !isAbandoned() && writer.finish();
            error = writer.error();
        }
        if (written) {
            return path;
        }
        // A failed or abandoned movie leaves no partial file.
        QFile::remove(path);
        if (!isAbandoned()) {
            Console::print(QStringLiteral("Cannot record the view: ") + error);
        }
        return std::nullopt;
    }
};

ViewRecorder::ViewRecorder(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
    // capture works from the clock, not from counting ticks, so early or late timeouts do not
    // shift frame times.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000 / fps);
    connect(&m_timer, &QTimer::timeout, this, &ViewRecorder::capture);
}

ViewRecorder::~ViewRecorder()
{
    // The worker leaves its loop at its next call to next(), and its thread deletes itself once
    // finished.
    if (m_encoder) {
        m_encoder->end(true);
    }
}

bool ViewRecorder::startRecording(QWidget* view, Completion completion)
{
    // m_started is never reset, so each recorder records once; a start after a stop is refused.
    if (m_started || !view) {
        return false;
    }
    m_started = true;
    m_recording = true;
    m_view = view;
    m_startTime = Clock::now();
    m_encoder = std::make_shared<Encoder>();
    QDir().mkpath(m_folder);
    const QString path = m_folder + QStringLiteral("/Recording %1.mp4")
                                        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss.zzz")));
    // The worker owns a share of the encoder, so the queue outlives the recorder; the QPointer
    // tells whether the recorder still exists.
    QThread* worker = QThread::create([encoder = m_encoder, path, completion = std::move(completion), guard = QPointer(this)] {
        const std::optional<QString> movie = encoder->write(path);
        // When the recorder is gone or abandoned its recording, the movie is removed and the
        // completion is not called.
        MainQueue::async([encoder, movie, completion, guard] {
            if (!guard || encoder->isAbandoned()) {
                if (movie) {
                    QFile::remove(*movie);
                }
                return;
            }
            completion(movie);
        });
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    // At elapsed 0, framesBy gives 1, so this first capture supplies frame 0.
    capture();
    m_timer.start();
    return true;
}

void ViewRecorder::capture()
{
    const qint64 due = framesBy(Clock::now() - m_startTime, true);
    // A tick with no new frame due renders nothing.
    if (due <= m_frames) {
        return;
    }
    if (m_view) {
        QImage image(m_view->size(), QImage::Format_RGB32);
        // The black fill shows wherever rendering leaves the image unpainted.
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            m_view->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
        m_latest = image;
    }
    // Without a view, the last picture stands for the new frames.
    fillTo(due);
}

void ViewRecorder::fillTo(qint64 frames)
{
    // Nothing is pushed before a first picture exists.
    if (frames <= m_frames || m_latest.isNull()) {
        return;
    }
    // With m_frames 3 and frames 6, one picture covers frames 3, 4 and 5.
    m_encoder->push({m_latest, m_frames, frames - m_frames});
    m_frames = frames;
}

void ViewRecorder::stopRecording()
{
    if (!m_recording) {
        return;
    }
    m_recording = false;
    m_timer.stop();
    // The movie lasts until the stop: the frames due before it show the last picture.
    fillTo(framesBy(Clock::now() - m_startTime, false));
    // end(false) lets the worker encode every queued picture before finishing.
    m_encoder->end(false);
}
