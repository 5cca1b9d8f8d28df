#include "platform/media/AudioSignature.h"

#include "platform/media/MediaLibraries.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <iterator>

namespace {

// libavformat's own largest probe: enough for MP3 frames after a stray line or some junk, which
// the probe counts only when they fill most of what it sees.
constexpr qint64 probeBytes = 1 << 20;

// The demuxers of audio containers, as libavformat names them.
constexpr const char* audioFormats[] = {
    "mp3", "aac", "loas", "mov,mp4,m4a,3gp,3g2,mj2", "ogg", "flac", "wav", "w64", "aiff", "caf", "au", "asf",
    "mpegts", "ac3", "eac3", "dts", "truehd", "matroska,webm", "wv", "ape", "tta", "mpc", "mpc8", "amr",
};

bool isAudioFormat(const char* name)
{
    return std::any_of(std::begin(audioFormats), std::end(audioFormats), [name](const char* audio) { return qstrcmp(name, audio) == 0; });
}

// The size of the ID3v2 tag the bytes start with (header, frames and footer), or 0. The probe
// looks past the tag itself only when the tag fits in what it sees, and artwork makes tags of
// megabytes: the bytes after the tag are read here, so what follows a tag of any size is judged.
qint64 id3TagSize(const QByteArray& head)
{
    if (head.size() < 10 || !head.startsWith("ID3")) {
        return 0;
    }
    qint64 size = 0;
    for (int i = 6; i < 10; ++i) {
        if (uchar(head[i]) & 0x80) {
            return 0; // not a tag: its size is written in 7-bit bytes
        }
        size = (size << 7) | uchar(head[i]);
    }
    const bool footer = uchar(head[5]) & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

} // namespace

bool AudioSignature::isAudio(const QString& path)
{
    const AvFormatFunctions* av = MediaLibraries::avFormat();
    QFile file(path);
    if (!av || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    if (const qint64 tag = id3TagSize(file.read(10)); !file.seek(tag)) {
        return false;
    }
    QByteArray head = file.read(probeBytes);
    const int size = int(head.size());
    head.append(QByteArray(AVPROBE_PADDING_SIZE, '\0')); // the probes may read that far past the end
    // No file name and no MIME type: only the bytes count, never what the file is called.
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = reinterpret_cast<unsigned char*>(head.data());
    probe.buf_size = size;
    int score = 0;
    const AVInputFormat* format = av->av_probe_input_format3(&probe, 1, &score);
    return format && score > AVPROBE_SCORE_RETRY && isAudioFormat(format->name);
}
