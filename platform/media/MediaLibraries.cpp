#include "platform/media/MediaLibraries.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/MainQueue.h"

#include <QApplication>
#include <QLibrary>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>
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

// Start-up's hold on libmpv (GUI thread only).
struct Hold {
    bool active = false;
    bool loading = false;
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

void loadInBackground()
{
    Hold& state = hold();
    if (!state.active || state.loading) {
        return;
    }
    state.loading = true;
    QThreadPool::globalInstance()->start([] {
        MediaLibraries::mpv();
        MainQueue::async(release);
    });
}

// Waits for the window's first paint pass; the library loads once that frame is out.
class FirstFrameWatch : public QObject {
public:
    explicit FirstFrameWatch(QWidget* window) : QObject(window), m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget && widget->window() == m_window) {
            qApp->removeEventFilter(this);
            MainQueue::async(loadInBackground);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
};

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
    if (hold().active) {
        hold().waiting.append({receiver, std::move(ready)});
    } else {
        ready();
    }
}

void MediaLibraries::loadAfterFirstFrame(QWidget* window)
{
    hold().active = true;
    new FirstFrameWatch(window);
    MainQueue::asyncAfter(firstFrameTimeoutMs, loadInBackground);
}
