#include "platform/media/MediaLibraries.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/FirstFrame.h"

#include <QLibrary>
#include <QPointer>
#include <QThreadPool>
#include <optional>
#include <utility>

namespace {

constexpr int firstFrameTimeoutMs = 1000;

#define VELLORAPH_RESOLVE_FUNCTION(name)                                                                               \
    functions.name = reinterpret_cast<decltype(functions.name)>(library.resolve(#name));                               \
    if (!functions.name) {                                                                                             \
        return fail();                                                                                                 \
    }

// The library is never unloaded: the functions stay valid for the whole run.
std::optional<MpvFunctions> loadMpv()
{
    QLibrary library(QStringLiteral("mpv"), MPV_CLIENT_API_VERSION >> 16);
    const auto fail = [&library]() -> std::optional<MpvFunctions> {
        Console::print(QStringLiteral("Cannot load libmpv: ") + library.errorString());
        return std::nullopt;
    };
    if (!library.load()) {
        return fail();
    }
    MpvFunctions functions;
    VELLORAPH_MPV_FUNCTIONS(VELLORAPH_RESOLVE_FUNCTION)
    return functions;
}

// libavformat's own dependencies (libavutil among them) are searched as well.
std::optional<AvFormatFunctions> loadAvFormat()
{
    QLibrary library(QStringLiteral("avformat"), LIBAVFORMAT_VERSION_MAJOR);
    const auto fail = [&library]() -> std::optional<AvFormatFunctions> {
        Console::print(QStringLiteral("Cannot load libavformat: ") + library.errorString());
        return std::nullopt;
    };
    if (!library.load()) {
        return fail();
    }
    AvFormatFunctions functions;
    VELLORAPH_AVFORMAT_FUNCTIONS(VELLORAPH_RESOLVE_FUNCTION)
    return functions;
}

#undef VELLORAPH_RESOLVE_FUNCTION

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
    QThreadPool::globalInstance()->start([] {
        MediaLibraries::mpv();
        MainQueue::async([] {
            hold().loading = false;
            hold().loaded = true;
            release();
        });
    });
}

// Once the window is up, only what was asked for meanwhile makes libmpv load.
void endHold()
{
    if (!hold().active) {
        return;
    }
    hold().active = false;
    if (!hold().waiting.isEmpty()) {
        loadInBackground();
    }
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

void MediaLibraries::loadAfterFirstFrame(QWidget* window)
{
    hold().active = true;
    FirstFrame::whenPainted(window, endHold);
    MainQueue::asyncAfter(firstFrameTimeoutMs, endHold);
}
