// OPML import from the document picker and export of the subscriptions.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Services/LibraryFiles.h"
#include "Services/OpmlImport.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileStorage.h"
#include "platform/net/UrlText.h"
#include "platform/system/DocumentPicker.h"
#include "platform/system/ShareSheet.h"

#include <QDir>

namespace {

// The characters XML 1.0 allows: a subscription's text holding any other (a control
// character, half a surrogate pair) would make the whole file unreadable, so those go.
// (Characters beyond the basic plane, written as surrogate pairs, are all allowed.)
bool isXmlCharacter(char16_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

// An attribute value between double quotation marks: the three characters that would end or
// break it become entity references; everything else stays as it is.
QString attributeValue(const std::optional<QString>& text)
{
    const QString value = text.value_or(QString());
    QString escaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            escaped += c;
            escaped += value.at(++i);
        } else if (c == u'&') {
            escaped += QStringLiteral("&amp;");
        } else if (c == u'<') {
            escaped += QStringLiteral("&lt;");
        } else if (c == u'"') {
            escaped += QStringLiteral("&quot;");
        } else if (isXmlCharacter(c.unicode())) {
            escaped += c;
        }
    }
    return escaped;
}

// A feed address the program can request is written in its encoded form, which is plain
// ASCII: characters XML cannot carry (U+FFFF, half a surrogate pair) are percent-encoded
// instead of dropped, so the address reads back as the same address. Any other text is
// written as it stands.
QString addressValue(const std::optional<QString>& feedUrl)
{
    const std::optional<QUrl> url = urlFromString(feedUrl.value_or(QString()));
    return attributeValue(url ? url->toString(QUrl::FullyEncoded) : feedUrl);
}

QByteArray opmlDocument(const QList<PodcastPtr>& podcasts)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
                                  "<opml version=\"1.0\">\n"
                                  "<head>\n"
                                  "<title>Velloraph Podcast Feeds</title>\n"
                                  "</head>\n"
                                  "<body>\n"
                                  "<outline text=\"feeds\">\n");
    for (const PodcastPtr& podcast : podcasts) {
        text += QStringLiteral("<outline type=\"rss\" text=\"") + attributeValue(podcast->trackName) +
                QStringLiteral("\" xmlUrl=\"") + addressValue(podcast->feedUrl) + QStringLiteral("\" />\n");
    }
    text += QStringLiteral("</outline>\n</body>\n</opml>\n");
    return text.toUtf8();
}

} // namespace

void ViewController::importLibrary()
{
    auto* picker = new DocumentPicker({QStringLiteral("OPML (*.opml *.xml)"), QStringLiteral("All files (*)")}, this);
    picker->didPickDocuments = [this](const QList<QUrl>& urls) { documentPickerDidPickDocuments(urls); };
    picker->wasCancelled = [this] { documentPickerWasCancelled(); };
    present(picker, true);
}

void ViewController::exportLibrary()
{
    const QString path = QDir(AppPaths::tempDir()).filePath(QStringLiteral("Podcasts.opml"));
    QString error;
    if (!FileStorage::writeFileAtomically(path, opmlDocument(GlobalStruct::bookmarkedPodcasts), &error)) {
        // A share sheet for a file that is not there (or an older export) would share nothing.
        Console::print(QStringLiteral("Failed to create file"));
        Console::print(error);
        return;
    }
    auto* sheet = new ShareSheet({QUrl::fromLocalFile(path)}, this);
    sheet->setSourceView(playButton, playButton->bounds());
    present(sheet, true);
}

void ViewController::documentPickerDidPickDocuments(const QList<QUrl>& urls)
{
    if (urls.isEmpty()) {
        return;
    }
    const QUrl& url = urls.first();
    Console::print(url.toString());
    OpmlImport::importFile(url.toLocalFile(), this, [this](const QList<PodcastPtr>& podcasts) { addImportedPodcasts(podcasts); });
}

void ViewController::documentPickerWasCancelled()
{
    dismiss(true);
}

void ViewController::addImportedPodcasts(const QList<PodcastPtr>& podcasts)
{
    OpmlImport::addSubscriptions(podcasts);
    reloadTablesLibrary();
    LibraryFiles::saveSubscriptionsInBackground();
}
