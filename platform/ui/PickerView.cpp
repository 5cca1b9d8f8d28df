/*
 * Implements the picker wheel as one fractional offset, the row under the band's centre, which
 * every input moves and painting reads. Wheel notches and keys jump the offset to whole rows and
 * restart the rest timer, while a drag moves it freely and its release animates it to a whole row.
 * Both paths end in comeToRest, which snaps to the nearest row, drops leftover wheel fractions and
 * reports the row. selectRow stops any turn without starting the timer, so it reports nothing of
 * its own.
 */
#include "platform/ui/PickerView.h"

#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace {

// Notches or key presses within 150 ms of each other merge into one report.
constexpr int restDelayMs = 150;
constexpr int clickTurnMs = 200;
constexpr double flickSeconds = 0.35; // how far a flick carries: its speed for this long
constexpr double dragThreshold = 4.0; // points before a press turns into a drag

} // namespace

PickerView::PickerView(QWidget* parent)
    : View(parent)
    , m_turn(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_restTimer.setSingleShot(true);
    m_restTimer.setInterval(restDelayMs);
    connect(&m_restTimer, &QTimer::timeout, this, &PickerView::comeToRest);
    m_turn->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setOffset(value.toDouble()); });
    // A stopped animation does not emit finished, so only a turn that reaches its end comes to
    // rest here.
    connect(m_turn, &QVariantAnimation::finished, this, &PickerView::comeToRest);
}

void PickerView::setRows(int count, TitleForRow titleForRow)
{
    // Negative counts become zero rows.
    m_count = std::max(0, count);
    m_title = std::move(titleForRow);
    m_offset = 0.0;
    update();
}

QString PickerView::titleForRow(int row) const
{
    return m_title && row >= 0 && row < m_count ? m_title(row) : QString();
}

int PickerView::selectedRow() const
{
    // Rounds to the nearest row: an offset of 3.5 gives row 4.
    return int(std::lround(m_offset));
}

void PickerView::selectRow(int row)
{
    m_turn->stop();
    setOffset(row);
}

double PickerView::clamped(double offset) const
{
    // With zero rows the range is [0, 0], so the offset stays at zero.
    return std::clamp(offset, 0.0, double(std::max(0, m_count - 1)));
}

void PickerView::setOffset(double offset)
{
    m_offset = clamped(offset);
    update();
}

void PickerView::turnTo(double row, int milliseconds)
{
    m_restTimer.stop();
    m_turn->stop();
    m_turn->setDuration(std::max(1, milliseconds));
    m_turn->setStartValue(m_offset);
    // The target is clamped first, so the animation never runs past the ends.
    m_turn->setEndValue(clamped(row));
    m_turn->start();
}

void PickerView::comeToRest()
{
    m_restTimer.stop();
    m_turn->stop();
    m_wheelNotches = 0.0;
    setOffset(std::round(m_offset));
    // An empty wheel reports nothing.
    if (m_choice && m_count > 0) {
        m_choice(selectedRow());
    }
}

void PickerView::paintContent(QPainter& painter, const QRectF& bounds)
{
    const double middle = bounds.center().y();
    const QRectF band(bounds.left() + 8, middle - rowHeight / 2, bounds.width() - 16, rowHeight);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colors::secondaryLabel().withAlphaComponent(0.12).resolved());
    painter.drawRoundedRect(band, 8, 8);

    // Only the rows that show are asked for their titles.
    const int reach = int(std::ceil(bounds.height() / 2 / rowHeight)) + 1;
    const int first = std::max(0, int(std::floor(m_offset)) - reach);
    // With zero rows last is −1 and the loop below does not run.
    const int last = std::min(m_count - 1, int(std::ceil(m_offset)) + reach);
    painter.setFont(Fonts::system(21));
    for (int row = first; row <= last; ++row) {
        const double distance = row - m_offset;
        const QRectF rect(bounds.left(), middle + distance * rowHeight - rowHeight / 2, bounds.width(), rowHeight);
        // With reach 5, the centre row is opaque and a row three away gets 1 − 3/6 = 0.5; none
        // fades below 0.15.
        const double fade = std::max(0.15, 1.0 - std::fabs(distance) / (reach + 1));
        painter.setPen(Colors::label().withAlphaComponent(fade).resolved());
        painter.drawText(rect, Qt::AlignCenter, titleForRow(row));
    }
}

void PickerView::wheelEvent(QWheelEvent* event)
{
    m_turn->stop();
    const int step = (event->modifiers() & Qt::ShiftModifier) ? m_pageStep : 1;
    // Shift turns a vertical wheel into a horizontal one on some systems.
    const QPoint delta = event->angleDelta();
    // One standard notch is 120 units; high-resolution wheels send smaller deltas, which add up
    // here. Turning away from the user moves towards row 0.
    m_wheelNotches += double(delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
    // trunc keeps the sign: −1.5 gives −1 whole notch and leaves −0.5.
    const double whole = std::trunc(m_wheelNotches);
    m_wheelNotches -= whole;
    // Starting from the rounded offset keeps notches on whole rows even mid-turn.
    setOffset(std::round(m_offset) - whole * step);
    m_restTimer.start();
    event->accept();
}

void PickerView::mousePressEvent(QMouseEvent* event)
{
    m_turn->stop();
    m_restTimer.stop();
    m_dragging = true;
    m_dragged = false;
    m_pressY = m_lastY = event->position().y();
    m_pressOffset = m_offset;
    m_velocity = 0.0;
    m_lastMove.start();
    event->accept();
}

void PickerView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        return;
    }
    const double y = event->position().y();
    if (std::fabs(y - m_pressY) > dragThreshold) {
        m_dragged = true;
    }
    // At least 1 ms, so that two moves within one millisecond do not divide by zero.
    const double seconds = std::max(0.001, double(m_lastMove.restart()) / 1000.0);
    // Moving 16 points up in 0.02 s gives 0.5 row / 0.02 s = 25 rows per second.
    m_velocity = (m_lastY - y) / rowHeight / seconds;
    m_lastY = y;
    if (m_dragged) {
        // Until the threshold is passed the offset stays put, so a click does not jiggle the
        // wheel.
        setOffset(m_pressOffset + (m_pressY - y) / rowHeight);
    }
}

void PickerView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        return;
    }
    m_dragging = false;
    if (!m_dragged) {
        // A click on a row above or below the band turns the wheel to it.
        const double row = std::round(m_offset + (event->position().y() - bounds().center().y()) / rowHeight);
        turnTo(row, clickTurnMs);
        return;
    }
    // A flick carries on in its direction; a drag that stopped before the release does not.
    const bool flicked = m_lastMove.elapsed() < 100;
    // At 25 rows per second from offset 5, the flick carries 8.75 rows and lands on row 14 over
    // 400 ms.
    turnTo(std::round(m_offset + (flicked ? m_velocity * flickSeconds : 0.0)), flicked ? 400 : 120);
}

void PickerView::keyPressEvent(QKeyEvent* event)
{
    // Keys step from the nearest row, so a key pressed mid-turn lands on a whole row.
    int target = selectedRow();
    switch (event->key()) {
    case Qt::Key_Up: target -= 1; break;
    case Qt::Key_Down: target += 1; break;
    case Qt::Key_PageUp: target -= m_pageStep; break;
    case Qt::Key_PageDown: target += m_pageStep; break;
    case Qt::Key_Home: target = 0; break;
    // With no rows this is −1, which setOffset clamps to 0.
    case Qt::Key_End: target = m_count - 1; break;
    default:
        View::keyPressEvent(event);
        return;
    }
    m_turn->stop();
    setOffset(target);
    m_restTimer.start();
    event->accept();
}
