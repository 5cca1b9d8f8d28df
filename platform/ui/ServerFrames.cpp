#include "platform/ui/ServerFrames.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <pthread.h>
#include <xcb/xcb.h>

namespace {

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

} // namespace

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
        const uint32_t values[] = {uint32_t(geometry.x()), uint32_t(geometry.y()), uint32_t(geometry.width()),
                                   uint32_t(geometry.height()), XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, m_window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT |
                                 XCB_CONFIG_WINDOW_STACK_MODE,
                             values);
        m_geometry = geometry;
    }
    if (!m_mapped) {
        xcb_map_window(c, m_window);
        m_mapped = true;
    }
    xcb_copy_area(c, m_pixmaps[size_t(index)], m_window, m_gc, 0, 0, 0, 0, uint16_t(geometry.width()),
                  uint16_t(geometry.height()));
    xcb_flush(c);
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
    m_stopping = false;
    m_runner = std::thread([this, c, indexAt = std::move(indexAt), interval = 1.0 / framesPerSecond, pixmaps = m_pixmaps,
                            window = m_window, gc = m_gc, size = m_geometry.size()] {
        pthread_setname_np(pthread_self(), "server frames");
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        int shown = -1;
        std::unique_lock lock(m_runnerLock);
        while (!m_stopping) {
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const int index = indexAt(seconds);
            if (index != shown && index >= 0 && size_t(index) < pixmaps.size() && pixmaps[size_t(index)]) {
                xcb_copy_area(c, pixmaps[size_t(index)], window, gc, 0, 0, 0, 0, uint16_t(size.width()), uint16_t(size.height()));
                xcb_flush(c);
                shown = index;
            }
            const double next = (std::floor(seconds / interval) + 1.0) * interval;
            m_runnerWake.wait_until(lock, start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(next)),
                                    [this] { return m_stopping; });
        }
    });
}

void ServerFrames::stop()
{
    if (!m_runner.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(m_runnerLock);
        m_stopping = true;
    }
    m_runnerWake.notify_all();
    m_runner.join();
}

void ServerFrames::hide()
{
    stop();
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
// (again only when the area moves to another top-level window).
bool ServerFrames::ensureWindow(const QWidget* area)
{
    const QWidget* top = area->window();
    const auto parent = uint32_t(top->internalWinId());
    if (!parent) {
        return false;
    }
    if (m_window && top == m_topLevel && parent == m_parent) {
        return true;
    }
    destroyWindow();
    xcb_connection_t* c = connection();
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
    m_window = xcb_generate_id(c);
    // No background: mapping the window leaves what is on the screen until the first copy.
    const uint32_t background[] = {XCB_BACK_PIXMAP_NONE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, parent, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP, background);
    // No exposure events for the copies: they would wake the program on every frame.
    const uint32_t noExposures[] = {0};
    m_gc = xcb_generate_id(c);
    xcb_create_gc(c, m_gc, m_window, XCB_GC_GRAPHICS_EXPOSURES, noExposures);
    m_geometry = QRect();
    return true;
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
    xcb_connection_t* c = connection();
    if (!m_window || !c) {
        m_window = 0;
        return;
    }
    xcb_free_gc(c, m_gc);
    // A window goes with its parent: ours is destroyed here only while the parent still stands.
    if (m_topLevel && uint32_t(m_topLevel->internalWinId()) == m_parent) {
        xcb_destroy_window(c, m_window);
    }
    xcb_flush(c);
    m_window = 0;
    m_gc = 0;
    m_mapped = false;
    m_topLevel = nullptr;
}
