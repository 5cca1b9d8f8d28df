#pragma once
// What a test needs to know of a written movie or clip, read back through libav: its tracks,
// lengths, frame rate, the order of its top-level boxes, and the decoded samples of its
// first audio channel.
#include <QByteArrayList>
#include <QString>
#include <vector>

namespace ClipProbe {

struct Info {
    bool opened = false;
    QString videoCodec; // libav's codec name, e.g. "h264"; empty without a video track
    int width = 0;
    int height = 0;
    double framesPerSecond = 0;
    qint64 videoFrames = 0;
    double videoSeconds = 0;
    QString audioCodec; // e.g. "aac"; empty without an audio track
    int sampleRate = 0;
    double seconds = 0;           // the file's length
    QByteArrayList boxes;         // top-level box types in file order ("ftyp", "moov", "mdat", ...)
    std::vector<float> samples;   // channel 0 as the decoder gives it (with decodeAudio)
};

Info read(const QString& path, bool decodeAudio = false);

// The index of the first sample whose magnitude reaches `level`, or -1.
qint64 firstAbove(const std::vector<float>& samples, float level, qint64 from = 0);
// The index of the last sample whose magnitude reaches `level` before `to`, or -1.
qint64 lastAbove(const std::vector<float>& samples, float level, qint64 to);

} // namespace ClipProbe
