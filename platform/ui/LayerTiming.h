#pragma once
// The timing model of a layer with repeating basic animations, as the turntable uses it:
// a layer's local time runs from the media clock (Clock::now()) as
//     local = (now - beginTime) * speed + timeOffset,
// so speed 0 with timeOffset = the local time at that moment stands the layer still, and
// speed 1, timeOffset 0, beginTime = now - pausedTime carries on from where it stood.
// Animations added to the layer start at the layer's local time of the moment they are added.
#include <QMap>
#include <QString>
#include <optional>

struct BasicAnimation {
    QString keyPath;        // e.g. "transform.rotation"
    double fromValue = 0.0;
    double toValue = 0.0;
    double duration = 0.0;  // seconds per repetition
    double repeatCount = 1; // infinity repeats for ever
    double beginTime = 0.0; // layer local time of the start (set when added)
};

class LayerTiming {
public:
    double beginTime() const { return m_beginTime; }
    void setBeginTime(double time) { m_beginTime = time; }
    double timeOffset() const { return m_timeOffset; }
    void setTimeOffset(double offset) { m_timeOffset = offset; }
    double speed() const { return m_speed; }
    void setSpeed(double speed) { m_speed = speed; }

    // The layer's local time now (the media clock converted into the layer's time).
    double currentTime() const;

    void addAnimation(const QString& key, BasicAnimation animation);
    std::optional<BasicAnimation> animation(const QString& key) const;
    void removeAllAnimations() { m_animations.clear(); }
    bool hasAnimations() const { return !m_animations.isEmpty(); }

    // The animated value of a key path now (the last animation on it wins), or nullopt when
    // no animation drives it or its repetitions are over.
    std::optional<double> presentationValue(const QString& keyPath) const;
    // The same at another moment of the media clock.
    std::optional<double> presentationValueAt(const QString& keyPath, double clockTime) const;

    // The two procedures of the disc: stand still where it is, and carry on from there.
    void pause();
    void resume();

private:
    double m_beginTime = 0.0;
    double m_timeOffset = 0.0;
    double m_speed = 1.0;
    QMap<QString, BasicAnimation> m_animations;
    QStringList m_order;
};
