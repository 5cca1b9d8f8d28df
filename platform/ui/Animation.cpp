#include "platform/ui/Animation.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/FrameTicker.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Step {
    QPointer<QWidget> widget;
    int property = 0;
    std::function<void(double)> apply;
};

struct Running {
    std::vector<Step> steps;
    std::function<double(double)> progress; // time fraction 0..1 to progress
    Animation::Completion completion;
    bool interrupted = false;
    double duration = 0.0;
    int everyNthFrame = 1;
    QElapsedTimer clock; // started when the animation begins, after its delay
};

std::vector<Step>*& recording()
{
    static std::vector<Step>* list = nullptr;
    return list;
}

bool& suppressed()
{
    static bool value = false;
    return value;
}

std::vector<std::shared_ptr<Running>>& running()
{
    static std::vector<std::shared_ptr<Running>> list;
    return list;
}

// A new animation of a property takes it over from any animation still running.
void takeOver(const std::vector<Step>& steps)
{
    for (const auto& run : running()) {
        auto& old = run->steps;
        const auto before = old.size();
        std::erase_if(old, [&](const Step& s) {
            for (const Step& n : steps) {
                if (n.widget == s.widget && n.property == s.property) {
                    return true;
                }
            }
            return false;
        });
        if (old.size() != before) {
            run->interrupted = true;
        }
    }
}

void applyAll(Running& run, double progress)
{
    for (const Step& step : run.steps) {
        if (step.widget) {
            step.apply(progress);
        }
    }
}

void finish(const std::shared_ptr<Running>& run)
{
    applyAll(*run, 1.0);
    std::erase(running(), run);
    if (run->completion) {
        run->completion(!run->interrupted);
    }
}

void stepAnimations(int everyNthFrame);

// All animations step on the screen's frames, together with everything else that moves: on
// every frame, or on every other one (the frames of the turning record).
FrameTicker& animationTicker(int everyNthFrame)
{
    // They live as long as the program.
    static auto* everyFrame = new FrameTicker(1, [] { stepAnimations(1); });
    static auto* everyOtherFrame = new FrameTicker(2, [] { stepAnimations(2); });
    return everyNthFrame == 1 ? *everyFrame : *everyOtherFrame;
}

void stepAnimations(int everyNthFrame)
{
    const std::vector<std::shared_ptr<Running>> runs = running(); // completions may start new ones
    const auto steppedHere = [everyNthFrame](const std::shared_ptr<Running>& run) {
        return run->clock.isValid() && run->everyNthFrame == everyNthFrame;
    };
    for (const std::shared_ptr<Running>& run : runs) {
        if (!steppedHere(run) || std::find(running().begin(), running().end(), run) == running().end()) {
            continue;
        }
        const double fraction = double(run->clock.elapsed()) / 1000.0 / run->duration;
        if (fraction >= 1.0) {
            finish(run);
        } else {
            applyAll(*run, run->progress(fraction));
        }
    }
    if (std::none_of(running().begin(), running().end(), steppedHere)) {
        animationTicker(everyNthFrame).stop();
    }
}

void start(double duration, double delay, std::function<double(double)> progress, const Animation::Changes& changes,
           Animation::Completion completion, int everyNthFrame = 1)
{
    auto run = std::make_shared<Running>();
    run->progress = std::move(progress);
    run->completion = std::move(completion);
    run->everyNthFrame = everyNthFrame;
    {
        std::vector<Step>* outer = recording();
        recording() = &run->steps;
        if (changes) {
            changes();
        }
        recording() = outer;
    }
    takeOver(run->steps);
    running().push_back(run);

    if (duration <= 0.0 && delay <= 0.0) {
        // Nothing to animate over time: the values land at once, the completion follows.
        applyAll(*run, 1.0);
        MainQueue::async([run] { finish(run); });
        return;
    }
    auto begin = [run, duration] {
        if (duration <= 0.0) {
            finish(run);
            return;
        }
        run->duration = duration;
        run->clock.start();
        applyAll(*run, run->progress(0.0));
        animationTicker(run->everyNthFrame).start();
    };
    if (delay > 0.0) {
        QTimer::singleShot(int(std::lround(delay * 1000.0)), QCoreApplication::instance(), begin);
    } else {
        begin();
    }
}

QEasingCurve::Type easingType(Animation::Curve curve)
{
    switch (curve) {
    case Animation::Curve::EaseIn:
        return QEasingCurve::InQuad;
    case Animation::Curve::EaseOut:
        return QEasingCurve::OutQuad;
    case Animation::Curve::Linear:
        return QEasingCurve::Linear;
    case Animation::Curve::EaseInOut:
        break;
    }
    return QEasingCurve::InOutQuad;
}

std::function<double(double)> eased(Animation::Curve curve)
{
    const QEasingCurve easing(easingType(curve));
    return [easing](double t) { return easing.valueForProgress(t); };
}

} // namespace

namespace Animation {

void animate(double duration, double delay, Options options, Changes changes, Completion completion)
{
    start(duration, delay, eased(options.curve), changes, std::move(completion));
}

void animate(double duration, Changes changes, Completion completion)
{
    animate(duration, 0.0, Options{}, std::move(changes), std::move(completion));
}

double springProgress(double t, double duration, double damping, double initialVelocity)
{
    if (duration <= 0.0 || t >= duration) {
        return 1.0;
    }
    const double zeta = std::clamp(damping, 0.05, 1.0);
    // Stiffness chosen so the motion has settled (to 0.1 %) by the end of the duration.
    const double omega = std::log(1000.0) / (zeta * duration);
    const double x0 = -1.0; // displacement from the target at the start
    const double v0 = initialVelocity;
    double x = 0.0;
    if (zeta >= 1.0) {
        x = (x0 + (v0 + omega * x0) * t) * std::exp(-omega * t);
    } else {
        const double wd = omega * std::sqrt(1.0 - zeta * zeta);
        const double b = (zeta * omega * x0 + v0) / wd;
        x = std::exp(-zeta * omega * t) * (x0 * std::cos(wd * t) + b * std::sin(wd * t));
    }
    return 1.0 + x;
}

void animateSpring(double duration, double delay, double damping, double initialVelocity, Options,
                   Changes changes, Completion completion)
{
    start(duration, delay,
          [=](double fraction) { return springProgress(fraction * duration, duration, damping, initialVelocity); },
          changes, std::move(completion));
}

void performWithoutAnimation(const Changes& changes)
{
    std::vector<Step>* outer = recording();
    const bool wasSuppressed = suppressed();
    recording() = nullptr;
    suppressed() = true;
    changes();
    suppressed() = wasSuppressed;
    recording() = outer;
}

bool record(QWidget* widget, int property, std::function<void(double)> step)
{
    if (!recording() || suppressed()) {
        // A direct set also ends any animation still moving this property.
        takeOver({Step{widget, property, {}}});
        return false;
    }
    std::erase_if(*recording(), [&](const Step& s) { return s.widget == widget && s.property == property; });
    recording()->push_back(Step{widget, property, std::move(step)});
    return true;
}

void changeValue(QWidget* widget, int property, double from, double to, bool animated,
                 const std::function<void(QWidget*, double)>& show)
{
    const auto move = [&] {
        change(widget, property, from, to, [](double a, double b, double t) { return a + (b - a) * t; }, show);
    };
    if (animated && from != to) { // a value that stays needs no animation (a paused tick)
        // On every other frame: the control moves a few points, and its frames fall on the
        // turning record's, so the window is not drawn once more for it in between.
        start(controlValueDuration, 0.0, eased(Curve::EaseInOut), move, {}, 2);
    } else {
        move();
    }
}

int runningCount()
{
    return int(running().size());
}

} // namespace Animation
