// Keyed archives as the settings (the tint) and drag and drop carry them: whatever reads as
// an archive must write and read back with the same entries.
#include "FuzzSupport.h"
#include "Model/Episode.h"
#include "Model/Podcast.h"
#include "platform/foundation/KeyedArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    (void)KeyedArchive::unarchivedColor(bytes);
    const std::optional<KeyedArchive> archive = KeyedArchive::fromData(bytes);
    if (!archive) {
        return 0;
    }
    (void)Podcast::fromArchive(*archive);
    (void)Episode::fromArchive(*archive);
    const QByteArray written = archive->toData();
    const std::optional<KeyedArchive> reread = KeyedArchive::fromData(written);
    Fuzz::check(reread.has_value(), "a written archive that does not read back", [&] { return QString::fromUtf8(written); });
    Fuzz::check(reread->toData() == written, "an archive changed on its way through its bytes", [&] { return QString::fromUtf8(written); });
    return 0;
}
