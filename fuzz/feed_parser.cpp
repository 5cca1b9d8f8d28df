// A feed as a server sends it: the parser, then the conversion into episodes.
#include "FuzzSupport.h"
#include "Services/FeedConversion.h"
#include "platform/net/FeedParser.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the charset the server names, which matters when the document
    // declares none.
    static const QByteArray contentTypes[] = {"", "application/rss+xml; charset=ISO-8859-1", "text/xml; charset=UTF-16",
                                              "text/xml; charset=windows-1252", "application/xml; charset=gb2312"};
    const QByteArray contentType = size > 0 ? contentTypes[data[0] % std::size(contentTypes)] : QByteArray();
    const FeedParseResult result = FeedParser::parse(Fuzz::bytes(data, size), contentType);
    Fuzz::check(!result.isFailure() || !result.error.isEmpty(), "a failure without an error text");
    (void)result.description();
    for (const EpisodePtr& episode : makeEpisodes(result.rss)) {
        Fuzz::check(std::isfinite(episode->pubDate), "an episode date that is not finite");
        Fuzz::check(!episode->duration || (std::isfinite(*episode->duration) && *episode->duration >= 0),
                    "an episode length that is negative or not finite");
    }
    return 0;
}
