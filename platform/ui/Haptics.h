#pragma once
// Haptic feedback. The desktop has none, so it does nothing; tests install a recorder to
// see which feedback a screen gives.
#include <QString>
#include <QStringList>

namespace Haptics {

enum class ImpactStyle { Light, Medium, Heavy };

void impact(ImpactStyle style = ImpactStyle::Medium);
void selection();

// While it exists, every feedback is recorded as "impact:light|medium|heavy" or "selection".
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    QStringList events() const { return m_events; }

private:
    friend void record(const QString& event);
    QStringList m_events;
};

} // namespace Haptics
