#pragma once
// Keys and clicks made by the X server itself (through its test extension), as a user's would
// arrive: held keys repeat as the server repeats them, and every event goes through Qt's own
// reading of the X connection. Only on an X display: `connection()` is null elsewhere.
#include <QGuiApplication>
#include <QPoint>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace XInput {

inline xcb_connection_t* connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The key code the server gives a key symbol (XK_Down is 0xff54), 0 if no key has it.
inline xcb_keycode_t keycode(xcb_keysym_t symbol)
{
    xcb_connection_t* c = connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping) {
        return 0;
    }
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
    xcb_keycode_t found = 0;
    for (int i = 0; i < count * mapping->keysyms_per_keycode && !found; ++i) {
        if (symbols[i] == symbol) {
            found = xcb_keycode_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
        }
    }
    std::free(mapping);
    return found;
}

// Sends one event (XCB_KEY_PRESS, XCB_BUTTON_RELEASE, …) at once; `detail` is the key code or
// the button.
inline void fake(uint8_t type, uint8_t detail)
{
    xcb_connection_t* c = connection();
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

// Moves the pointer to a point of the screen.
inline void moveTo(QPoint global)
{
    xcb_connection_t* c = connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(global.x()), int16_t(global.y()), 0);
    xcb_flush(c);
}

// Has the server repeat held keys (as it does by default, after its delay, at its rate).
inline void turnAutoRepeatOn()
{
    xcb_connection_t* c = connection();
    const uint32_t mode = XCB_AUTO_REPEAT_MODE_ON;
    xcb_change_keyboard_control(c, XCB_KB_AUTO_REPEAT_MODE, &mode);
    xcb_flush(c);
}

} // namespace XInput
