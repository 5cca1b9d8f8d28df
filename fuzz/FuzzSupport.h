#pragma once
// What every fuzz target shares: a Qt core application, private temporary XDG folders (the
// readers of files write there, never into the user's folders), and the failure report.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace Fuzz {

inline void initialize(int* argc, char*** argv)
{
    // Temporary files go to memory when the machine has a RAM disk: the file targets write
    // on every input.
    if (QDir(QStringLiteral("/dev/shm")).exists()) {
        qputenv("TMPDIR", "/dev/shm");
    }
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/velloraph-fuzz-XXXXXX"));
    const QByteArray root = home.path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    static QCoreApplication app(*argc, *argv);
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A broken promise of the code under test: report it and stop, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

inline void check(bool condition, const char* what, const QString& detail = {})
{
    if (!condition) {
        fail(what, detail);
    }
}

// The same with a detail worked out only when the check fails: it is often a copy of a whole
// text, which would otherwise be made on every input (or every character).
template <typename Detail>
    requires std::is_invocable_r_v<QString, Detail>
inline void check(bool condition, const char* what, Detail&& detail)
{
    if (!condition) {
        fail(what, detail());
    }
}

} // namespace Fuzz

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz::initialize(argc, argv);
    return 0;
}
