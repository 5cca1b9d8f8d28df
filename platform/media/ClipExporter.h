#pragma once
// Joins a recorded movie with a stretch of an audio file into an MPEG-4 clip: the movie's
// H.264 video as it is, and the audio decoded from a start cut to the sample, exactly as long
// as the video, encoded as AAC. The file's index comes first, so the clip plays while it is
// still arriving somewhere.
#include <QString>
#include <functional>

namespace ClipExporter {

struct Request {
    QString moviePath;
    qint64 videoFrames = 0;      // frames taken from the movie's start, at most
    QString audioPath;
    qint64 audioStartTenths = 0; // where the stretch starts in the audio, in tenths of a second
    QString outputPath;
};

enum class Status { Completed, Failed, Cancelled };

struct Result {
    Status status = Status::Failed;
    QString error; // what failed, or why it was cancelled
};

// Runs the export on the calling thread (a worker thread: it decodes and encodes). The clip
// is written under a side name next to outputPath and renamed into place only when it is
// complete with both tracks, so a failed or cancelled export keeps the clip made before.
Result exportNow(const Request& request, const std::function<bool()>& cancelled = {});

} // namespace ClipExporter
