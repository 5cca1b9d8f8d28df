// A subscription list from another player.
#include "FuzzSupport.h"
#include "Services/OpmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const std::optional<QList<QUrl>> urls = opmlFeedURLs(Fuzz::bytes(data, size))) {
        for (const QUrl& url : *urls) {
            Fuzz::check(url.isValid() && !url.isEmpty(), "an empty or invalid feed address", url.toString());
        }
    }
    return 0;
}
