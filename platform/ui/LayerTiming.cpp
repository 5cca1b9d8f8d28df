/*
 * Keeps a layer's local clock and its keyed animations, and computes animated values from them.
 * Every read converts the media clock into local time with the beginTime, speed and timeOffset
 * fields; addAnimation stamps each animation with that local time. presentationValueAt walks the
 * keys in the order they were added, so a later animation on the same key path overrides an
 * earlier one. pause and resume rewrite only the three timing fields, so stamped animations stand
 * still and carry on with them.
 */
#include "platform/ui/LayerTiming.h"

#include "platform/foundation/Clock.h"

#include <cmath>

double LayerTiming::currentTime() const
{
    return (Clock::now() - m_beginTime) * m_speed + m_timeOffset;
}

void LayerTiming::addAnimation(const QString& key, BasicAnimation animation)
{
    animation.beginTime = currentTime();
    m_animations.insert(key, animation);
    // Adding an existing key again moves it to the end of the order, so it becomes the winner for
    // its key path.
    m_order.removeAll(key);
    m_order.append(key);
}

std::optional<BasicAnimation> LayerTiming::animation(const QString& key) const
{
    const auto it = m_animations.constFind(key);
    if (it == m_animations.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<double> LayerTiming::presentationValue(const QString& keyPath) const
{
    return presentationValueAt(keyPath, Clock::now());
}

std::optional<double> LayerTiming::presentationValueAt(const QString& keyPath, double clockTime) const
{
    std::optional<double> value;
    const double now = (clockTime - m_beginTime) * m_speed + m_timeOffset;
    for (const QString& key : m_order) {
        const auto it = m_animations.constFind(key);
        // m_order can name keys the map no longer holds, because removeAllAnimations clears only
        // the map; such keys are skipped here.
        if (it == m_animations.constEnd() || it->keyPath != keyPath || it->duration <= 0.0) {
            continue;
        }
        const double elapsed = std::max(0.0, now - it->beginTime);
        const double cycles = elapsed / it->duration;
        if (cycles >= it->repeatCount) {
            continue; // over: the model value shows again
        }
        // With duration 2 and 5 seconds elapsed, cycles is 2.5, the fraction is 0.5 and the value
        // lies midway between from and to.
        const double fraction = cycles - std::floor(cycles);
        value = it->fromValue + (it->toValue - it->fromValue) * fraction;
    }
    return value;
}

void LayerTiming::pause()
{
    const double now = currentTime();
    m_speed = 0.0;
    m_timeOffset = now;
}

void LayerTiming::resume()
{
    const double paused = m_timeOffset;
    m_speed = 1.0;
    m_timeOffset = 0.0;
    // beginTime is zeroed first so that currentTime reads the clock itself. Paused at 7 with the
    // clock at 100, beginTime becomes 93, and local time reads 7 again.
    m_beginTime = 0.0;
    m_beginTime = currentTime() - paused;
}
