#pragma once
// Time as the program reads it, replaceable in tests.
#include <QDateTime>
#include <functional>

namespace Clock {

// Monotonic seconds (media time): animations, layer timing, rates.
double now();

// The wall-clock date and time.
QDateTime currentDateTime();

// Test hooks: replace the sources; an empty function restores the real clock.
void setNowSource(std::function<double()> source);
void setDateTimeSource(std::function<QDateTime()> source);

} // namespace Clock
