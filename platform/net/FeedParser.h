#pragma once
// The feed parser: RSS 2.0 with the iTunes podcast tags, and recognition of Atom and
// JSON Feed documents (whose contents the program does not use). Real feeds are often not
// well-formed, so the reader recovers where the intent is clear: unknown entities stay as
// text, a bare "&" is a character, a document with a fault is read again by a recovering
// parser (the reading with more items wins), a channel whose start tag is missing is
// read from <rss>, and other encodings are brought to UTF-8 first. No DTD is processed and
// no external entity is ever resolved.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class TransferQueue;

// One <item> of an RSS channel. Every text is trimmed; an element that is missing or
// holds no text is absent.
struct RSSFeedItem {
    std::optional<QString> title;
    std::optional<QString> description;    // markup left in place
    std::optional<QString> pubDate;        // the date text as the feed writes it
    std::optional<QString> iTunesAuthor;
    std::optional<QString> iTunesImage;    // href of <itunes:image>
    std::optional<QString> enclosureUrl;   // url of the first <enclosure>
    std::optional<QString> iTunesDuration; // the duration text as the feed writes it
    std::optional<qint64> iTunesSeason;    // <itunes:season>, when a whole number

    bool operator==(const RSSFeedItem&) const = default;
};

// The <channel> of an RSS document. Only direct children of <channel> fill these fields.
struct RSSFeed {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> link;
    std::optional<QString> copyright;
    std::optional<QString> imageUrl;       // <image><url>
    std::optional<QString> iTunesAuthor;
    std::optional<QString> iTunesImage;    // href of <itunes:image>
    std::optional<QString> iTunesCategory; // text attribute of the first <itunes:category>
    std::optional<QString> iTunesExplicit;
    std::optional<QList<RSSFeedItem>> items; // absent when the channel has no <item>

    bool operator==(const RSSFeed&) const = default;
};

enum class FeedFormat { rss, atom, json };

struct FeedParseResult {
    std::optional<FeedFormat> format; // absent when parsing failed
    RSSFeed rss;                      // the channel, for an RSS document
    QString error;                    // why parsing failed; for a feed read only in part, the XML fault

    bool isFailure() const { return !format.has_value(); }
    // One line describing the whole result, for the console.
    QString description() const;
};

class FeedParser {
public:
    explicit FeedParser(QUrl url);

    // Reads the feed's bytes from its address and parses them on the parser's own thread, one
    // feed at a time; the completion runs there too (never on the GUI thread, never
    // synchronously, never beside another parse or completion). With `transfers` (GUI thread
    // only) the read waits there for a slot, and holds it until the feed is parsed. A failure's
    // error names the feed's address.
    void parseAsync(std::function<void(const FeedParseResult&)> completion, TransferQueue* transfers = nullptr) const;

    // Parses a document in memory; any thread. contentType is the server's Content-Type
    // (its charset is used when the document declares no encoding).
    static FeedParseResult parse(QByteArray bytes, QByteArrayView contentType = {});

private:
    QUrl m_url;
};
