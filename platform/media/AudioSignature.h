#pragma once
// Whether a file's first bytes are those of an audio container the player reads: an ID3v2 tag
// or an MPEG audio or ADTS frame (MP3, AAC), MP4/M4A ("ftyp"), Ogg, FLAC, WAV or Matroska/WebM.
// Text never passes, so a playlist, an HLS index or an edit list is not taken for audio.
#include <QString>

namespace AudioSignature {

bool isAudio(const QString& path);

} // namespace AudioSignature
