// The search overlay: its frames, what an edit does with the text (search, fold, read an
// address), local and online search, the mode toggle, answers arriving out of order, and a
// pasted feed address opening its podcast page.
#include "Episodes/EpisodesViewController.h"
#include "Library/LibraryScreen.h"
#include "Other/SmallControls.h"
#include "Player/PlayerViews.h"
#include "Services/SettingsKeys.h"
#include "platform/net/FeedParser.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/NavigationController.h"
#include "support/ConsoleCapture.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace MainScreen;
using namespace LibraryScreen;

namespace {

// One user edit that leaves `text` in the field: everything selected, then the text pasted
// (or deleted, for an empty text).
void replaceText(ViewController& screen, const QString& text)
{
    QLineEdit* editor = screen.searchTextField->editor();
    editor->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(editor, Qt::Key_Backspace);
        return;
    }
    QApplication::clipboard()->setText(text);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
}

EpisodesViewController* presentedPage(ViewController& screen)
{
    auto* navigation = qobject_cast<NavigationController*>(screen.presentedViewController());
    return navigation ? qobject_cast<EpisodesViewController*>(navigation->topViewController()) : nullptr;
}

QList<double> frameOf(const QWidget* widget)
{
    const QRectF frame = Views::frame(widget);
    return {frame.x(), frame.y(), frame.width(), frame.height()};
}

void showKeyboard(double height)
{
    NotificationCenter::defaultCenter().post(ViewController::keyboardWillShowNotification, nullptr,
                                             {{ViewController::keyboardFrameEndUserInfoKey, QRectF(0, 0, 1000, height)}});
}

// Every term is answered at once with one podcast named after it.
std::optional<HttpTestServer::Response> echoTerm(const HttpTestServer::Request& request)
{
    return directoryAnswer({QStringLiteral("results for ") + request.query.queryItemValue(QStringLiteral("term"))});
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

TEST(SearchOverlayTest, FramesFollowTheViewTheTopInsetAndTheKeyboard)
{
    Screen screen;
    ViewController& vc = *screen.controller;
    vc.isSearchLocal = true; // no directory needed here
    vc.view()->resize(1001, 800);
    vc.setAdditionalSafeAreaInsets(QMargins(0, 24, 0, 0));
    showKeyboard(300);
    Haptics::Recorder haptics;

    // Open and folded: X = 500 - 170, Y = 24 + 20.
    vc.searchTap();
    EXPECT_EQ(haptics.events(), QStringList{QStringLiteral("selection")});
    EXPECT_TRUE(vc.airplayButton->isHidden());
    EXPECT_EQ(frameOf(vc.backgroundView), (QList<double>{0, 0, 1001, 800}));
    EXPECT_DOUBLE_EQ(vc.backgroundView->alpha(), 0.2);
    EXPECT_EQ(frameOf(vc.searcherView), (QList<double>{330, 44, 340, 60}));
    EXPECT_DOUBLE_EQ(vc.searcherView->alpha(), 1);
    EXPECT_EQ(frameOf(vc.searchTextField), (QList<double>{7, 7, 326, 46}));
    EXPECT_EQ(frameOf(vc.searchToggle), (QList<double>{278, 8, 30, 30}));
    EXPECT_EQ(frameOf(vc.tableViewSearch), (QList<double>{0, 60, 340, 0}));
    EXPECT_DOUBLE_EQ(Views::alpha(vc.tableViewSearch), 0);
    EXPECT_EQ(vc.searchTextField->placeholder(), QStringLiteral("Search for podcasts or paste a URL"));
    EXPECT_TRUE(vc.searchTextField->isEditing());

    // Typed text unfolds the list down to 40 points above the keyboard: H = 800 - 100 - 300 - 44.
    QTest::keyClicks(vc.searchTextField->editor(), QStringLiteral("a"));
    EXPECT_EQ(frameOf(vc.searcherView), (QList<double>{330, 44, 340, 416}));
    EXPECT_EQ(frameOf(vc.tableViewSearch), (QList<double>{0, 60, 340, 356}));
    EXPECT_DOUBLE_EQ(Views::alpha(vc.tableViewSearch), 1);
    // Once unfolded, later edits keep the size even when the keyboard has changed.
    showKeyboard(0);
    QTest::keyClicks(vc.searchTextField->editor(), QStringLiteral("b"));
    EXPECT_EQ(frameOf(vc.searcherView), (QList<double>{330, 44, 340, 416}));

    // Deleting to the empty text folds the list.
    QTest::keyClick(vc.searchTextField->editor(), Qt::Key_Backspace);
    QTest::keyClick(vc.searchTextField->editor(), Qt::Key_Backspace);
    EXPECT_EQ(frameOf(vc.searcherView), (QList<double>{330, 44, 340, 60}));
    EXPECT_EQ(frameOf(vc.tableViewSearch), (QList<double>{0, 60, 340, 0}));
    EXPECT_DOUBLE_EQ(Views::alpha(vc.tableViewSearch), 0);

    // Editing that begins with text in the field unfolds the list, now to the bottom of the view.
    vc.searchTextField->resignFirstResponder();
    vc.searchTextField->setText(QStringLiteral("kept"));
    vc.searchTextField->becomeFirstResponder();
    EXPECT_EQ(frameOf(vc.searcherView), (QList<double>{330, 44, 340, 716}));

    // Closing sinks the bar and clears the text; the list keeps its frame inside the hidden bar.
    vc.dismissOverlay();
    EXPECT_FALSE(vc.airplayButton->isHidden());
    EXPECT_DOUBLE_EQ(vc.backgroundView->alpha(), 0);
    EXPECT_EQ(frameOf(vc.searcherView), (QList<double>{330, 84, 340, 60}));
    EXPECT_DOUBLE_EQ(vc.searcherView->alpha(), 0);
    EXPECT_EQ(vc.searchTextField->text(), QString());
    EXPECT_FALSE(vc.searchTextField->isEditing());
    EXPECT_DOUBLE_EQ(Views::alpha(vc.tableViewSearch), 1);

    // In a window too short for any list the unfolded list has no height.
    vc.view()->resize(1001, 120);
    vc.searchTap();
    EXPECT_DOUBLE_EQ(Views::alpha(vc.tableViewSearch), 0);
    QTest::keyClicks(vc.searchTextField->editor(), QStringLiteral("a"));
    EXPECT_EQ(frameOf(vc.searcherView), (QList<double>{330, 44, 340, 60}));
    EXPECT_EQ(frameOf(vc.tableViewSearch), (QList<double>{0, 60, 340, 0}));
}

TEST(SearchOverlayTest, WhileEditingEscapeClosesTheOverlayAndReturnDoesNothing)
{
    Screen screen;
    ViewController& vc = *screen.controller;
    vc.isSearchLocal = true;
    vc.searchTap();
    QTest::keyClicks(vc.searchTextField->editor(), QStringLiteral("news"));
    QTest::keyClick(vc.searchTextField->editor(), Qt::Key_Return);
    EXPECT_EQ(vc.searchTextField->text(), QStringLiteral("news"));
    EXPECT_DOUBLE_EQ(vc.searcherView->alpha(), 1);

    const QList<KeyCommand> commands = vc.keyCommands();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].input, QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(commands[0].discoverabilityTitle, QStringLiteral("Search"));
    commands[0].action();
    EXPECT_DOUBLE_EQ(vc.searcherView->alpha(), 0);
    EXPECT_EQ(vc.searchTextField->text(), QString());
}

TEST(SearchOverlayTest, AnEditSearchesFoldsOrReadsAnAddressByItsText)
{
    Screen screen;
    ViewController& vc = *screen.controller;
    LocalDirectory directory(echoTerm);
    ConsoleCapture console;
    const QString refusedFeed = HttpTestServer::refusedUrl(QStringLiteral("/feed.xml")).toString();

    struct Case {
        QString text;
        std::optional<QString> term; // the search sent, if any
        bool unfolded;
        QString line; // a console line that starts so
    };
    const Case cases[] = {
        {QStringLiteral("news"), QStringLiteral("news"), true, {}},
        {QStringLiteral("http"), QStringLiteral("http"), true, {}},       // no "/"
        {QStringLiteral("a/b"), QStringLiteral("a/b"), true, {}},         // no "http"
        {QStringLiteral("HTTP://X/y"), QStringLiteral("HTTP://X/y"), true, {}}, // the test is case-sensitive
        {QStringLiteral("see http://example.invalid/feed now"), std::nullopt, false,
         QStringLiteral("not a web address: see http://example.invalid/feed now")},
        {QStringLiteral("file:///tmp/http/feed.xml"), std::nullopt, false,
         QStringLiteral("not a web address: file:///tmp/http/feed.xml")},
        {refusedFeed, std::nullopt, false, QStringLiteral("the feed %1 could not be read: ").arg(refusedFeed)}, // read, and it fails
    };
    QStringList terms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        vc.searchTap();
        replaceText(vc, c.text);
        EXPECT_EQ(Views::alpha(vc.tableViewSearch), c.unfolded ? 1 : 0);
        if (c.term) {
            terms.append(*c.term);
        }
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] {
                const QStringList lines = console.lines();
                return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(c.line); });
            }, 10000));
        }
        vc.dismissOverlay();
    }

    // Typing a word and deleting it letter by letter searches on every edit, the last time for
    // the empty term, and folds the list at the end.
    vc.searchTap();
    QTest::keyClicks(vc.searchTextField->editor(), QStringLiteral("news"));
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(vc.searchTextField->editor(), Qt::Key_Backspace);
    }
    terms += texts({"n", "ne", "new", "news", "new", "ne", "n", ""});
    EXPECT_DOUBLE_EQ(Views::alpha(vc.tableViewSearch), 0);
    ASSERT_TRUE(directory.waitForAnswers(int(terms.size())));
    EXPECT_EQ(sorted(directory.sent(QStringLiteral("term"))), sorted(terms));
    EXPECT_EQ(titles(vc.podcasts), texts({"results for "}));
    EXPECT_FALSE(vc.presentedViewController());
}

TEST(SearchOverlayTest, LocalSearchFindsSubscriptionsWhoseTitleHoldsTheExactText)
{
    Screen screen;
    ViewController& vc = *screen.controller;
    const PodcastPtr untitled = std::make_shared<Podcast>(std::nullopt, QStringLiteral("news"), std::nullopt, 1,
                                                          std::nullopt, std::nullopt, std::nullopt);
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("News Hour")), untitled,
                                        podcast(QStringLiteral("The news daily")), podcast(QStringLiteral("newsroom"))};
    vc.isSearchLocal = true;
    vc.searchTap();

    const QPair<QString, QStringList> cases[] = {
        {QStringLiteral("news"), texts({"The news daily", "newsroom"})},
        {QStringLiteral("News"), texts({"News Hour"})},
        {QStringLiteral("ws d"), texts({"The news daily"})},
        {QString(), {}},
    };
    for (const auto& [text, found] : cases) {
        SCOPED_TRACE(text.toStdString());
        replaceText(vc, text);
        EXPECT_EQ(titles(vc.podcasts), found);
        EXPECT_EQ(vc.tableViewSearch->numberOfRows(0), found.size());
    }
}

TEST(SearchOverlayTest, TheToggleSwitchesModesRerunsTheSearchAndIsRemembered)
{
    Screen screen;
    ViewController& vc = *screen.controller;
    LocalDirectory directory(echoTerm);
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("isSearchLocal")), false); // written at load
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("Saved news"))};
    GlobalStruct::baseTint = *Color::system(QStringLiteral("systemTeal"));
    vc.searchTap();
    EXPECT_EQ(vc.searchToggle->image().fixedColor(), Colors::tertiarySystemBackground());
    replaceText(vc, QStringLiteral("news"));
    ASSERT_TRUE(directory.waitForAnswers(1));
    const QList<double> unfolded = frameOf(vc.searcherView);

    Haptics::Recorder haptics;
    vc.searchToggle->sendActions();
    EXPECT_TRUE(vc.isSearchLocal);
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("isSearchLocal")), true);
    EXPECT_EQ(vc.searchToggle->image().symbolName(), QStringLiteral("bookmark.fill"));
    EXPECT_EQ(vc.searchToggle->image().fixedColor(), GlobalStruct::baseTint);
    EXPECT_EQ(titles(vc.podcasts), texts({"Saved news"}));
    EXPECT_EQ(frameOf(vc.searcherView), unfolded);

    vc.searchToggle->sendActions();
    EXPECT_FALSE(vc.isSearchLocal);
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("isSearchLocal")), false);
    EXPECT_EQ(vc.searchToggle->image().fixedColor(), Colors::tertiarySystemBackground());
    ASSERT_TRUE(directory.waitForAnswers(2));
    EXPECT_EQ(directory.sent(QStringLiteral("term")), texts({"news", "news"}));
    EXPECT_EQ(titles(vc.podcasts), texts({"results for news"}));
    EXPECT_EQ(frameOf(vc.searcherView), unfolded);
    EXPECT_EQ(haptics.events(), texts({"selection", "selection"}));

    // The next start reads the mode back.
    vc.searchToggle->sendActions();
    Screen next;
    EXPECT_TRUE(next->isSearchLocal);
}

TEST(SearchOverlayTest, OnlyTheAnswerToTheNewestSearchFillsTheList)
{
    // "pod" and "slow" are answered late.
    Screen screen;
    ViewController& vc = *screen.controller;
    LocalDirectory directory([](const HttpTestServer::Request& request) {
        const QString term = request.query.queryItemValue(QStringLiteral("term"));
        const bool late = term == QStringLiteral("pod") || term == QStringLiteral("slow");
        return std::optional(directoryAnswer({QStringLiteral("results for ") + term}, late ? 500 : 0));
    });
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("pod people"))};
    vc.searchTap();

    // A slow answer for an earlier edit does not overwrite the answer for the later one.
    replaceText(vc, QStringLiteral("pod"));
    replaceText(vc, QStringLiteral("podcast"));
    ASSERT_TRUE(directory.waitForAnswers(2));
    EXPECT_EQ(titles(vc.podcasts), texts({"results for podcast"}));

    // Nor does it overwrite the subscriptions found after switching to local search.
    replaceText(vc, QStringLiteral("pod"));
    vc.searchToggled();
    ASSERT_TRUE(directory.waitForAnswers(3));
    EXPECT_EQ(titles(vc.podcasts), texts({"pod people"}));
    vc.searchToggled();
    ASSERT_TRUE(directory.waitForAnswers(4));

    // An answer still on its way when the overlay closes does not fill the closed list.
    replaceText(vc, QStringLiteral("slow"));
    vc.dismissOverlay();
    ASSERT_TRUE(directory.waitForAnswers(5));
    EXPECT_TRUE(vc.podcasts.isEmpty());
    EXPECT_EQ(vc.tableViewSearch->numberOfRows(0), 0);
}

TEST(SearchOverlayTest, APastedFeedAddressOpensThePageOfTheNewestRead)
{
    HttpTestServer feeds;
    feeds.route(QStringLiteral("/night.xml"),
                HttpTestServer::fixture(QStringLiteral("feed-channel-subscription-fields.xml"), "application/rss+xml"));
    HttpTestServer::Response quiet =
        HttpTestServer::fixture(QStringLiteral("feed-channel-itunes-image-no-items.xml"), "application/rss+xml");
    quiet.delayMs = 300;
    feeds.route(QStringLiteral("/quiet.xml"), quiet);
    Screen screen;
    ViewController& vc = *screen.controller;
    vc.searchTap();

    // Every field of the page's podcast comes from the channel; the feed is the pasted address.
    const QString night = feeds.url(QStringLiteral("/night.xml")).toString();
    replaceText(vc, night);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presentedPage(vc) != nullptr; }, 10000));
    EpisodesViewController* page = presentedPage(vc);
    EXPECT_TRUE(page->isFromMain);
    const PodcastPtr opened = page->podcast();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->trackName, QStringLiteral("Night Signals"));
    EXPECT_EQ(opened->artistName, QStringLiteral("Ada Radio"));
    EXPECT_EQ(opened->artworkUrl600, QStringLiteral("https://example.org/night.png"));
    EXPECT_EQ(opened->trackCount, 2);
    EXPECT_EQ(opened->feedUrl, night);
    EXPECT_EQ(opened->primaryGenreName, QStringLiteral("Science"));
    EXPECT_EQ(opened->contentAdvisoryRating, QStringLiteral("yes"));
    EXPECT_EQ(GlobalStruct::currentFeedUrl, night);
    EXPECT_EQ(GlobalStruct::currentPodcast, QList<PodcastPtr>{opened});
    // The overlay stays open behind the page, unfolded by nothing.
    EXPECT_DOUBLE_EQ(vc.searcherView->alpha(), 1);
    EXPECT_EQ(vc.searchTextField->text(), night);
    EXPECT_DOUBLE_EQ(Views::alpha(vc.tableViewSearch), 0);
    vc.dismiss(false);

    // Two reads in flight open one page, the newest edit's, though its answer comes last.
    replaceText(vc, night);
    replaceText(vc, feeds.url(QStringLiteral("/quiet.xml")).toString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return presentedPage(vc) != nullptr; }, 10000));
    const PodcastPtr newest = presentedPage(vc)->podcast();
    EXPECT_EQ(newest->trackName, QStringLiteral("Quiet Hours"));
    EXPECT_EQ(newest->artworkUrl600, QStringLiteral("https://example.org/quiet.jpg"));
    EXPECT_EQ(newest->trackCount, std::nullopt);
    EXPECT_EQ(newest->primaryGenreName, std::nullopt);
    // The three reads of the pasted addresses, and the feed read of each page opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return feeds.requests().size() == 5; }, 10000));
    QStringList paths;
    for (const HttpTestServer::Request& request : feeds.requests()) {
        paths.append(request.path);
    }
    EXPECT_EQ(sorted(paths), texts({"/night.xml", "/night.xml", "/night.xml", "/quiet.xml", "/quiet.xml"}));
}

TEST(SearchOverlayTest, OnlyARssFeedReadFromAPastedAddressOpensAPage)
{
    Screen screen;
    ViewController& vc = *screen.controller;
    ConsoleCapture console;
    const QUrl address(QStringLiteral("http://127.0.0.1:9/feed"));
    const QPointer<ViewController> guard(&vc);
    FeedParseResult failed;
    failed.error = QStringLiteral("the feed http://127.0.0.1:9/feed could not be read: refused");
    FeedParseResult atom = FeedParser::parse(QByteArrayLiteral(
        "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Atom Title</title></feed>"));
    ASSERT_EQ(atom.format, FeedFormat::atom);
    FeedParseResult json = FeedParser::parse(QByteArrayLiteral(
        R"({"version": "https://jsonfeed.org/version/1.1", "title": "Json Title", "items": []})"));
    ASSERT_EQ(json.format, FeedFormat::json);
    FeedParseResult rss = FeedParser::parse(QByteArrayLiteral("<rss><channel><title>Rss Title</title></channel></rss>"));

    // A screen that has started no read takes read 0 as its newest. The answers open their
    // pages in order, so a wrongly opened one would be the page shown.
    for (const FeedParseResult& result : {failed, atom, json, rss}) {
        ViewController::handlePastedFeed(result, address, guard, 0);
    }
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("the feed http://127.0.0.1:9/feed could not be read: refused")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return presentedPage(vc) != nullptr; }, 5000));
    EXPECT_EQ(presentedPage(vc)->podcast()->trackName, QStringLiteral("Rss Title"));
    EXPECT_EQ(presentedPage(vc)->podcast()->feedUrl, QStringLiteral("http://127.0.0.1:9/feed"));
}
