// A helper program for the crash and full-disk tests: saves the library files the way the
// program does (every file read first, then saved through LibraryFiles).
//   velloraph_library_saver loop       saves generation after generation until it is killed; says
//                                      so once the first generation is saved
//   velloraph_library_saver save GEN   saves generation GEN once; exit 1 when a save failed
//   velloraph_library_saver check GEN  exit 0 when every file holds generation GEN exactly
// With VELLORAPH_FAIL_WRITES set, every write to a regular file fails with ENOSPC (a full
// disk, where no small file system can be mounted).
#include "support/LibraryGenerations.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
const bool failWrites = std::getenv("VELLORAPH_FAIL_WRITES") != nullptr;
} // namespace

// Takes the place of the C library's write for the whole process, Qt's file writes included.
extern "C" ssize_t write(int fd, const void* buffer, size_t count)
{
    struct stat info;
    if (failWrites && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        errno = ENOSPC;
        return -1;
    }
    return syscall(SYS_write, fd, buffer, count);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString mode = arguments.value(0);
    const int generation = arguments.value(1).toInt();

    if (mode == u"check") {
        bool whole = true;
        for (LibraryFile file : LibraryGenerations::allFiles) {
            const std::optional<int> found = LibraryGenerations::generationInFile(file);
            std::printf("%s: generation %d\n", qPrintable(LibraryFiles::fileName(file)), found.value_or(-1));
            whole = whole && found == generation;
        }
        return whole ? 0 : 1;
    }

    // Every file is read before it is saved; the loop goes on from the generation found.
    int next = 1;
    for (LibraryFile file : LibraryGenerations::allFiles) {
        next = std::max(next, LibraryGenerations::generationInFile(file).value_or(0) + 1);
    }
    if (mode == u"save") {
        LibraryGenerations::fill(generation);
        bool saved = true;
        for (LibraryFile file : LibraryGenerations::allFiles) {
            saved = LibraryFiles::save(file, LibraryFiles::Mirror::Skip) && saved;
        }
        return saved ? 0 : 1;
    }
    if (mode != u"loop") {
        std::fprintf(stderr, "usage: velloraph_library_saver loop | save GEN | check GEN\n");
        return 2;
    }
    for (int g = next;; ++g) {
        LibraryGenerations::fill(g);
        for (LibraryFile file : LibraryGenerations::allFiles) {
            if (!LibraryFiles::save(file, LibraryFiles::Mirror::Skip)) {
                return 1;
            }
        }
        if (g == next) {
            std::printf("saved generation %d, saving on\n", g);
            std::fflush(stdout);
        }
    }
}
