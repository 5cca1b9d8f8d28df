/*
 * Writes each line to stderr, flushed at once, then hands the text without its newline to the
 * capture hook. The hook is read and replaced under the same mutex, so a call and a replacement
 * never overlap.
 */
#include "platform/foundation/Console.h"

#include <QMutex>
#include <cstdio>

namespace {
QMutex& hookMutex()
{
    static QMutex mutex;
    return mutex;
}
Console::CaptureHook& hook()
{
    static Console::CaptureHook instance;
    return instance;
}
} // namespace

void Console::print(const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    QMutexLocker lock(&hookMutex());
    if (hook()) {
        hook()(text);
    }
}

void Console::setCaptureHook(CaptureHook newHook)
{
    QMutexLocker lock(&hookMutex());
    hook() = std::move(newHook);
}
