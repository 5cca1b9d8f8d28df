#pragma once
// Whether a file is audio the player reads, as the media libraries see it: libavformat's format
// probe must recognise its first megabyte as one of the audio containers below, with the
// confidence at which libavformat itself stops probing. Playlists, HLS indexes, concat lists,
// text, web pages and pictures are on no list, so none of them is taken for audio, even behind
// an ID3 tag or a byte-order mark.
#include <QString>

namespace AudioSignature {

bool isAudio(const QString& path);

} // namespace AudioSignature
