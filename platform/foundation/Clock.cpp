/*
 * Serves monotonic seconds and the wall-clock date, each from a replaceable function kept in a
 * function-local static. While a source is empty, the real clock answers, and the date is given in
 * UTC.
 */
#include "platform/foundation/Clock.h"

#include <QElapsedTimer>

namespace {
std::function<double()>& nowSource()
{
    static std::function<double()> source;
    return source;
}
std::function<QDateTime()>& dateSource()
{
    static std::function<QDateTime()> source;
    return source;
}
} // namespace

double Clock::now()
{
    if (nowSource()) {
        return nowSource()();
    }
    // Started on the first real call, so the real now() counts from the first time it is asked.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

QDateTime Clock::currentDateTime()
{
    return dateSource() ? dateSource()() : QDateTime::currentDateTimeUtc();
}

void Clock::setNowSource(std::function<double()> source) { nowSource() = std::move(source); }
void Clock::setDateTimeSource(std::function<QDateTime()> source) { dateSource() = std::move(source); }
