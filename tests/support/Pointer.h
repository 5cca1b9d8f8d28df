#pragma once
// Clicks as the window system delivers them: each press and release goes to the top-level
// window under the point (a popup, a sheet) with a timestamp of its own, so Qt pairs two
// presses close in time into a double click, and a window opened by the first click takes
// the second one, as it does for a user.
#include "platform/ui/Presentation.h"

#include <QApplication>
#include <QStyleHints>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace Pointer {

// A click of the left button at a point of the screen, `afterMs` milliseconds on the input
// clock after the previous test input (0: at once).
inline void clickAt(const QPoint& global, int afterMs)
{
    QTest::lastMouseTimestamp += afterMs;
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QWidget* top = QApplication::topLevelAt(global);
        ASSERT_TRUE(top) << "no window under the point";
        QWindow* window = top->windowHandle();
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        qt_handleMouseEvent(window, window->mapFromGlobal(QPointF(global)), QPointF(global), held, Qt::LeftButton, type,
                            Qt::NoModifier, QTest::lastMouseTimestamp);
        QTest::lastMouseTimestamp += 1;
    }
}

// A click a user would not take for the second half of a double click.
inline void clickAt(const QPoint& global)
{
    clickAt(global, 10 * QTest::mouseDoubleClickInterval);
}

// Waits until a presented window (a sheet, a popup, a menu) takes clicks.
inline bool waitUntilPresented(const QWidget* window)
{
    const int hold = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    return QTest::qWaitFor([window] { return !Presentation::isHoldingInput(window); }, hold + 5000);
}

inline QPoint centreOf(const QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// For the life of a test: the system pairs two presses up to `ms` apart as a double click,
// so a presentation holds its clicks back that long. Tests that look at a hold while it is
// still on set it to seconds, so that neither a slow machine nor a hold made too short can
// decide them by chance.
struct DoubleClickInterval {
    explicit DoubleClickInterval(int ms)
        : m_before(QGuiApplication::styleHints()->mouseDoubleClickInterval())
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(ms);
    }
    ~DoubleClickInterval() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_before); }
    DoubleClickInterval(const DoubleClickInterval&) = delete;
    DoubleClickInterval& operator=(const DoubleClickInterval&) = delete;

private:
    int m_before;
};

} // namespace Pointer
