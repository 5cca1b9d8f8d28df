#include "platform/media/ChapterReader.h"

#include "platform/foundation/MainQueue.h"
#include "platform/media/Id3Chapters.h"
#include "platform/media/MediaLibraries.h"

#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

constexpr const char* readTimeoutMicroseconds = "20000000";
constexpr qint64 maxTagSize = 64 << 20; // artwork makes tags large, but not this large

bool isSupported(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    if (scheme == QStringLiteral("file")) {
        return !address.toLocalFile().isEmpty();
    }
    return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !address.host().isEmpty();
}

QByteArray avAddress(const QUrl& address)
{
    // libavformat reads local files by path; "%20" in a file name must stay as it is.
    return address.isLocalFile() ? address.toLocalFile().toUtf8() : address.toString(QUrl::FullyEncoded).toUtf8();
}

bool byStart(const AudioChapter& a, const AudioChapter& b)
{
    return a.start < b.start;
}

int interruptCallback(void* opaque)
{
    const auto* cancelled = static_cast<const std::function<bool()>*>(opaque);
    return (*cancelled && (*cancelled)()) ? 1 : 0;
}

bool readFully(const AvFormatFunctions& av, AVIOContext* io, QByteArray& buffer, qint64 size)
{
    buffer.resize(size);
    qint64 done = 0;
    while (done < size) {
        const int count = av.avio_read(io, reinterpret_cast<unsigned char*>(buffer.data()) + done, int(std::min<qint64>(size - done, 1 << 20)));
        if (count <= 0) {
            return false;
        }
        done += count;
    }
    return io->error >= 0;
}

// A chapter the player cannot go to is no chapter: one that starts before the beginning,
// or past the end when the length is known.
QList<AudioChapter> reachable(QList<AudioChapter> chapters, std::optional<double> length)
{
    chapters.removeIf([&](const AudioChapter& chapter) { return !(chapter.start >= 0) || (length && chapter.start > *length); });
    std::stable_sort(chapters.begin(), chapters.end(), byStart);
    return chapters;
}

// The length of the audio as the headers libavformat opened tell it, in seconds. Only audio
// streams count: a chapter track lasts to the end of the last chapter.
std::optional<double> lengthOf(const AVFormatContext& context)
{
    double longest = 0;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO && stream.duration > 0) {
            longest = std::max(longest, double(stream.duration) * av_q2d(stream.time_base));
        }
    }
    return longest > 0 ? std::optional(longest) : std::nullopt;
}

struct LibavReading {
    QList<AudioChapter> chapters; // in the order of the file
    std::optional<double> length;
};

// What libavformat reads from the connection's position on, in the given format or the one
// it recognises; nullopt when it cannot open what is there, or the connection failed meanwhile.
std::optional<LibavReading> readWithLibav(const AvFormatFunctions& av, AVIOContext* io, const AVIOInterruptCB& interrupt,
                                          const AVInputFormat* format = nullptr)
{
    AVFormatContext* context = av.avformat_alloc_context();
    if (!context) {
        return std::nullopt;
    }
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->interrupt_callback = interrupt;
    // Chapters come from the file itself: a playlist, HLS index or ffconcat list that names
    // other files (local ones too) opens none of them.
    AVDictionary* options = nullptr;
    av.av_dict_set(&options, "protocol_whitelist", "none", 0);
    const int opened = av.avformat_open_input(&context, nullptr, format, &options);
    av.av_dict_free(&options);
    if (opened < 0) {
        return std::nullopt; // the context is freed on failure; the connection stays ours
    }
    std::optional<LibavReading> reading;
    // A connection that closed before the promised length sets the reader's error even when
    // what was read sufficed to open it.
    if (io->error >= 0) {
        reading.emplace();
        for (unsigned i = 0; i < context->nb_chapters; ++i) {
            const AVChapter* chapter = context->chapters[i];
            AudioChapter entry;
            entry.start = double(chapter->start) * av_q2d(chapter->time_base);
            if (const AVDictionaryEntry* title = av.av_dict_get(chapter->metadata, "title", nullptr, 0)) {
                entry.title = QString::fromUtf8(title->value);
            }
            reading->chapters.append(entry);
        }
        reading->length = lengthOf(*context);
    }
    av.avformat_close_input(&context);
    return reading;
}

// MP3 files start with an ID3 tag whose CHAP frames are read here, and the audio after it
// tells the length; everything else goes to libavformat, reading from the same connection.
ChapterList readFrom(const AvFormatFunctions& av, AVIOContext* io, const AVIOInterruptCB& interrupt)
{
    QByteArray header;
    if (!readFully(av, io, header, Id3Chapters::headerSize)) {
        return {};
    }
    if (const std::optional<qint64> size = Id3Chapters::tagSize(header)) {
        QByteArray tag;
        if (*size > maxTagSize || !readFully(av, io, tag, *size - Id3Chapters::headerSize)) {
            return {};
        }
        const std::optional<QList<AudioChapter>> chapters = Id3Chapters::parse(header + tag);
        if (!chapters) {
            return {};
        }
        // The tag is whole: audio after it that tells no length leaves every chapter standing.
        // It is read as MPEG audio: recognising a format reads ahead and then counts positions
        // from where it began, which sends the reader's seeks into the tag.
        const std::optional<LibavReading> audio =
            chapters->isEmpty() ? std::nullopt : readWithLibav(av, io, interrupt, av.av_find_input_format("mp3"));
        return {true, reachable(*chapters, audio ? audio->length : std::nullopt)};
    }
    if (av.avio_seek(io, 0, SEEK_SET) != 0) { // within the buffer, so streams without ranges work too
        return {};
    }
    const std::optional<LibavReading> file = readWithLibav(av, io, interrupt);
    if (!file) {
        return {};
    }
    return {true, reachable(file->chapters, file->length)};
}

} // namespace

ChapterList ChapterReader::readNow(const QUrl& address, const std::function<bool()>& cancelled)
{
    if (!isSupported(address)) {
        return {};
    }
    const AvFormatFunctions* library = MediaLibraries::avFormat();
    if (!library) {
        return {};
    }
    const AvFormatFunctions& av = *library;
    static std::once_flag networkInit;
    std::call_once(networkInit, [&av] { av.avformat_network_init(); });

    const AVIOInterruptCB interrupt{interruptCallback, const_cast<std::function<bool()>*>(&cancelled)};
    AVDictionary* options = nullptr;
    av.av_dict_set(&options, "rw_timeout", readTimeoutMicroseconds, 0);
    av.av_dict_set(&options, "reconnect", "0", 0);
    AVIOContext* io = nullptr;
    const int opened = av.avio_open2(&io, avAddress(address).constData(), AVIO_FLAG_READ, &interrupt, &options);
    av.av_dict_free(&options);
    if (opened < 0) {
        return {}; // transport error or an answer other than 2xx
    }
    ChapterList result = readFrom(av, io, interrupt);
    av.avio_closep(&io);
    return result;
}

void ChapterReader::read(const QUrl& address, QObject* receiver, std::function<void(const ChapterList&)> completion)
{
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    const QMetaObject::Connection watch = QObject::connect(receiver, &QObject::destroyed, [cancelled] { *cancelled = true; });
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([address, cancelled, guard, watch, completion = std::move(completion)] {
        const ChapterList result = readNow(address, [cancelled] { return cancelled->load(); });
        MainQueue::async([guard, watch, completion, result] {
            if (guard) {
                QObject::disconnect(watch);
                completion(result);
            }
        });
    });
}
