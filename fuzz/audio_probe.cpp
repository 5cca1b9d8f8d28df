// The audio probe: whether a downloaded file is audio, judged by libavformat's format probe on
// its first megabyte after an ID3 tag of any size. libavformat is not built with the sanitizers,
// so its reads past the end of the bytes it is handed would go unseen: here the probe gets a
// libavformat whose probe function first reads, in instrumented code, the zeroed padding that
// libavformat may read past the end, then runs the real probe. A probe buffer without its
// padding may still have room after its bytes (a read of a megabyte that found less): ASan
// fills every new block whole, not only its first 4 KiB, so that room is never zero.
#include "FuzzSupport.h"
#include "platform/media/AudioSignature.h"
#include "platform/media/MediaLibraries.h"

#include <QTemporaryFile>
#include <algorithm>

namespace {

const AVInputFormat* probeCheckingThePadding(const AVProbeData* probe, int isOpened, int* score)
{
    const unsigned char* padding = probe->buf + probe->buf_size;
    Fuzz::check(std::all_of(padding, padding + AVPROBE_PADDING_SIZE, [](unsigned char byte) { return byte == 0; }),
                "a probe buffer without its zeroed padding");
    return av_probe_input_format3(probe, isOpened, score);
}

} // namespace

extern "C" const char* __asan_default_options()
{
    return "max_malloc_fill_size=2097152";
}

// The media libraries as the probe sees them, in place of platform/media/MediaLibraries.cpp
// (which loads libavformat at run time, and libmpv with it).
const AvFormatFunctions* MediaLibraries::avFormat()
{
    static const AvFormatFunctions functions = [] {
        AvFormatFunctions checked;
        checked.av_probe_input_format3 = probeCheckingThePadding;
        return checked;
    }();
    return &functions;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryFile file;
    Fuzz::check(file.isOpen() || file.open(), "the fuzz input file could not be made");
    Fuzz::check(file.resize(0) && file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size) && file.flush(),
                "the fuzz input could not be written");
    AudioSignature::isAudio(file.fileName());
    return 0;
}
