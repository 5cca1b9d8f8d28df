// A subscription list from another player.
#include "FuzzSupport.h"
#include "Services/OpmlReader.h"
#include "platform/net/UrlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // opmlFeedURLs gives nullopt for a list it cannot read, and then nothing is checked; each
    // address it does return must parse to a valid, non-empty URL.
    if (const std::optional<QStringList> addresses = opmlFeedURLs(Fuzz::bytes(data, size))) {
        for (const QString& address : *addresses) {
            const std::optional<QUrl> url = urlFromString(address);
            Fuzz::check(url && url->isValid() && !url->isEmpty(), "an empty or invalid feed address", address);
        }
    }
    return 0;
}
