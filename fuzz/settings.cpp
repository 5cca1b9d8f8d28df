// The settings file as it may be found: every setting read from it must be written and read
// back with the same type and value.
#include "FuzzSupport.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/FileStorage.h"

#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString found = AppPaths::configDir() + QStringLiteral("/found.json");
    const QString written = AppPaths::configDir() + QStringLiteral("/written.json");
    QFile::remove(found + QStringLiteral(".unreadable"));
    QFile::remove(written);
    Fuzz::check(FileStorage::writeFileAtomically(found, Fuzz::bytes(data, size)), "the fuzz input could not be written");
    const UserDefaults read(found);
    {
        UserDefaults copy(written);
        const UserDefaults::Batch batch(copy);
        for (const QString& key : read.keys()) {
            copy.set(key, *read.value(key));
        }
    }
    const UserDefaults reread(written);
    Fuzz::check(reread.keys().size() == read.keys().size(), "settings lost on their way through the file");
    for (const QString& key : read.keys()) {
        Fuzz::check(reread.value(key) == read.value(key), "a setting changed on its way through the file", key);
    }
    return 0;
}
