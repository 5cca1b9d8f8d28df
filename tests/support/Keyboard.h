#pragma once
// Keys as the window system delivers them: each to the window that has the keyboard focus,
// or to the open popup that has grabbed the keyboard, shortcuts looked at first, and a held
// key's auto-repeats marked as such.
#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace Keyboard {

inline void send(QEvent::Type type, Qt::Key key, const QString& text = {}, bool autoRepeat = false)
{
    QWidget* popup = QApplication::activePopupWidget();
    QWindow* window = popup ? popup->windowHandle() : QGuiApplication::focusWindow();
    if (!window && QApplication::activeWindow()) {
        window = QApplication::activeWindow()->windowHandle(); // the offscreen screen's focus after a popup closed
    }
    ASSERT_TRUE(window) << "no window has the keyboard focus";
    qt_handleKeyEvent(window, type, key, Qt::NoModifier, text, autoRepeat);
}

// A key pressed and let go at once.
inline void press(Qt::Key key, const QString& text = {})
{
    send(QEvent::KeyPress, key, text);
    send(QEvent::KeyRelease, key, text);
}

// Letters, digits and spaces typed one after another.
inline void type(const QString& text)
{
    for (const QChar c : text) {
        press(c == u' ' ? Qt::Key_Space : Qt::Key(c.toUpper().unicode()), QString(c));
    }
}

} // namespace Keyboard
