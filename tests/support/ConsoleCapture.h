/*
 * Installs a Console hook for its lifetime that appends each line under a mutex; lines() returns a
 * copy, so callers may read while other threads print.
 */
#pragma once
// Collects the console lines printed while it exists (from any thread).
#include "platform/foundation/Console.h"

#include <QMutex>
#include <QStringList>

class ConsoleCapture {
public:
    ConsoleCapture()
    {
        Console::setCaptureHook([this](const QString& line) {
            QMutexLocker lock(&m_mutex);
            m_lines.append(line);
        });
    }
    // Clearing the hook stops lines from reaching this object before its members go away.
    ~ConsoleCapture() { Console::setCaptureHook({}); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    int count(const QString& line) const { return int(lines().count(line)); }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};
