#pragma once
// Keys as the window system delivers them: each to the window that has the keyboard focus,
// or to the open popup that has grabbed the keyboard, shortcuts looked at first, and a held
// key's auto-repeats marked as such.
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace Keyboard {

inline QWindow* focusWindow()
{
    QWidget* popup = QApplication::activePopupWidget();
    QWindow* window = popup ? popup->windowHandle() : QGuiApplication::focusWindow();
    if (!window && QApplication::activeWindow()) {
        window = QApplication::activeWindow()->windowHandle(); // the offscreen screen's focus after a popup closed
    }
    return window;
}

inline void send(QEvent::Type type, Qt::Key key, const QString& text = {}, bool autoRepeat = false)
{
    QWindow* window = focusWindow();
    ASSERT_TRUE(window) << "no window has the keyboard focus";
    qt_handleKeyEvent(window, type, key, Qt::NoModifier, text, autoRepeat);
}

// A key event stamped by the window system at `ms` (its clock), where the timing between
// events matters: the shortcut override of a press first, then the event itself.
inline void sendAt(quint64 ms, QEvent::Type type, Qt::Key key, bool autoRepeat = false)
{
    QWindow* window = focusWindow();
    ASSERT_TRUE(window) << "no window has the keyboard focus";
    if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(window, ulong(ms), key, Qt::NoModifier, {}, autoRepeat)) {
        return; // a shortcut took it
    }
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    event.setTimestamp(ms);
    QSpontaneKeyEvent::setSpontaneous(&event); // from the window system: shortcuts were looked at
    qApp->notify(window, &event);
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
