#pragma once
// The chapter markers of an audio file or stream, read through libavformat: ID3v2 CHAP frames
// of MP3 files, and the chapter track or Nero chapter list of MP4/M4A files. Reading runs on a
// worker thread and the result comes back on the GUI thread.
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

struct AudioChapter {
    std::optional<QString> title; // none when the chapter carries no title
    double start = 0;             // seconds
    bool operator==(const AudioChapter&) const = default;
};

struct ChapterList {
    // False after a transport error, a non-2xx answer, a truncated read or data that is not
    // audio; true (with zero or more chapters) otherwise.
    bool loaded = false;
    QList<AudioChapter> chapters; // sorted by start; none before 0 or past the audio's length
};

namespace ChapterReader {

// Reads the chapters of an http, https or file address on a worker thread and calls the
// completion on the GUI thread — unless the receiver was destroyed meanwhile, in which case
// the result is dropped and the read is cut short.
void read(const QUrl& address, QObject* receiver, std::function<void(const ChapterList&)> completion);

// The same, blocking the calling thread (never call it on the GUI thread).
ChapterList readNow(const QUrl& address, const std::function<bool()>& cancelled = {});

} // namespace ChapterReader
