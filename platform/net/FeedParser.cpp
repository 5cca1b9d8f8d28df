#include "platform/net/FeedParser.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/MainQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/net/TransferQueue.h"
#include "platform/net/XmlRecovery.h"
#include "platform/net/XmlText.h"

#include <QJsonObject>
#include <QThreadPool>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace {

constexpr std::string_view iTunesNamespace = "http://www.itunes.com/dtds/podcast-1.0.dtd";
constexpr std::string_view jsonFeedVersionPrefix = "https://jsonfeed.org/version/";

// pugixml reads the tree without decoding references (we decode the few texts we keep,
// and only outside CDATA); it never looks at a DTD.
constexpr unsigned parseOptions = pugi::parse_cdata | pugi::parse_eol;

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(uchar(x)) == std::tolower(uchar(y)); });
}

std::string_view localName(const char* qualifiedName)
{
    const std::string_view name(qualifiedName);
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Whatever prefix the document binds to the iTunes namespace (on <rss> or <channel>),
// else the usual "itunes".
std::string iTunesPrefix(pugi::xml_node rss, pugi::xml_node channel)
{
    for (const pugi::xml_node node : {rss, channel}) {
        for (const pugi::xml_attribute attribute : node.attributes()) {
            const std::string_view name(attribute.name());
            if (name.starts_with("xmlns:") && equalsIgnoringCase(attribute.value(), iTunesNamespace)) {
                return std::string(name.substr(6));
            }
        }
    }
    return "itunes";
}

// Element names are compared often (every child of every item), so the iTunes prefix is
// matched once per name and the rest compared as views.
class ElementNames {
public:
    explicit ElementNames(std::string prefix)
        : m_prefix(std::move(prefix) + ':')
    {
    }

    // The local part after "<prefix>:" for an iTunes element, else empty.
    std::string_view iTunesLocalName(std::string_view name) const
    {
        return name.size() > m_prefix.size() && name.starts_with(m_prefix) ? name.substr(m_prefix.size()) : std::string_view();
    }

private:
    std::string m_prefix;
};

bool isAsciiSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

std::string_view withoutAsciiSpace(std::string_view utf8)
{
    while (!utf8.empty() && isAsciiSpace(utf8.front())) {
        utf8.remove_prefix(1);
    }
    while (!utf8.empty() && isAsciiSpace(utf8.back())) {
        utf8.remove_suffix(1);
    }
    return utf8;
}

bool endsOutsideAscii(std::string_view utf8)
{
    return !utf8.empty() && (uchar(utf8.front()) >= 0x80 || uchar(utf8.back()) >= 0x80);
}

// The text without surrounding white space; absent when nothing is left. ASCII white space
// is cut from the bytes before they are converted (no second copy of long descriptions);
// other white space (a no-break space from "&nbsp;") is trimmed after conversion.
std::optional<QString> trimmedText(std::string_view utf8)
{
    utf8 = withoutAsciiSpace(utf8);
    if (utf8.empty()) {
        return std::nullopt;
    }
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    if (endsOutsideAscii(utf8)) {
        text = text.trimmed();
        if (text.isEmpty()) {
            return std::nullopt;
        }
    }
    return text;
}

// Whether trimmedText would leave nothing; only a text that starts or ends outside ASCII is
// converted to find out.
bool isBlank(std::string_view utf8)
{
    utf8 = withoutAsciiSpace(utf8);
    return utf8.empty() || (endsOutsideAscii(utf8) && !trimmedText(utf8));
}

// A text as written in the document (not CDATA): references decoded, then trimmed.
std::optional<QString> decodedText(std::string_view raw)
{
    if (raw.find('&') == std::string_view::npos) {
        return trimmedText(raw);
    }
    std::string text;
    XmlText::appendDecoded(raw, text);
    return trimmedText(text);
}

void appendNodeText(pugi::xml_node node, std::string& out)
{
    if (node.type() == pugi::node_cdata) {
        out.append(node.value());
    } else {
        XmlText::appendDecoded(node.value(), out);
    }
}

// An element's text in UTF-8, not yet trimmed: where the document has it as one piece, the
// piece itself in the tree's buffer, else put together here.
class RawText {
public:
    // The element's own text (its text and CDATA children), references decoded.
    explicit RawText(pugi::xml_node element)
    {
        pugi::xml_node child = element.first_child();
        while (child && !isText(child)) {
            child = child.next_sibling();
        }
        if (!child) {
            return;
        }
        m_present = true;
        const std::string_view value(child.value());
        if (!child.next_sibling() && (child.type() == pugi::node_cdata || value.find('&') == std::string_view::npos)) {
            m_text = value;
            return;
        }
        for (; child; child = child.next_sibling()) {
            if (isText(child)) {
                appendNodeText(child, m_assembled);
            }
        }
    }

    // A description may hold its HTML unescaped (<description><p>…</p></description>): its text
    // is then that markup, written out as read, references left for the HTML reader.
    static RawText markupOf(pugi::xml_node element)
    {
        if (!element.find_child([](pugi::xml_node child) { return child.type() == pugi::node_element; })) {
            return RawText(element);
        }
        struct Writer : pugi::xml_writer {
            explicit Writer(std::string& markup) : markup(markup) {}
            void write(const void* data, size_t size) override { markup.append(static_cast<const char*>(data), size); }
            std::string& markup;
        };
        RawText markup;
        markup.m_present = true;
        Writer writer(markup.m_assembled);
        for (const pugi::xml_node child : element.children()) {
            child.print(writer, "", pugi::format_raw | pugi::format_no_escapes);
        }
        return markup;
    }

    bool isPresent() const { return m_present; }
    // Whether the text is a piece of the tree's buffer.
    bool isPiece() const { return m_assembled.empty(); }
    std::string_view text() const { return isPiece() ? m_text : std::string_view(m_assembled); }

private:
    RawText() = default;
    static bool isText(pugi::xml_node node) { return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata; }

    bool m_present = false;
    std::string_view m_text;
    std::string m_assembled;
};

std::optional<QString> trimmedText(const RawText& raw)
{
    return raw.isPresent() ? trimmedText(raw.text()) : std::nullopt;
}

// The element's own text, references decoded, trimmed.
std::optional<QString> textOf(pugi::xml_node element)
{
    return trimmedText(RawText(element));
}

std::optional<QString> markupOf(pugi::xml_node element)
{
    return trimmedText(RawText::markupOf(element));
}

std::optional<QString> attributeOf(pugi::xml_node element, const char* name)
{
    const pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute) {
        return std::nullopt;
    }
    return decodedText(attribute.value()).value_or(QString());
}

std::optional<qint64> wholeNumberOf(pugi::xml_node element)
{
    const std::optional<QString> text = textOf(element);
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

template<typename T, typename Read>
void setOnce(std::optional<T>& field, Read read)
{
    if (!field) {
        field = read();
    }
}

// An item's fields but its description, which is left as it lies in the tree (see readDocument).
RSSFeedItem readItem(pugi::xml_node item, const ElementNames& names, std::optional<RawText>& description)
{
    RSSFeedItem result;
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const std::string_view name(child.name());
        if (const std::string_view iTunes = names.iTunesLocalName(name); !iTunes.empty()) {
            if (iTunes == "author") {
                setOnce(result.iTunesAuthor, [&] { return textOf(child); });
            } else if (iTunes == "image") {
                setOnce(result.iTunesImage, [&] { return attributeOf(child, "href"); });
            } else if (iTunes == "duration") {
                setOnce(result.iTunesDuration, [&] { return textOf(child); });
            } else if (iTunes == "season") {
                setOnce(result.iTunesSeason, [&] { return wholeNumberOf(child); });
            }
        } else if (name == "title") {
            setOnce(result.title, [&] { return textOf(child); });
        } else if (name == "description") {
            if (!description) {
                description = RawText::markupOf(child);
                if (isBlank(description->text())) {
                    description.reset();
                }
            }
        } else if (name == "pubDate") {
            setOnce(result.pubDate, [&] { return textOf(child); });
        } else if (name == "enclosure") {
            setOnce(result.enclosureUrl, [&] { return attributeOf(child, "url"); });
        }
    }
    return result;
}

// The channel's fields and items, with the items' descriptions as they lie in the tree, one per item.
RSSFeed readChannel(pugi::xml_node channel, const ElementNames& names, std::vector<std::optional<RawText>>& descriptions)
{
    RSSFeed feed;
    QList<RSSFeedItem> items;
    const auto itemCount = std::distance(channel.children("item").begin(), channel.children("item").end());
    items.reserve(itemCount);
    descriptions.reserve(size_t(itemCount));
    for (pugi::xml_node child = channel.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const std::string_view name(child.name());
        const std::string_view iTunes = names.iTunesLocalName(name);
        if (name == "item") {
            items.append(readItem(child, names, descriptions.emplace_back()));
        } else if (!iTunes.empty()) {
            if (iTunes == "author") {
                setOnce(feed.iTunesAuthor, [&] { return textOf(child); });
            } else if (iTunes == "image") {
                setOnce(feed.iTunesImage, [&] { return attributeOf(child, "href"); });
            } else if (iTunes == "category") {
                setOnce(feed.iTunesCategory, [&] { return attributeOf(child, "text"); });
            } else if (iTunes == "explicit") {
                setOnce(feed.iTunesExplicit, [&] { return textOf(child); });
            }
        } else if (name == "title") {
            setOnce(feed.title, [&] { return textOf(child); });
        } else if (name == "description") {
            setOnce(feed.description, [&] { return markupOf(child); });
        } else if (name == "link") {
            setOnce(feed.link, [&] { return textOf(child); });
        } else if (name == "copyright") {
            setOnce(feed.copyright, [&] { return textOf(child); });
        } else if (name == "image") {
            setOnce(feed.imageUrl, [&] { return textOf(child.child("url")); });
        }
    }
    if (!items.isEmpty()) {
        feed.items = std::move(items);
    }
    return feed;
}

FeedParseResult failure(const QString& error)
{
    FeedParseResult result;
    result.error = error;
    return result;
}

FeedParseResult success(FeedFormat format)
{
    FeedParseResult result;
    result.format = format;
    return result;
}

FeedParseResult parseJson(const QByteArray& bytes)
{
    QString error;
    const std::optional<QJsonValue> value = Json::parse(bytes, &error);
    if (!value) {
        return failure(QStringLiteral("JSON parse error: %1").arg(error));
    }
    if (value->toObject().value(QStringLiteral("version")).toString().startsWith(QLatin1StringView(jsonFeedVersionPrefix))) {
        return success(FeedFormat::json);
    }
    return failure(QStringLiteral("not an RSS, Atom or JSON feed (a JSON document without a JSON Feed version)"));
}

// A document that stops inside a CDATA section (a cut-off download, a careless
// generator) gets the section closed, so the text up to the end is kept. Looking backwards
// for the last "<![CDATA[" or "]]>" visits only "[" and "]", which are rare in feeds.
void closeUnfinishedCdata(QByteArray& document)
{
    const std::string_view text(document.constData(), size_t(document.size()));
    constexpr std::string_view opener = "<![CDATA[";
    // Position of the last ch before `end`, or -1.
    const auto findBefore = [&](char ch, qsizetype end) -> qsizetype {
        const void* found = memrchr(text.data(), ch, size_t(end));
        return found ? static_cast<const char*>(found) - text.data() : -1;
    };
    qsizetype open = findBefore('[', qsizetype(text.size()));
    qsizetype close = findBefore(']', qsizetype(text.size()));
    while (open >= 0 || close >= 0) {
        if (open > close) {
            const qsizetype start = open + 1 - qsizetype(opener.size());
            if (start >= 0 && text.substr(size_t(start), opener.size()) == opener) {
                document.append("]]>");
                return;
            }
            open = findBefore('[', open);
        } else {
            if (text.substr(size_t(close), 3) == "]]>") {
                return;
            }
            close = findBefore(']', close);
        }
    }
}

// The items' descriptions made strings, from the last item back. With the buffer the tree was
// read from (once the tree's nodes are gone), the buffer is given back from its end as the texts
// in it are done, in steps of releaseBytes.
void setDescriptions(QList<RSSFeedItem>& items, const std::vector<std::optional<RawText>>& descriptions, QByteArray* buffer)
{
    constexpr qsizetype releaseBytes = 1 << 20;
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const std::optional<RawText>& description = descriptions[size_t(i)];
        if (!description) {
            continue;
        }
        const std::string_view text = description->text();
        items[i].description = trimmedText(text);
        if (buffer && description->isPiece() && buffer->constEnd() - text.data() >= releaseBytes) {
            buffer->resize(text.data() - buffer->constData());
            buffer->squeeze(); // shrinks the block where it lies, freeing its end
        }
    }
}

// The feed of a parsed document. xmlError is empty for a document read to its end, else the
// fault where reading stopped: what was read before it is used when its start is a feed,
// and the fault is kept in the result for the console.
// `buffer` is the document the tree was read from in place, or null when the tree holds its own
// texts. The items' descriptions, most of a feed's text, become strings (UTF-16, twice their
// UTF-8) last: with a buffer, after the tree's nodes are gone and while the buffer is given back,
// so that a podcast of thousands of episodes never holds its document, its tree and all its
// strings at once.
FeedParseResult readDocument(pugi::xml_document& xml, const QString& xmlError, QByteArray* buffer)
{
    const pugi::xml_node root = xml.document_element();
    const std::string_view rootName = root ? localName(root.name()) : std::string_view();
    if (rootName == "feed") {
        return success(FeedFormat::atom);
    }
    if (rootName != "rss") {
        return failure(xmlError.isEmpty() ? QStringLiteral("not an RSS, Atom or JSON feed (root element <%1>)").arg(QString::fromUtf8(root.name()))
                                          : xmlError);
    }
    pugi::xml_node channel = root.child("channel");
    // Some feeds leave out the channel's start tag; their items then stand directly under <rss>.
    if (!channel && root.child("item")) {
        channel = root;
    }
    if (!channel) {
        return failure(xmlError.isEmpty() ? QStringLiteral("RSS document without a channel") : xmlError);
    }
    FeedParseResult result = success(FeedFormat::rss);
    std::vector<std::optional<RawText>> descriptions;
    result.rss = readChannel(channel, ElementNames(iTunesPrefix(root, channel)), descriptions);
    result.error = xmlError;
    if (buffer) {
        xml.reset();
    }
    if (result.rss.items) {
        setDescriptions(*result.rss.items, descriptions, buffer);
    }
    return result;
}

// Items an RSS reading found; a failed reading ranks below any success.
qsizetype itemsRead(const FeedParseResult& result)
{
    if (result.isFailure()) {
        return -1;
    }
    return result.rss.items ? result.rss.items->size() : 0;
}

bool startsLikeJson(const QByteArray& bytes)
{
    for (const char ch : bytes) {
        if (ch == '{') {
            return true;
        }
        if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') {
            return false;
        }
    }
    return false;
}

} // namespace

QString FeedParseResult::description() const
{
    if (!format) {
        return QStringLiteral("failure(%1)").arg(error);
    }
    switch (*format) {
    case FeedFormat::atom:
        return QStringLiteral("success(atom feed)");
    case FeedFormat::json:
        return QStringLiteral("success(JSON feed)");
    case FeedFormat::rss:
        break;
    }
    const QString summary = QStringLiteral("RSS feed \"%1\", %2 items").arg(rss.title.value_or(QString())).arg(rss.items ? rss.items->size() : 0);
    return error.isEmpty() ? QStringLiteral("success(%1)").arg(summary) : QStringLiteral("success(%1; %2)").arg(summary, error);
}

namespace {

// The thread feeds are parsed on: one, whatever the number of cores. Parsing a feed is mostly
// allocating, a string for every field of every item, and the program allocates from one heap
// (MediaLibraries::useOneHeap): parses on several threads would mostly wait for each other at
// the heap's lock, and the GUI thread would wait there with them, for every string it makes or
// frees while a library refreshes. One thread parses a refresh of a thousand feeds sooner than
// eight do, and still faster than the network brings them.
QThreadPool& parses()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

} // namespace

FeedParser::FeedParser(QUrl url)
    : m_url(std::move(url))
{
}

void FeedParser::parseAsync(std::function<void(const FeedParseResult&)> completion, TransferQueue* transfers) const
{
    const TransferQueue::Transfer read = [url = m_url, completion = std::move(completion)](const TransferQueue::Finished& finished) {
        HttpClient::transfers().get(url, [url, completion, finished](HttpClient::Response response) {
            // The body moves on to the parse, which keeps it as it came for a second reading.
            parses().start([url, response = std::move(response), completion, finished]() mutable {
                FeedParseResult result = response.failed() ? failure(response.error) : parse(std::move(response.body), response.contentType);
                // A failure names the address the feed was asked for (the one the user knows, not
                // where redirects led): of many feeds read at once, it tells which one failed.
                if (result.isFailure()) {
                    result.error = QStringLiteral("the feed %1 could not be read: %2").arg(url.toDisplayString(), result.error);
                }
                completion(result);
                // The slot is given back once the feed is parsed, not once its bytes are in:
                // parses take turns, and reads running ahead of them would only pile up bodies
                // in memory, waiting.
                if (finished) {
                    MainQueue::async(finished);
                }
            });
        });
    };
    if (transfers) {
        transfers->enqueue(m_url, read);
    } else {
        read({});
    }
}

FeedParseResult FeedParser::parse(QByteArray bytes, QByteArrayView contentType)
{
    if (const QByteArray json = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes; startsLikeJson(json)) {
        return parseJson(json);
    }
    QByteArray document = XmlText::toUtf8Document(std::move(bytes), XmlText::charsetOfContentType(contentType));
    closeUnfinishedCdata(document);

    FeedParseResult fast;
    {
        // pugixml reads a copy in place (it overwrites delimiters): the bytes stay as they came
        // for the recovering parser, should this reading stop at a fault.
        QByteArray copy(document.constData(), document.size());
        pugi::xml_document xml;
        const pugi::xml_parse_result parsed = xml.load_buffer_inplace(copy.data(), size_t(copy.size()), parseOptions, pugi::encoding_utf8);
        if (parsed) {
            document = QByteArray(); // a whole reading needs no second copy
            return readDocument(xml, {}, &copy);
        }
        fast = readDocument(xml, QStringLiteral("XML error: %1 at byte %2").arg(QString::fromUtf8(parsed.description())).arg(parsed.offset),
                            &copy);
    }
    // A fault in the middle (a mis-nested tag in one description) would cut off every item
    // after it: the recovering parser reads on past it, and the reading with more items wins.
    pugi::xml_document recoveredXml;
    if (!XmlRecovery::read(document, recoveredXml)) {
        return fast;
    }
    FeedParseResult recovered = readDocument(recoveredXml, fast.error, nullptr);
    return itemsRead(recovered) > itemsRead(fast) ? recovered : fast;
}
