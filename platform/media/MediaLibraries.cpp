#include "platform/media/MediaLibraries.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/MainQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/FirstFrame.h"

#include <QLibrary>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <optional>
#include <utility>

namespace {

constexpr int firstFrameTimeoutMs = 1000;

// libmpv's demuxer zero-fills a buffer of 10 MiB (and a few bytes) each time it opens a file
// to probe its format. Pages the process has not used before cost a page fault each, 2,560 of
// them: on a virtual machine, where a fault can cost 100 µs, most of the time a first play
// takes.
constexpr size_t probeBufferBytes = (11 << 20);
constexpr int mmapThresholdBytes = 16 << 20;
constexpr int trimThresholdBytes = 32 << 20;

// Loads lib<name> of the major version and looks up its functions with `resolve`; nullopt,
// after one console line, when either fails. The library is never unloaded: the functions
// stay valid for the whole run.
template <typename Functions, typename Resolve>
std::optional<Functions> load(const QString& name, int version, Resolve resolve)
{
    QLibrary library(name, version);
    if (library.load()) {
        Functions functions;
        if (resolve(library, functions)) {
            return functions;
        }
    }
    Console::print(QStringLiteral("Cannot load lib%1: %2").arg(name, library.errorString()));
    return std::nullopt;
}

// Each function's pointer, stopping at the first that is missing.
#define VELLORAPH_RESOLVE_FUNCTION(name) &&(functions.name = reinterpret_cast<decltype(functions.name)>(library.resolve(#name)))

std::optional<MpvFunctions> loadMpv()
{
    return load<MpvFunctions>(QStringLiteral("mpv"), MPV_CLIENT_API_VERSION >> 16, [](QLibrary& library, MpvFunctions& functions) {
        return true VELLORAPH_MPV_FUNCTIONS(VELLORAPH_RESOLVE_FUNCTION);
    });
}

// libavformat's own dependencies (libavutil among them) are searched as well.
std::optional<AvFormatFunctions> loadAvFormat()
{
    return load<AvFormatFunctions>(QStringLiteral("avformat"), LIBAVFORMAT_VERSION_MAJOR,
                                   [](QLibrary& library, AvFormatFunctions& functions) {
                                       return true VELLORAPH_AVFORMAT_FUNCTIONS(VELLORAPH_RESOLVE_FUNCTION);
                                   });
}

#undef VELLORAPH_RESOLVE_FUNCTION

// The four codec libraries, each loaded by its own name and major version.
struct CodecLibraries {
    QLibrary avcodec{QStringLiteral("avcodec"), LIBAVCODEC_VERSION_MAJOR};
    QLibrary avutil{QStringLiteral("avutil"), LIBAVUTIL_VERSION_MAJOR};
    QLibrary swresample{QStringLiteral("swresample"), LIBSWRESAMPLE_VERSION_MAJOR};
    QLibrary swscale{QStringLiteral("swscale"), LIBSWSCALE_VERSION_MAJOR};
};

#define VELLORAPH_RESOLVE_CODEC_FUNCTION(library, name)                                                                \
    &&(functions.name = reinterpret_cast<decltype(functions.name)>(libraries.library.resolve(#name)))

std::optional<CodecFunctions> loadCodecs()
{
    CodecLibraries libraries;
    for (QLibrary* library : {&libraries.avcodec, &libraries.avutil, &libraries.swresample, &libraries.swscale}) {
        if (!library->load()) {
            Console::print(QStringLiteral("Cannot load %1: %2").arg(library->fileName(), library->errorString()));
            return std::nullopt;
        }
    }
    CodecFunctions functions;
    if (!(true VELLORAPH_CODEC_FUNCTIONS(VELLORAPH_RESOLVE_CODEC_FUNCTION))) {
        Console::print(QStringLiteral("Cannot load the codec libraries: a function is missing"));
        return std::nullopt;
    }
    functions.av_log_set_level(AV_LOG_ERROR); // the encoders' progress notes are not for the console
    return functions;
}

#undef VELLORAPH_RESOLVE_CODEC_FUNCTION

// A block of the probe buffer's size, its pages touched, kept for libmpv's first open (see
// useOneHeap). Freed right before that open asks for its buffer, it is the block the buffer
// is carved from; freed any earlier, the program's own allocations would split it.
std::atomic<void*> probeBlock{nullptr};
bool oneHeap = false;

void reserveProbeBlock()
{
    auto* block = static_cast<volatile char*>(std::malloc(probeBufferBytes));
    if (!block) {
        return;
    }
    for (size_t offset = 0; offset < probeBufferBytes; offset += 4096) {
        block[offset] = 0;
    }
    probeBlock = const_cast<char*>(block);
}

// Start-up's hold on libmpv and the calls waiting for it (GUI thread only).
struct Hold {
    bool active = false;  // until the window's first frame
    bool loading = false; // on a worker thread
    bool loaded = false;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
};

Hold& hold()
{
    static Hold instance;
    return instance;
}

void release()
{
    Hold& state = hold();
    state.active = false;
    const auto waiting = std::exchange(state.waiting, {});
    for (const auto& [receiver, ready] : waiting) {
        if (receiver) {
            ready();
        }
    }
}

// Loads libmpv off the GUI thread, then lets the waiting calls go.
void loadInBackground()
{
    Hold& state = hold();
    if (state.loading) {
        return;
    }
    if (state.loaded) {
        release();
        return;
    }
    state.loading = true;
    // No thread can start while the loader maps libmpv's libraries (a new thread's storage is
    // set up under the loader's lock), which takes it a quarter of a second. The thread of the
    // feed reads and downloads starts now, not with the first feed read: at start-up that is
    // the library's refresh, which would hold up the window until the load is done.
    HttpClient::transfers();
    QThreadPool::globalInstance()->start([] {
        if (MediaLibraries::mpv() && oneHeap) {
            reserveProbeBlock();
        }
        MainQueue::async([] {
            hold().loading = false;
            hold().loaded = true;
            release();
        });
    });
}

// Once the window is up and nothing else waits to be done, libmpv loads: by the time the
// user presses play it is there.
void endHold()
{
    if (!hold().active) {
        return;
    }
    hold().active = false;
    loadInBackground();
}

} // namespace

const MpvFunctions* MediaLibraries::mpv()
{
    static const std::optional<MpvFunctions> functions = loadMpv();
    return functions ? &*functions : nullptr;
}

const AvFormatFunctions* MediaLibraries::avFormat()
{
    static const std::optional<AvFormatFunctions> functions = loadAvFormat();
    return functions ? &*functions : nullptr;
}

const CodecFunctions* MediaLibraries::codecs()
{
    static const std::optional<CodecFunctions> functions = loadCodecs();
    return functions ? &*functions : nullptr;
}

void MediaLibraries::whenMpvReady(QObject* receiver, std::function<void()> ready)
{
    Hold& state = hold();
    if (state.loaded && !state.active) {
        ready();
        return;
    }
    state.waiting.append({receiver, std::move(ready)});
    if (!state.active) {
        loadInBackground();
    }
}

void MediaLibraries::useOneHeap()
{
    oneHeap = true;
    // libmpv opens each file on a thread of its own, which glibc would give whichever of its
    // per-thread heaps is free at that moment, most often one whose pages are still cold.
    mallopt(M_ARENA_MAX, 1);
    // Blocks of the probe buffer's size come from the heap rather than from fresh mappings,
    // and freed they stay there for the next open (glibc moves its thresholds to about these
    // values itself once such a block has been freed, here they hold from the start).
    mallopt(M_MMAP_THRESHOLD, mmapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, trimThresholdBytes);
}

void MediaLibraries::releaseProbeBlock()
{
    std::free(probeBlock.exchange(nullptr));
}

void MediaLibraries::loadAfterFirstFrame(QWidget* window)
{
    hold().active = true;
    // A zero timer fires once the events waiting now (the rest of the first frame's) are done.
    FirstFrame::whenPainted(window, [] { QTimer::singleShot(0, endHold); });
    MainQueue::asyncAfter(firstFrameTimeoutMs, endHold);
}
