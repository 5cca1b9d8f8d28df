#pragma once
// Console lines: every message the program prints goes through here (to stderr).
// The exact texts are part of the program's behaviour, so tests can capture them.
#include <QString>
#include <functional>

namespace Console {

void print(const QString& text);

// Test hook: while set, every printed line is also handed to the hook (from any thread).
using CaptureHook = std::function<void(const QString& line)>;
void setCaptureHook(CaptureHook hook);

} // namespace Console
