/*
 * Recognises pan, swipe, long-press, tap and hover gestures from a view's mouse and hover events.
 * Each recognizer registers with the view's single GestureHub, found through a view property,
 * which filters the view's events and passes each to every recognizer still alive.
 * GestureRecognizer::handle follows the left button and turns press, move and release into the
 * pressed, moved and released hooks, in global coordinates. The subclasses decide the states and
 * call report, which runs the action and returns the state to Possible after Ended, Cancelled or
 * Failed. HoverGestureRecognizer replaces handle to follow hover enter and leave instead.
 */
#include "platform/ui/Gestures.h"

#include "platform/foundation/Clock.h"

#include <QMouseEvent>
#include <QWidget>
#include <cmath>

namespace {

constexpr double kSlop = 10.0; // points the pointer may wander before a press counts as a drag

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The one event filter of a view with recognisers: it hands every event to each of them,
// so a pan and a long press on the same view both see the press.
class GestureHub : public QObject {
public:
    explicit GestureHub(QWidget* view)
        : QObject(view)
    {
        view->installEventFilter(this);
    }
    static GestureHub* of(QWidget* view)
    {
        // The first recognizer of a view creates the hub; later ones find it in the property and
        // reuse it.
        if (auto* hub = static_cast<GestureHub*>(view->property("vl.gestureHub").value<QObject*>())) {
            return hub;
        }
        auto* hub = new GestureHub(view);
        view->setProperty("vl.gestureHub", QVariant::fromValue<QObject*>(hub));
        return hub;
    }
    void add(GestureRecognizer* recognizer) { m_recognizers.append(recognizer); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent()) {
            return false;
        }
        bool taken = false;
        // The list is copied so that recognizers added during the loop do not disturb it; entries
        // are never removed, and QPointer skips recognizers already destroyed.
        const auto recognizers = m_recognizers;
        for (const QPointer<GestureRecognizer>& recognizer : recognizers) {
            if (recognizer) {
                // Every recognizer sees the event even after one has taken it; the event is
                // consumed when any of them took it.
                taken |= recognizer->handle(event);
            }
        }
        return taken;
    }

private:
    QList<QPointer<GestureRecognizer>> m_recognizers;
};

} // namespace

GestureRecognizer::GestureRecognizer(QWidget* view, std::function<void(GestureRecognizer&)> action)
    : QObject(view)
    , m_view(view)
    , m_action(std::move(action))
{
    GestureHub::of(view)->add(this);
}

QPointF GestureRecognizer::location(const QWidget* in) const
{
    // A null widget means the recognizer's view; when that view is gone, the global point is
    // returned.
    const QWidget* target = in ? in : m_view.data();
    return target ? target->mapFromGlobal(m_location) : m_location;
}

void GestureRecognizer::report(State state)
{
    m_state = state;
    if (m_action) {
        // The action reads the reported state; after a final one the state goes back to Possible,
        // so the next press can begin again.
        m_action(*this);
    }
    if (state == State::Ended || state == State::Cancelled || state == State::Failed) {
        m_state = State::Possible;
    }
}

bool GestureRecognizer::handle(QEvent* event)
{
    // A disabled recognizer lets every event pass untouched.
    if (!m_enabled) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_down = true;
            m_location = mouse->globalPosition();
            pressed(m_location);
            // Consuming the press keeps it from the view's own handler.
            mouse->accept();
            return true; // the view gets the following moves and the release
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Moves count only while the left button is held from a press this recognizer saw.
        if (m_down) {
            m_location = mouse->globalPosition();
            moved(m_location);
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Releases of other buttons are ignored, and no release is consumed.
        if (m_down && mouse->button() == Qt::LeftButton) {
            m_down = false;
            m_location = mouse->globalPosition();
            released(m_location);
        }
        break;
    }
    default:
        break;
    }
    return false;
}

QPointF PanGestureRecognizer::translation(const QWidget*) const
{
    return m_location - m_start;
}

QPointF PanGestureRecognizer::velocity(const QWidget*) const
{
    // Fewer than two samples give zero velocity.
    if (m_samples.size() < 2) {
        return {};
    }
    const Sample& last = m_samples.back();
    // The oldest sample within the last 100 ms (or the one just before them).
    const Sample* first = &m_samples.front();
    // Samples are oldest first. At 0, 0.05, 0.2 and 0.25 s, the first within 0.1 s of the last is
    // 0.2. At 0 and 0.3 s only the last itself qualifies, so the one before it is used, over 0.3
    // s.
    for (const Sample& sample : m_samples) {
        if (last.time - sample.time <= 0.1) {
            first = &sample;
            break;
        }
    }
    if (first == &last) {
        first = &m_samples[m_samples.size() - 2];
    }
    const double elapsed = last.time - first->time;
    if (elapsed <= 0.0) {
        return {};
    }
    // Points per second, in global coordinates.
    return (last.point - first->point) / elapsed;
}

void PanGestureRecognizer::pressed(const QPointF& global)
{
    m_start = global;
    m_samples = {{global, Clock::now()}};
}

void PanGestureRecognizer::moved(const QPointF& global)
{
    const double now = Clock::now();
    m_samples.push_back({global, now});
    // Drops the oldest samples while the second one is more than 100 ms old, always keeping two
    // and one sample from before the window.
    while (m_samples.size() > 2 && now - m_samples[1].time > 0.1) {
        m_samples.erase(m_samples.begin());
    }
    if (state() == State::Possible) {
        // The pan begins once the pointer is kSlop points from the press; translation then already
        // includes that distance.
        if (distance(global, m_start) >= kSlop) {
            report(State::Began);
        }
    } else if (state() == State::Began || state() == State::Changed) {
        report(State::Changed);
    }
}

void PanGestureRecognizer::released(const QPointF& global)
{
    // A release before the pan began reports nothing; the release point is sampled for velocity.
    if (state() == State::Began || state() == State::Changed) {
        m_samples.push_back({global, Clock::now()});
        report(State::Ended);
    }
}

SwipeGestureRecognizer::SwipeGestureRecognizer(QWidget* view, Direction direction,
                                               std::function<void(GestureRecognizer&)> action)
    : GestureRecognizer(view, std::move(action))
    , m_direction(direction)
{
}

void SwipeGestureRecognizer::pressed(const QPointF& global)
{
    m_start = global;
    m_startTime = Clock::now();
}

void SwipeGestureRecognizer::released(const QPointF& global)
{
    const QPointF delta = global - m_start;
    // A swipe that took too long is ignored, however far it went.
    if (Clock::now() - m_startTime > maximumDuration) {
        return;
    }
    // along is the movement in the wanted direction, positive that way; across is the
    // perpendicular movement.
    double along = 0.0;
    double across = 0.0;
    switch (m_direction) {
    case Direction::Right:
        along = delta.x();
        across = delta.y();
        break;
    case Direction::Left:
        along = -delta.x();
        across = delta.y();
        break;
    case Direction::Up:
        along = -delta.y();
        across = delta.x();
        break;
    case Direction::Down:
        along = delta.y();
        across = delta.x();
        break;
    }
    // Example rightwards: delta (80, 30) ends the swipe when 80 reaches minimumDistance; (40, 50)
    // never does, as 50 is not below 40. Only Ended is reported.
    if (along >= minimumDistance && std::abs(across) < along) {
        report(State::Ended);
    }
}

LongPressGestureRecognizer::LongPressGestureRecognizer(QWidget* view, std::function<void(GestureRecognizer&)> action)
    : GestureRecognizer(view, std::move(action))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(500);
    // Began comes from the timer, while the button is still held.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_began = true;
        report(State::Began);
    });
}

void LongPressGestureRecognizer::setMinimumPressDuration(double seconds)
{
    // Seconds are rounded to whole milliseconds for the timer.
    m_timer.setInterval(int(std::lround(seconds * 1000.0)));
}

void LongPressGestureRecognizer::pressed(const QPointF& global)
{
    m_start = global;
    m_began = false;
    m_timer.start();
}

void LongPressGestureRecognizer::moved(const QPointF& global)
{
    // Once begun, every move reports Changed however far it goes; before that, moving beyond kSlop
    // stops the timer, so the press never begins.
    if (m_began) {
        report(State::Changed);
    } else if (distance(global, m_start) > kSlop) {
        m_timer.stop();
    }
}

void LongPressGestureRecognizer::released(const QPointF&)
{
    // A release before the timer fired reports nothing.
    m_timer.stop();
    if (m_began) {
        m_began = false;
        report(State::Ended);
    }
}

void TapGestureRecognizer::pressed(const QPointF& global)
{
    m_start = global;
}

void TapGestureRecognizer::released(const QPointF& global)
{
    // A tap is any press and release within kSlop of each other, with no time limit.
    if (distance(global, m_start) <= kSlop) {
        report(State::Ended);
    }
}

HoverGestureRecognizer::HoverGestureRecognizer(QWidget* view, std::function<void(GestureRecognizer&)> action)
    : GestureRecognizer(view, std::move(action))
{
    // WA_Hover makes the view receive the hover enter and leave events.
    view->setAttribute(Qt::WA_Hover);
}

bool HoverGestureRecognizer::handle(QEvent* event)
{
    if (isEnabled()) {
        if (event->type() == QEvent::HoverEnter) {
            m_hovering = true;
            report(State::Began);
        } else if (event->type() == QEvent::HoverLeave) {
            m_hovering = false;
            report(State::Ended);
        }
    }
    // Hover events are never consumed.
    return false;
}
