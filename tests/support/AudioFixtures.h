#pragma once
// Audio the tests generate instead of shipping: a WAV written byte by byte, and MP3, M4A and
// MP4 files encoded through libav, optionally with chapter markers. The standard programme is
// three seconds of a 440 Hz tone at half scale, two seconds of silence and three seconds of tone.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace AudioFixtures {

struct Segment {
    double seconds;
    bool tone; // false: digital silence
};

// Tone, silence, tone: 3 s, 2 s, 3 s.
QList<Segment> toneSilenceTone();

struct Chapter {
    std::optional<QString> title; // none: the chapter carries no title at all
    double start;                 // seconds
    double end;                   // seconds
};

// A mono 16-bit PCM WAV file of the segments.
QByteArray wav(const QList<Segment>& segments, int sampleRate = 22050);
bool writeWav(const QString& path, const QList<Segment>& segments, int sampleRate = 22050);

// Encodes the segments into a file through libav. `format` is a libavformat muxer name:
// "mp3" (MP3 through LAME, chapters as ID3v2 CHAP frames of `id3v2Version` 3 or 4),
// "ipod" (M4A, AAC with a chapter text track) or "mp4" (AAC with a Nero chapter list), and
// without chapters "adts" and "mpegts" (AAC), "ac3", "asf" (WMA), "aiff", "wav", "flac", and
// "ogg" and "matroska" (Vorbis).
// Chapters are written in the order given. False (with *error) when encoding fails.
bool encode(const QString& path, const QByteArray& format, const QList<Segment>& segments,
            const QList<Chapter>& chapters = {}, int id3v2Version = 4, QString* error = nullptr);
// The bytes of such a file (empty, after a warning, when encoding fails).
QByteArray encoded(const QByteArray& format, const QList<Segment>& segments = {{1.0, true}});

// Total length of the segments in seconds.
double length(const QList<Segment>& segments);

} // namespace AudioFixtures

#include "platform/media/AudioItem.h"

namespace AudioFixtures {

// An item for the player: a source address text, its kind and the start position.
AudioItemPtr item(const QString& source, SourceType type = SourceType::Stream, double initialTime = 0);
// The file item of a local path (its fully encoded file address as the source).
AudioItemPtr fileItem(const QString& path, double initialTime = 0);

} // namespace AudioFixtures
