#pragma once
// View animations: run `changes`, which sets frames, centres, alphas and transforms
// through View/Views; every such change is animated from the value shown now to the
// new one. `completion` runs after the end (true), or with false when the animation was
// taken over by a later one on the same property before it finished.
#include <QPointer>
#include <QWidget>
#include <functional>

namespace Animation {

enum class Curve { EaseInOut, EaseIn, EaseOut, Linear };

struct Options {
    Curve curve = Curve::EaseInOut;
};

using Changes = std::function<void()>;
using Completion = std::function<void(bool finished)>;

void animate(double duration, double delay, Options options, Changes changes, Completion completion = {});
void animate(double duration, Changes changes, Completion completion = {});

// A spring: damping ratio 0 < d <= 1 (1 settles without overshoot), initial velocity in
// units of the whole change per second.
void animateSpring(double duration, double delay, double damping, double initialVelocity, Options options,
                   Changes changes, Completion completion = {});

// Runs `changes` without animation even inside an animation block.
void performWithoutAnimation(const Changes& changes);

// The progress of a spring at time t (0..duration), 0 at the start and 1 at the end.
double springProgress(double t, double duration, double damping, double initialVelocity);

// For the setters in Views: while an animation block records, hands the property change
// over (the step is called with progress 0..1 and at the end with exactly 1) and returns
// true; outside a block it returns false and the caller applies the value itself.
// `property` names the animated property, so a later animation of it takes over.
bool record(QWidget* widget, int property, std::function<void(double progress)> step);

// Shows a property moving from `from` to `to`: along the open animation block's curve, else
// at once. `show` is called with each value (`between(from, to, progress)` on the way, `to`
// exactly at the end), never after `widget` is destroyed.
template <typename Value, typename Between, typename Show>
void change(QWidget* widget, int property, const Value& from, const Value& to, Between between, Show show)
{
    QPointer<QWidget> guard(widget);
    const bool animated = record(widget, property, [guard, from, to, between, show](double progress) {
        if (guard) {
            show(guard.data(), progress >= 1.0 ? to : between(from, to, progress));
        }
    });
    if (!animated) {
        show(widget, to);
    }
}

// How long a control takes to move to a value set "animated" (a slider's thumb, a progress bar).
constexpr double controlValueDuration = 0.25;

// A control's value shown moving from `from` to `to`: over `controlValueDuration` when
// `animated` (stepping on every other frame), else along the open animation block, or at once
// outside one.
void changeValue(QWidget* widget, int property, double from, double to, bool animated,
                 const std::function<void(QWidget* widget, double shown)>& show);

// Number of animations still running (for tests and the frame loop of the bench).
int runningCount();

} // namespace Animation
