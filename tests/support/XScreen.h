#pragma once
// What the X server shows in a window: the pixels as they reach the screen, child windows
// included, rather than what Qt would paint (QWidget::grab).
#include <QColor>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>

inline QColor screenPixel(const QWidget* window, QPoint point)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) {
        return {};
    }
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(window->winId()), int16_t(point.x()), int16_t(point.y()), 1, 1, ~0u),
        nullptr);
    if (!reply) {
        return {};
    }
    QColor color;
    if (xcb_get_image_data_length(reply) >= 4) {
        const uint8_t* data = xcb_get_image_data(reply);
        color = QColor(data[2], data[1], data[0]);
    }
    std::free(reply);
    return color;
}
