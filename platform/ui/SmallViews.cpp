/*
 * Draws and drives three small controls built on View: a progress bar whose shown fraction follows
 * the set value through Animation::changeValue, a switch that toggles on a left click released
 * inside it, and an eight-spoke spinner that a timer steps. Painting reads only the stored fields
 * in paintContent, so the setters can be called in any order. Colors left unset are chosen at
 * paint time: the view's tint color, system green, or the secondary label color.
 */
#include "platform/ui/SmallViews.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {

constexpr int kProgressProperty = 0x5042; // an animated property of its own

} // namespace

ProgressBar::ProgressBar(QWidget* parent)
    : View(parent)
    , m_trackTint(Colors::label().withAlphaComponent(0.1))
{
}

void ProgressBar::setProgress(double progress, bool animated)
{
    // Read before m_progress changes, so a new animation starts from what is on screen. If a move
    // from 0 to 1 is at 0.4 when 0.2 is set, the bar goes from 0.4 down to 0.2.
    const double from = m_shownProgress;
    // The NaN test has to come first because std::clamp passes NaN through unchanged.
    m_progress = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    // The callback captures nothing and reaches the bar through the widget pointer it is given.
    Animation::changeValue(this, kProgressProperty, from, m_progress, animated, [](QWidget* bar, double shown) {
        double& current = static_cast<ProgressBar*>(bar)->m_shownProgress;
        if (shown != current) { // the first step of a move shows where it starts
            current = shown;
            bar->update();
        }
    });
}

void ProgressBar::setTrackTintColor(const Color& color)
{
    m_trackTint = color;
    update();
}

void ProgressBar::setProgressTintColor(const Color& color)
{
    m_progressTint = color;
    update();
}

void ProgressBar::paintContent(QPainter& painter, const QRectF& bounds)
{
    // A radius of half the height makes both ends fully round. The fill is drawn over the track
    // from the left edge, and its width is the width times the shown fraction: 200 px at 0.25
    // gives 50 px.
    const double radius = bounds.height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_trackTint.resolved());
    painter.drawRoundedRect(bounds, radius, radius);
    // With no progress tint set, the view's tintColor is read at each paint, so a change to the
    // tint shows on the next repaint.
    painter.setBrush((m_progressTint ? *m_progressTint : tintColor()).resolved());
    painter.drawRoundedRect(QRectF(bounds.topLeft(), QSizeF(bounds.width() * m_shownProgress, bounds.height())), radius, radius);
}

Switch::Switch(QWidget* parent)
    : View(parent)
{
}

void Switch::setOn(bool on)
{
    m_on = on;
    update();
}

void Switch::setOnTintColor(const Color& color)
{
    m_onTint = color;
    update();
}

void Switch::paintContent(QPainter& painter, const QRectF& bounds)
{
    const QRectF track = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2.0;
    painter.setPen(Qt::NoPen);
    const Color on = m_onTint ? *m_onTint : *Color::system(QStringLiteral("systemGreen"));
    painter.setBrush((m_on ? on : Colors::label().withAlphaComponent(0.12)).resolved());
    painter.drawRoundedRect(track, radius, radius);
    // The knob is 4 px shorter than the track, which leaves 2 px on each side. With a 31 px high
    // frame the track is 30 px, the knob is 26 px, and when on it sits 2 px in from the right end.
    const double knob = track.height() - 4.0;
    const double x = m_on ? track.right() - 2.0 - knob : track.left() + 2.0;
    painter.setBrush(Colors::white().resolved());
    painter.drawEllipse(QRectF(x, track.top() + 2.0, knob, knob));
}

void Switch::mousePressEvent(QMouseEvent* event)
{
    // Only a left press is accepted, so Qt sends the matching release here. Other buttons pass on
    // to the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void Switch::mouseReleaseEvent(QMouseEvent* event)
{
    // The switch toggles on release, and only if the release is still inside, so dragging off it
    // cancels the click.
    const QPointF point = event->position() - QPointF(Views::touchOutset(this), Views::touchOutset(this));
    if (event->button() == Qt::LeftButton && pointInside(point)) {
        m_on = !m_on;
        update();
        // Emitted after the state and repaint are updated; setOn does not emit.
        emit valueChanged(m_on);
    }
}

ActivityIndicator::ActivityIndicator(Style style, QWidget* parent)
    : View(parent)
    , m_style(style)
{
    // 80 ms per step over 8 steps is 640 ms for one full turn.
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 8;
        update();
    });
    // Starts hidden and sized to its hint: 20x20 for Medium, 37x37 for Large.
    setVisible(false);
    const QSize size = sizeHint();
    setFrame(QRectF(0, 0, size.width(), size.height()));
}

void ActivityIndicator::startAnimating()
{
    m_timer.start();
    setVisible(true);
}

void ActivityIndicator::stopAnimating()
{
    m_timer.stop();
    // When hidesWhenStopped is false, a stopped spinner stays visible on its current step.
    if (m_hidesWhenStopped) {
        setVisible(false);
    }
}

void ActivityIndicator::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // Visibility is left alone while the spinner runs; the new setting takes effect at the next
    // stop.
    if (!isAnimating()) {
        setVisible(!hides);
    }
}

void ActivityIndicator::setColor(const Color& color)
{
    m_color = color;
    update();
}

QSize ActivityIndicator::sizeHint() const
{
    return m_style == Style::Large ? QSize(37, 37) : QSize(20, 20);
}

void ActivityIndicator::paintContent(QPainter& painter, const QRectF& bounds)
{
    const QColor base = (m_color ? *m_color : Colors::secondaryLabel()).resolved();
    const double radius = std::min(bounds.width(), bounds.height()) / 2.0;
    painter.translate(bounds.center());
    for (int i = 0; i < 8; ++i) {
        QColor c = base;
        // Opacity rises from 0.25 to 1 with (i + 8 - step) % 8. At step 1, spoke 0 gets 7/7 = 1
        // and spoke 1 gets 0.25, so the brightest spoke moves one 45° position each tick.
        c.setAlphaF(float(base.alphaF() * (0.25 + 0.75 * double((i + 8 - m_step) % 8) / 7.0)));
        // The pen is a fifth of the radius but never under 2 px: radius 18.5 gives 3.7 px and
        // radius 10 gives 2 px.
        painter.setPen(QPen(c, std::max(2.0, radius / 5.0), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.rotate(45.0);
    }
}
