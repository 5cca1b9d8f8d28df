#include "platform/ui/ServerFrames.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <pthread.h>
#include <xcb/present.h>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

// How far ahead frames are handed to the server, and how much of that is left when the thread
// hands it the next ones.
constexpr double kAheadSeconds = 1.5;
constexpr double kRefillSeconds = 0.5;
// How long the server may take to tell its refresh count before frames are sent one by one.
constexpr auto kAnswerWait = std::chrono::milliseconds(500);

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Whether the server takes our 32-bit pixels as they are for windows of `depth`: four bytes a
// pixel, lowest byte first (blue, green, red, and a fourth byte the server ignores or reads
// as alpha).
bool takesOurPixels(xcb_connection_t* c, uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    if ((depth != 24 && depth != 32) || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth) {
            return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
        }
    }
    return false;
}

// VELLORAPH_XCB_NO_PRESENT=1 sends every frame by itself, as for a server without Present (where
// a server's Present misbehaves, and for the tests of that path).
bool hasPresent(xcb_connection_t* c)
{
    if (qEnvironmentVariableIntValue("VELLORAPH_XCB_NO_PRESENT") == 1) {
        return false;
    }
    const xcb_query_extension_reply_t* present = xcb_get_extension_data(c, &xcb_present_id);
    return present && present->present;
}

// The server's times are microseconds of the monotonic clock, as ours; a server elsewhere is
// taken to answer at once.
Clock::duration duration(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

Clock::time_point serverTime(uint64_t ust)
{
    const Clock::time_point now = Clock::now();
    const Clock::time_point time{std::chrono::microseconds(ust)};
    return time > now - std::chrono::seconds(1) && time < now + std::chrono::seconds(1) ? time : now;
}

} // namespace

// The thread of `run`: copies of what it shows, so the members stay with the GUI thread. It
// holds the owner's runner lock except while it waits.
struct ServerFrames::Runner {
    ServerFrames& owner;
    xcb_connection_t* c;
    std::function<int(double)> indexAt;
    double interval; // seconds from one frame to the next
    double refreshRate; // what the screen says, until the server's counts tell better
    std::vector<uint32_t> pixmaps;
    uint32_t window;
    uint32_t gc;
    QSize size;
    Clock::time_point start;

    struct Refresh {
        uint64_t msc; // the server's count of screen refreshes
        Clock::time_point time;
    };

    bool isUploaded(int index) const { return index >= 0 && size_t(index) < pixmaps.size() && pixmaps[size_t(index)]; }
    double secondsAt(Clock::time_point time) const { return std::chrono::duration<double>(time - start).count(); }

    // Waits until `time`; false once stopped.
    bool waitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point time) const
    {
        return !owner.m_runnerWake.wait_until(lock, time, [this] { return owner.m_stopping; });
    }

    void operator()(std::unique_lock<std::mutex>& lock)
    {
        if (!hasPresent(c) || !handFrames(lock)) {
            sendFrames(lock);
        }
    }

    // One copy request per changed frame, at its time.
    void sendFrames(std::unique_lock<std::mutex>& lock) const
    {
        int shown = -1;
        do {
            const double seconds = secondsAt(Clock::now());
            const int index = indexAt(seconds);
            if (index != shown && isUploaded(index)) {
                xcb_copy_area(c, pixmaps[size_t(index)], window, gc, 0, 0, 0, 0, uint16_t(size.width()), uint16_t(size.height()));
                xcb_flush(c);
                shown = index;
            }
        } while (waitUntil(lock, start + duration((std::floor(secondsAt(Clock::now()) / interval) + 1.0) * interval)));
    }

    // Hands the server the frames of the next `kAheadSeconds`, each with the refresh at which it
    // is due, and again when `kRefillSeconds` of them are left. False when the server does not
    // tell its refresh count.
    bool handFrames(std::unique_lock<std::mutex>& lock)
    {
        const uint32_t eid = xcb_generate_id(c);
        xcb_special_event_t* events = xcb_register_for_special_xge(c, &xcb_present_id, eid, nullptr);
        if (!events) {
            return false;
        }
        std::optional<Refresh> last;
        uint64_t next = 0; // the first refresh not yet given a frame
        int shown = -1;
        uint32_t serial = 0;
        bool answered = true;
        while (!owner.m_stopping) {
            const std::optional<Refresh> now = currentRefresh(lock, eid, events, ++serial);
            if (!now) {
                answered = owner.m_stopping;
                break;
            }
            // Seconds per refresh, measured since the last answer when enough have passed (a
            // hidden window's count may crawl, and the rate changes with the screen).
            const uint64_t counted = last && now->msc > last->msc && now->time > last->time ? now->msc - last->msc : 0;
            const double period = counted >= 30 ? std::chrono::duration<double>(now->time - last->time).count() / double(counted)
                                                : 1.0 / refreshRate;
            last = now;
            const auto timeOf = [&](uint64_t msc) { return now->time + duration(double(msc - now->msc) * period); };
            const auto step = uint64_t(std::max(1L, std::lround(interval / period)));
            const uint64_t ahead = now->msc + uint64_t(kAheadSeconds / period);
            for (next = std::max(next, now->msc + 1); next <= ahead; next += step) {
                const int index = indexAt(secondsAt(timeOf(next)));
                if (index != shown && isUploaded(index)) {
                    xcb_present_pixmap(c, window, pixmaps[size_t(index)], serial, 0, 0, 0, 0, 0, 0, 0, XCB_PRESENT_OPTION_COPY,
                                       next, 0, 0, 0, nullptr);
                    shown = index;
                    owner.m_queued = true;
                }
            }
            xcb_flush(c);
            waitUntil(lock, timeOf(next) - duration(kRefillSeconds));
        }
        xcb_unregister_for_special_event(c, events);
        return answered;
    }

    // The server's refresh count now, asked for by a notification selected only for this answer
    // (selected for the frames too, it would wake the reader of the connection on each).
    std::optional<Refresh> currentRefresh(std::unique_lock<std::mutex>& lock, uint32_t eid, xcb_special_event_t* events,
                                          uint32_t serial) const
    {
        xcb_present_select_input(c, eid, window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
        xcb_present_notify_msc(c, window, serial, 0, 0, 0);
        xcb_present_select_input(c, eid, window, 0);
        xcb_flush(c);
        const Clock::time_point deadline = Clock::now() + kAnswerWait;
        do {
            while (xcb_generic_event_t* event = xcb_poll_for_special_event(c, events)) {
                const auto* notify = reinterpret_cast<const xcb_present_complete_notify_event_t*>(event);
                const bool answer = notify->event_type == XCB_PRESENT_EVENT_COMPLETE_NOTIFY && notify->serial == serial;
                const Refresh refresh{notify->msc, serverTime(notify->ust)};
                std::free(event);
                if (answer) {
                    return refresh;
                }
            }
        } while (waitUntil(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(1))) && Clock::now() < deadline);
        return std::nullopt;
    }
};

ServerFrames::~ServerFrames()
{
    destroyWindow();
}

bool ServerFrames::isAvailable()
{
    return connection() != nullptr;
}

bool ServerFrames::isCovered(const QWidget* area)
{
    for (const QWidget* view = area; view && !view->isWindow(); view = view->parentWidget()) {
        const QWidget* parent = view->parentWidget();
        if (!parent) {
            break;
        }
        const QRect rect(area->mapTo(parent, QPoint(0, 0)), area->size());
        // Children later in the list are stacked above the earlier ones.
        bool above = false;
        for (const QObject* object : parent->children()) {
            if (object == view) {
                above = true;
                continue;
            }
            if (!above || !object->isWidgetType()) {
                continue;
            }
            const auto* sibling = static_cast<const QWidget*>(object);
            if (!sibling->isWindow() && sibling->isVisible() && sibling->geometry().intersects(rect)) {
                return true;
            }
        }
    }
    return false;
}

bool ServerFrames::show(const QWidget* area, int index, const QImage& picture)
{
    xcb_connection_t* c = connection();
    const bool pixelsFit = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32_Premultiplied;
    if (!c || index < 0 || !pixelsFit || picture.isNull() || !area->isVisible() || isCovered(area) || !ensureWindow(area)) {
        hide();
        return false;
    }
    stop();
    if (picture.size() != m_pixmapSize) {
        clear();
        m_pixmapSize = picture.size();
    }
    upload(index, picture);

    const QRect geometry = placeOf(area, picture.size());
    if (geometry != m_geometry || !m_mapped) {
        placeWindow(geometry);
    }
    copy(index);
    return true;
}

QRect ServerFrames::placeOf(const QWidget* area, QSize pixels) const
{
    return {(QPointF(area->mapTo(area->window(), QPoint(0, 0))) * area->devicePixelRatioF()).toPoint(), pixels};
}

bool ServerFrames::canStay(const QWidget* area) const
{
    return m_mapped && area->isVisible() && area->window() == m_topLevel && placeOf(area, m_geometry.size()) == m_geometry &&
           !isCovered(area);
}

int ServerFrames::uploadedCount() const
{
    return int(std::count_if(m_pixmaps.begin(), m_pixmaps.end(), [](uint32_t pixmap) { return pixmap != 0; }));
}

void ServerFrames::run(std::function<int(double)> indexAt, double framesPerSecond)
{
    stop();
    xcb_connection_t* c = connection();
    if (!c || !m_mapped || framesPerSecond <= 0.0) {
        return;
    }
    const QScreen* screen = m_topLevel ? m_topLevel->screen() : nullptr;
    const double refreshRate = screen && screen->refreshRate() >= 1.0 ? screen->refreshRate() : 60.0;
    m_stopping = false;
    m_queued = false;
    m_indexAt = std::move(indexAt);
    m_runStart = Clock::now();
    m_runner = std::thread([this, runner = Runner{*this, c, m_indexAt, 1.0 / framesPerSecond, refreshRate, m_pixmaps, m_window,
                                                  m_gc, m_geometry.size(), m_runStart}]() mutable {
        pthread_setname_np(pthread_self(), "server frames");
        std::unique_lock lock(m_runnerLock);
        runner(lock);
    });
}

// Ends the thread of `run`; true when it handed frames to the server ahead of their time.
bool ServerFrames::stopRunner()
{
    if (!m_runner.joinable()) {
        return false;
    }
    {
        const std::lock_guard lock(m_runnerLock);
        m_stopping = true;
    }
    m_runnerWake.notify_all();
    m_runner.join();
    return m_queued;
}

void ServerFrames::stop()
{
    if (!stopRunner()) {
        return;
    }
    // Frames handed ahead to the server go only with the window they were for: a new window takes
    // its place, showing the frame of now, before the old one goes (nothing under it shows).
    const uint32_t queuedOn = m_window;
    m_window = 0;
    m_mapped = false;
    if (parentStands()) {
        createWindow();
        const int index = m_indexAt(std::chrono::duration<double>(Clock::now() - m_runStart).count());
        placeWindow(m_geometry);
        if (index >= 0 && size_t(index) < m_pixmaps.size() && m_pixmaps[size_t(index)]) {
            copy(index);
        }
    }
    destroyXWindow(queuedOn);
}

void ServerFrames::hide()
{
    if (stopRunner()) {
        dropWindow();
        return;
    }
    xcb_connection_t* c = connection();
    if (m_mapped && c) {
        xcb_unmap_window(c, m_window);
        xcb_flush(c);
    }
    m_mapped = false;
}

void ServerFrames::clear()
{
    stop();
    xcb_connection_t* c = connection();
    for (const uint32_t pixmap : m_pixmaps) {
        if (pixmap && c) {
            xcb_free_pixmap(c, pixmap);
        }
    }
    m_pixmaps.clear();
}

// Our window, a child of the area's top-level window with its depth and visual, made once
// (again only when the area moves to another top-level window, or a run's queued frames went
// with the last one).
bool ServerFrames::ensureWindow(const QWidget* area)
{
    const QWidget* top = area->window();
    const auto parent = uint32_t(top->internalWinId());
    if (!parent) {
        return false;
    }
    xcb_connection_t* c = connection();
    if (top != m_topLevel || parent != m_parent) {
        destroyWindow();
        xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, parent), nullptr);
        if (!reply) {
            return false;
        }
        const uint8_t depth = reply->depth;
        std::free(reply);
        if (!takesOurPixels(c, depth)) {
            return false;
        }
        m_topLevel = top;
        m_parent = parent;
        m_depth = depth;
    }
    if (!m_window) {
        createWindow();
        m_geometry = QRect();
    }
    if (!m_gc) {
        // No exposure events for the copies: they would wake the program on every frame.
        const uint32_t noExposures[] = {0};
        m_gc = xcb_generate_id(c);
        xcb_create_gc(c, m_gc, m_window, XCB_GC_GRAPHICS_EXPOSURES, noExposures);
    }
    return true;
}

void ServerFrames::createWindow()
{
    xcb_connection_t* c = connection();
    m_window = xcb_generate_id(c);
    // No background: mapping the window leaves what is on the screen until the first copy.
    const uint32_t background[] = {XCB_BACK_PIXMAP_NONE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_parent, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP, background);
}

void ServerFrames::placeWindow(const QRect& geometry)
{
    xcb_connection_t* c = connection();
    const uint32_t values[] = {uint32_t(geometry.x()), uint32_t(geometry.y()), uint32_t(geometry.width()),
                               uint32_t(geometry.height()), XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, m_window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT |
                             XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
    m_geometry = geometry;
    if (!m_mapped) {
        xcb_map_window(c, m_window);
        m_mapped = true;
    }
}

void ServerFrames::copy(int index)
{
    xcb_connection_t* c = connection();
    xcb_copy_area(c, m_pixmaps[size_t(index)], m_window, m_gc, 0, 0, 0, 0, uint16_t(m_geometry.width()),
                  uint16_t(m_geometry.height()));
    xcb_flush(c);
}

void ServerFrames::upload(int index, const QImage& picture)
{
    if (size_t(index) < m_pixmaps.size() && m_pixmaps[size_t(index)]) {
        return;
    }
    xcb_connection_t* c = connection();
    m_pixmaps.resize(std::max(m_pixmaps.size(), size_t(index) + 1), 0);
    const uint32_t pixmap = xcb_generate_id(c);
    const auto width = uint16_t(picture.width());
    const auto height = uint16_t(picture.height());
    xcb_create_pixmap(c, m_depth, pixmap, m_window, width, height);
    // In requests the server takes whole, of at most 1 MiB each.
    const qsizetype line = picture.bytesPerLine();
    const qsizetype requestBytes = std::min<qsizetype>(qsizetype(xcb_get_maximum_request_length(c)) * 4, 1 << 20) - 64;
    const int rows = int(std::max<qsizetype>(1, requestBytes / line));
    for (int y = 0; y < height; y += rows) {
        const int count = std::min(rows, height - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, m_gc, width, uint16_t(count), 0, int16_t(y), 0, m_depth,
                      uint32_t(count * line), picture.constScanLine(y));
    }
    m_pixmaps[size_t(index)] = pixmap;
}

void ServerFrames::destroyWindow()
{
    clear();
    dropWindow();
    xcb_connection_t* c = connection();
    if (m_gc && c) {
        xcb_free_gc(c, m_gc);
        xcb_flush(c);
    }
    m_gc = 0;
    m_topLevel = nullptr;
}

// Destroys our X window, keeping the pictures and the graphics context for the next one.
void ServerFrames::dropWindow()
{
    destroyXWindow(m_window);
    m_window = 0;
    m_mapped = false;
}

// A window goes with its parent: ours is destroyed here only while the parent still stands.
void ServerFrames::destroyXWindow(uint32_t window)
{
    xcb_connection_t* c = connection();
    if (window && c && parentStands()) {
        xcb_destroy_window(c, window);
        xcb_flush(c);
    }
}

bool ServerFrames::parentStands() const
{
    return m_topLevel && uint32_t(m_topLevel->internalWinId()) == m_parent;
}
