#pragma once
// Gesture recognisers on mouse events, with the platform's states. A recogniser watches
// one view (and the presses its children leave to it) and calls its action on every
// state change it reports. Several recognisers on one view all see every event.
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <functional>

class QMouseEvent;
class QWidget;

class GestureRecognizer : public QObject {
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };

    GestureRecognizer(QWidget* view, std::function<void(GestureRecognizer&)> action);

    State state() const { return m_state; }
    QWidget* view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // Where the pointer is, in the coordinates of `in` (the recogniser's view when null).
    QPointF location(const QWidget* in = nullptr) const;

    // Handles an event of the view; true when it takes the event from the view.
    virtual bool handle(QEvent* event);

protected:
    virtual void pressed(const QPointF&) {}
    virtual void moved(const QPointF&) {}
    virtual void released(const QPointF&) {}
    void report(State state);

    QPointF m_location; // in global coordinates
    bool m_down = false;

private:
    QPointer<QWidget> m_view;
    std::function<void(GestureRecognizer&)> m_action;
    State m_state = State::Possible;
    bool m_enabled = true;
};

// A drag: began after the pointer moved a few points, changed while it moves, ended on release.
class PanGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    using GestureRecognizer::GestureRecognizer;

    QPointF translation(const QWidget* in = nullptr) const;
    // Points per second over the last ~100 ms of movement.
    QPointF velocity(const QWidget* in = nullptr) const;

protected:
    void pressed(const QPointF& global) override;
    void moved(const QPointF& global) override;
    void released(const QPointF& global) override;

private:
    struct Sample {
        QPointF point;
        double time;
    };
    QPointF m_start;
    std::vector<Sample> m_samples;
};

// A quick stroke in one direction, reported as ended when it is recognised.
class SwipeGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    enum class Direction { Right, Left, Up, Down };
    SwipeGestureRecognizer(QWidget* view, Direction direction, std::function<void(GestureRecognizer&)> action);
    Direction direction() const { return m_direction; }

    static constexpr double minimumDistance = 50.0;
    static constexpr double maximumDuration = 0.6; // seconds

protected:
    void pressed(const QPointF& global) override;
    void released(const QPointF& global) override;

private:
    Direction m_direction;
    QPointF m_start;
    double m_startTime = 0.0;
};

// A press held for a minimum duration without moving: began then, ended on release.
class LongPressGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    LongPressGestureRecognizer(QWidget* view, std::function<void(GestureRecognizer&)> action);
    double minimumPressDuration() const { return m_timer.interval() / 1000.0; }
    void setMinimumPressDuration(double seconds);

protected:
    void pressed(const QPointF& global) override;
    void moved(const QPointF& global) override;
    void released(const QPointF& global) override;

private:
    QTimer m_timer;
    QPointF m_start;
    bool m_began = false;
};

// A click: press and release close together, reported as ended.
class TapGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    using GestureRecognizer::GestureRecognizer;

protected:
    void pressed(const QPointF& global) override;
    void released(const QPointF& global) override;

private:
    QPointF m_start;
};

// Pointer hover over a view: entered and left.
class HoverGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    HoverGestureRecognizer(QWidget* view, std::function<void(GestureRecognizer&)> action);
    bool isHovering() const { return m_hovering; }
    bool handle(QEvent* event) override;

private:
    bool m_hovering = false;
};
