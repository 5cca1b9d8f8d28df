// The search overlay: a floating bar over the main screen whose text searches the directory
// or the subscriptions, or, when it is a web address, opens that feed's podcast page.
#include "Player/ViewController.h"

#include "Cells/ShowCell.h"
#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Player/PlayerViews.h"
#include "Services/FeedConversion.h"
#include "Services/FetchContent.h"
#include "Services/SettingsKeys.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/MainQueue.h"
#include "platform/net/FeedParser.h"
#include "platform/net/UrlText.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Haptics.h"

#include <QtMath>
#include <algorithm>

namespace {

constexpr double barWidth = 340;
constexpr double barHeight = 60;
constexpr double hiddenDrop = 40; // the bar rises this far into place as it fades in

// The overlay's frames, from the main view at the moment of asking. The results list ends
// 40 points above the keyboard (or the bottom of the view); in a window too short for it
// the list has no height at all.
struct OverlayGeometry {
    double x;
    double y;
    double listHeight;

    OverlayGeometry(const QSizeF& view, double topInset, double keyboardHeight)
        : x(std::trunc(view.width() * 0.5) - barWidth / 2)
        , y(std::trunc(topInset + 20))
        , listHeight(std::max(0.0, std::trunc(view.height() - 100 - keyboardHeight - y)))
    {
    }

    QRectF resting() const { return {x, y, barWidth, barHeight}; }
    QRectF hidden() const { return {x, y + hiddenDrop, barWidth, barHeight}; }
    QRectF expanded() const { return {x, y, barWidth, listHeight + barHeight}; }
    static QRectF listCollapsed() { return {0, barHeight, barWidth, 0}; }
    QRectF listExpanded() const { return {0, barHeight, barWidth, listHeight}; }
};

OverlayGeometry overlayGeometry(ViewController& screen)
{
    return OverlayGeometry(Views::bounds(screen.view()).size(), screen.safeAreaInsets().top(), screen.keyboardHeight);
}

// Put into the main view, in front of everything there.
void bringToFront(QWidget* child, QWidget* parent)
{
    if (child->parentWidget() != parent) {
        child->setParent(parent);
    }
    child->show();
    child->raise();
}

// The toggle's symbol: in the user's tint while searching the subscriptions, nearly
// invisible on the field while searching the directory.
Image searchToggleImage(bool local)
{
    return Image::systemSymbol(QStringLiteral("bookmark.fill"), {20, SymbolWeight::Regular})
        .tinted(local ? GlobalStruct::baseTint : Colors::tertiarySystemBackground());
}

// Text that mentions a scheme and a path is taken for an address, never for a search term.
bool looksLikeAddress(const QString& text)
{
    return text.contains(QStringLiteral("http")) && text.contains(u'/');
}

// Only web addresses are read: the HTTP client would also open local files and other schemes.
bool isWebAddress(const QUrl& url)
{
    return (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https")) &&
           !url.host().isEmpty();
}

} // namespace

void ViewController::searchTap()
{
    Haptics::selection();
    airplayButton->hide();
    View* mainView = view();
    const OverlayGeometry geometry = overlayGeometry(*this);

    backgroundView->setFrame(Views::bounds(mainView));
    backgroundView->setBackgroundColor(Colors::black());
    backgroundView->setAlpha(0.2);
    backgroundView->removeAllActions();
    backgroundView->addAction([this] { dismissOverlay(); });
    bringToFront(backgroundView, mainView);

    searcherView->setBackgroundColor(Colors::tertiarySystemBackground());
    searcherView->setCornerRadius(12);
    searcherView->setAlpha(0);
    searcherView->setMasksToBounds(true);
    bringToFront(searcherView, mainView);

    searchTextField->setFrame(QRectF(7, 7, 326, 46));
    searchTextField->setBackgroundColor(Colors::secondarySystemBackground());
    searchTextField->setFont(Fonts::system(16));
    searchTextField->setCornerRadius(6);
    searchTextField->setAlpha(1);
    searchTextField->setPlaceholder(Localization::tr("Search for podcasts or paste a URL"));
    searchTextField->setPlaceholderColor(Color::fixed(QColor::fromRgbF(0.44f, 0.452f, 0.484f, 1.0f)));
    searchTextField->setTextOffset(10);
    searchTextField->setTextColor(Colors::label());
    connect(searchTextField, &TextField::editingChanged, this, &ViewController::textFieldDidChange,
            Qt::UniqueConnection);
    connect(searchTextField, &TextField::editingDidBegin, this, &ViewController::textFieldDidBeginEditing,
            Qt::UniqueConnection);
    bringToFront(searchTextField, searcherView);

    // The field draws everything inside it 10 points further right, the toggle too.
    searchToggle->setFrame(QRectF(278, 8, 30, 30));
    searchToggle->setTransform(Transform::translation(10, 0));
    searchToggle->setBackgroundColor(Colors::clear());
    searchToggle->setImage(searchToggleImage(isSearchLocal));
    searchToggle->removeAllActions();
    searchToggle->addAction([this] { searchToggled(); });
    bringToFront(searchToggle, searchTextField);

    Views::setFrame(tableViewSearch, OverlayGeometry::listCollapsed());
    tableViewSearch->registerClass<ShowCell>(QStringLiteral("ShowCell0"));
    Views::setAlpha(tableViewSearch, 0);
    tableViewSearch->setDataSource(this);
    tableViewSearch->setDelegate(this);
    tableViewSearch->setBackgroundColor(Colors::tertiarySystemBackground());
    tableViewSearch->setEstimatedRowHeight(TableViewDelegate::automaticDimension);
    bringToFront(tableViewSearch, searcherView);

    // Focus only reaches a field that is on screen.
    searchTextField->becomeFirstResponder();
    searcherView->setFrame(geometry.hidden());
    animateOverlay(&ViewController::animateSearchBarIn);
}

void ViewController::animateOverlay(void (ViewController::*changes)())
{
    Animation::animate(0.2, [this, changes] { (this->*changes)(); });
}

void ViewController::animateSearchBarIn()
{
    searcherView->setAlpha(1);
    searcherView->setFrame(overlayGeometry(*this).resting());
}

void ViewController::animateSearchBarOut()
{
    searcherView->setAlpha(0);
    searcherView->setFrame(overlayGeometry(*this).hidden());
}

void ViewController::expandSearchResults()
{
    const OverlayGeometry geometry = overlayGeometry(*this);
    searcherView->setAlpha(1);
    searcherView->setFrame(geometry.expanded());
    Views::setAlpha(tableViewSearch, 1);
    Views::setFrame(tableViewSearch, geometry.listExpanded());
}

void ViewController::collapseSearchResults()
{
    searcherView->setAlpha(1);
    searcherView->setFrame(overlayGeometry(*this).resting());
    Views::setAlpha(tableViewSearch, 0);
    Views::setFrame(tableViewSearch, OverlayGeometry::listCollapsed());
}

void ViewController::textFieldDidChange()
{
    const QString text = searchTextField->text();
    if (looksLikeAddress(text)) {
        readPastedFeed(text);
        return;
    }
    if (text.isEmpty()) {
        animateOverlay(&ViewController::collapseSearchResults);
    } else if (Views::alpha(tableViewSearch) == 0) {
        animateOverlay(&ViewController::expandSearchResults);
    }
    runSearch(text);
}

void ViewController::textFieldDidBeginEditing()
{
    if (!searchTextField->text().isEmpty()) {
        animateOverlay(&ViewController::expandSearchResults);
    }
}

void ViewController::searchToggled()
{
    Haptics::selection();
    const QString text = searchTextField->text();
    const bool local = !isSearchLocal;
    searchToggle->setImage(searchToggleImage(local));
    if (local) {
        searchSubscriptions(text);
    } else {
        searchDirectory(text);
    }
    isSearchLocal = local;
    SettingsKeys::write(SettingsKeys::isSearchLocal, local);
}

void ViewController::runSearch(const QString& text)
{
    if (isSearchLocal) {
        searchSubscriptions(text);
    } else {
        searchDirectory(text);
    }
}

void ViewController::searchSubscriptions(const QString& text)
{
    ++m_searchRequest; // an online answer still on its way no longer counts
    podcasts.clear();
    if (!text.isEmpty()) {
        for (const PodcastPtr& podcast : GlobalStruct::bookmarkedPodcasts) {
            if (podcast->trackName && podcast->trackName->contains(text, Qt::CaseSensitive)) {
                podcasts.append(podcast);
            }
        }
    }
    tableViewSearch->reloadData();
}

void ViewController::searchDirectory(const QString& term)
{
    const int request = ++m_searchRequest;
    FetchContent::shared().searchPodcasts(term, [screen = QPointer(this), request](const QList<PodcastPtr>& found) {
        if (!screen || request != screen->m_searchRequest) {
            return;
        }
        screen->podcasts = found;
        screen->tableViewSearch->reloadData();
    });
}

void ViewController::readPastedFeed(const QString& text)
{
    const std::optional<QUrl> url = urlFromString(text);
    if (!url || !isWebAddress(*url)) {
        Console::print(QStringLiteral("not a web address: ") + text);
        return;
    }
    const int read = ++m_pastedFeedRead;
    FeedParser(*url).parseAsync([screen = QPointer(this), address = *url, read](const FeedParseResult& result) {
        handlePastedFeed(result, address, screen, read);
    });
}

void ViewController::handlePastedFeed(const FeedParseResult& result, const QUrl& address,
                                      QPointer<ViewController> screen, int read)
{
    if (result.isFailure()) {
        Console::print(result.error);
        return;
    }
    if (result.format != FeedFormat::rss) {
        return;
    }
    MainQueue::async([screen, feed = result.rss, address, read] {
        if (screen && read == screen->m_pastedFeedRead) {
            screen->openPastedFeed(feed, address);
        }
    });
}

void ViewController::openPastedFeed(const RSSFeed& feed, const QUrl& address)
{
    // The overlay stays open behind the page.
    openPodcastPage(makePodcast(feed, address));
}

void ViewController::dismissOverlay()
{
    airplayButton->show();
    searcherView->setFrame(overlayGeometry(*this).resting());
    backgroundView->setAlpha(0);
    // The text and the results do not outlive the overlay, nor do answers still on their way.
    searchTextField->resignFirstResponder();
    searchTextField->setText(QString());
    ++m_searchRequest;
    podcasts.clear();
    tableViewSearch->reloadData();
    animateOverlay(&ViewController::animateSearchBarOut);
}
