#include "platform/net/FeedParser.h"

#include "platform/foundation/Json.h"
#include "platform/net/HttpClient.h"
#include "platform/net/XmlText.h"

#include <QJsonObject>
#include <QThreadPool>
#include <cstring>
#include <pugixml.hpp>
#include <string>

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

struct ITunesNames {
    explicit ITunesNames(const std::string& prefix)
        : author(prefix + ":author")
        , image(prefix + ":image")
        , duration(prefix + ":duration")
        , season(prefix + ":season")
        , category(prefix + ":category")
        , explicitFlag(prefix + ":explicit")
    {
    }
    std::string author, image, duration, season, category, explicitFlag;
};

bool is(const char* name, const char* wanted) { return std::strcmp(name, wanted) == 0; }
bool is(const char* name, const std::string& wanted) { return std::strcmp(name, wanted.c_str()) == 0; }

std::optional<QString> nonEmpty(QString text)
{
    text = text.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

void appendNodeText(pugi::xml_node node, std::string& out)
{
    if (node.type() == pugi::node_cdata) {
        out.append(node.value());
    } else {
        XmlText::appendDecoded(node.value(), out);
    }
}

// The element's own text (its text and CDATA children), references decoded, trimmed.
std::optional<QString> textOf(pugi::xml_node element)
{
    pugi::xml_node child = element.first_child();
    while (child && child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) {
        child = child.next_sibling();
    }
    if (!child) {
        return std::nullopt;
    }
    const pugi::xml_node next = child.next_sibling();
    const char* value = child.value();
    if (!next && (child.type() == pugi::node_cdata || !std::strchr(value, '&'))) {
        return nonEmpty(QString::fromUtf8(value));
    }
    std::string text;
    for (; child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            appendNodeText(child, text);
        }
    }
    return nonEmpty(QString::fromStdString(text));
}

std::optional<QString> attributeOf(pugi::xml_node element, const char* name)
{
    const pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute) {
        return std::nullopt;
    }
    std::string text;
    XmlText::appendDecoded(attribute.value(), text);
    return QString::fromStdString(text).trimmed();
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

RSSFeedItem readItem(pugi::xml_node item, const ITunesNames& itunes)
{
    RSSFeedItem result;
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const char* name = child.name();
        if (is(name, "title")) {
            setOnce(result.title, [&] { return textOf(child); });
        } else if (is(name, "description")) {
            setOnce(result.description, [&] { return textOf(child); });
        } else if (is(name, "pubDate")) {
            setOnce(result.pubDate, [&] { return textOf(child); });
        } else if (is(name, "enclosure")) {
            setOnce(result.enclosureUrl, [&] { return attributeOf(child, "url"); });
        } else if (is(name, itunes.author)) {
            setOnce(result.iTunesAuthor, [&] { return textOf(child); });
        } else if (is(name, itunes.image)) {
            setOnce(result.iTunesImage, [&] { return attributeOf(child, "href"); });
        } else if (is(name, itunes.duration)) {
            setOnce(result.iTunesDuration, [&] { return textOf(child); });
        } else if (is(name, itunes.season)) {
            setOnce(result.iTunesSeason, [&] { return wholeNumberOf(child); });
        }
    }
    return result;
}

RSSFeed readChannel(pugi::xml_node channel, const ITunesNames& itunes)
{
    RSSFeed feed;
    QList<RSSFeedItem> items;
    for (pugi::xml_node child = channel.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const char* name = child.name();
        if (is(name, "item")) {
            items.append(readItem(child, itunes));
        } else if (is(name, "title")) {
            setOnce(feed.title, [&] { return textOf(child); });
        } else if (is(name, "description")) {
            setOnce(feed.description, [&] { return textOf(child); });
        } else if (is(name, "link")) {
            setOnce(feed.link, [&] { return textOf(child); });
        } else if (is(name, "copyright")) {
            setOnce(feed.copyright, [&] { return textOf(child); });
        } else if (is(name, "image")) {
            setOnce(feed.imageUrl, [&] { return textOf(child.child("url")); });
        } else if (is(name, itunes.author)) {
            setOnce(feed.iTunesAuthor, [&] { return textOf(child); });
        } else if (is(name, itunes.image)) {
            setOnce(feed.iTunesImage, [&] { return attributeOf(child, "href"); });
        } else if (is(name, itunes.category)) {
            setOnce(feed.iTunesCategory, [&] { return attributeOf(child, "text"); });
        } else if (is(name, itunes.explicitFlag)) {
            setOnce(feed.iTunesExplicit, [&] { return textOf(child); });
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
// generator) gets the section closed, so the text up to the end is kept.
void closeUnfinishedCdata(QByteArray& document)
{
    const qsizetype open = document.lastIndexOf("<![CDATA[");
    if (open >= 0 && document.indexOf("]]>", open) < 0) {
        document.append("]]>");
    }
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
    return QStringLiteral("success(RSS feed \"%1\", %2 items)")
        .arg(rss.title.value_or(QString()))
        .arg(rss.items ? rss.items->size() : 0);
}

FeedParser::FeedParser(QUrl url)
    : m_url(std::move(url))
{
}

void FeedParser::parseAsync(std::function<void(const FeedParseResult&)> completion) const
{
    HttpClient::shared().get(m_url, [completion = std::move(completion)](const HttpClient::Response& response) {
        QThreadPool::globalInstance()->start([response, completion]() mutable {
            if (response.failed()) {
                completion(failure(QStringLiteral("the feed could not be read: %1").arg(response.error)));
                return;
            }
            completion(parse(std::move(response.body), response.contentType));
        });
    });
}

FeedParseResult FeedParser::parse(QByteArray bytes, QByteArrayView contentType)
{
    if (startsLikeJson(bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes)) {
        return parseJson(bytes);
    }
    QByteArray document = XmlText::toUtf8Document(std::move(bytes), XmlText::charsetOfContentType(contentType));
    closeUnfinishedCdata(document);

    pugi::xml_document xml;
    const pugi::xml_parse_result parsed = xml.load_buffer_inplace(document.data(), size_t(document.size()), parseOptions, pugi::encoding_utf8);
    const QString xmlError = QStringLiteral("XML error: %1 at byte %2").arg(QString::fromUtf8(parsed.description())).arg(parsed.offset);

    // A document that breaks off somewhere is used up to the break when its start is a feed.
    const pugi::xml_node root = xml.document_element();
    const std::string_view rootName = root ? localName(root.name()) : std::string_view();
    if (rootName == "feed") {
        return success(FeedFormat::atom);
    }
    if (rootName != "rss") {
        return failure(parsed ? QStringLiteral("not an RSS, Atom or JSON feed (root element <%1>)").arg(QString::fromUtf8(root.name()))
                              : xmlError);
    }
    const pugi::xml_node channel = root.child("channel");
    if (!channel) {
        return failure(parsed ? QStringLiteral("RSS document without a channel") : xmlError);
    }
    FeedParseResult result = success(FeedFormat::rss);
    result.rss = readChannel(channel, ITunesNames(iTunesPrefix(root, channel)));
    return result;
}
