/*
 * Feedback calls only append an event name to the current recorder, if any; a recorder becomes
 * current when built and is cleared when destroyed.
 */
#include "platform/ui/Haptics.h"

namespace Haptics {

namespace {
Recorder* g_recorder = nullptr;
}

void record(const QString& event)
{
    if (g_recorder) {
        g_recorder->m_events.append(event);
    }
}

void impact(ImpactStyle style)
{
    switch (style) {
    case ImpactStyle::Light:
        record(QStringLiteral("impact:light"));
        break;
    case ImpactStyle::Medium:
        record(QStringLiteral("impact:medium"));
        break;
    case ImpactStyle::Heavy:
        record(QStringLiteral("impact:heavy"));
        break;
    }
}

void selection()
{
    record(QStringLiteral("selection"));
}

Recorder::Recorder()
{
    g_recorder = this;
}

Recorder::~Recorder()
{
    // An older recorder destroyed after a newer one leaves the newer one current.
    if (g_recorder == this) {
        g_recorder = nullptr;
    }
}

} // namespace Haptics
