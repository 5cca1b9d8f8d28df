#include "platform/media/AudioSignature.h"

#include <QByteArray>
#include <QFile>

namespace {

bool isAudioHeader(const QByteArray& head)
{
    const auto at = [&head](qsizetype offset, const char* signature) {
        return head.mid(offset).startsWith(signature);
    };
    const bool frameSync = head.size() >= 2 && uchar(head[0]) == 0xFF && (uchar(head[1]) & 0xE0) == 0xE0;
    return frameSync || at(0, "ID3") || at(4, "ftyp") || at(0, "OggS") || at(0, "fLaC") ||
           (at(0, "RIFF") && at(8, "WAVE")) || at(0, "\x1A\x45\xDF\xA3");
}

} // namespace

bool AudioSignature::isAudio(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && isAudioHeader(file.read(12));
}
