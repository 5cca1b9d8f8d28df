#pragma once
// The "Details" screen of one episode: a list of one row (SingleEpisodeTableViewCell). The
// podcast page pushes it with the episode and the podcast's feed; the main screen presents it
// as the root of a new navigation controller with `isFromMain` set, which adds the close
// button. A tapped link opens in the browser. Each appearance may ask for a store review,
// once per version of the program.
#include "Model/Episode.h"
#include "platform/net/FeedParser.h"
#include "platform/ui/Button.h"
#include "platform/ui/StyledText.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewControllerBase.h"

#include <functional>

class SingleEpisodeViewController : public ViewControllerBase, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit SingleEpisodeViewController(QObject* parent = nullptr);

    TableView* tableView = nullptr; // made when the view loads
    QList<EpisodePtr> episodesEp;   // [0]: the episode shown; set before the view loads
    QList<RSSFeed> episodes;        // [0], when set: the podcast's feed (season, copyright)
    Button* btn1 = nullptr;         // the close button, made when the view loads
    bool isFromMain = false;        // opened by the main screen: the close button shows

    void closeTap();
    void dismissTap();
    // Opens what a tap on the show notes reports: the address of an "a" tag's "href", or an
    // address found in the text (with "http://" in front when it names no scheme).
    void openTappedLink(const MarkupElement& element);

    QList<KeyCommand> keyCommands() const override;

    int numberOfRows(TableView& table, int section) override;
    TableViewCell* cellForRow(TableView& table, const IndexPath& indexPath) override;
    void didSelectRow(TableView& table, const IndexPath& indexPath) override;

    // Where the review request waits its two seconds: by default the main queue. Tests put a
    // clock of their own here; an empty function restores the main queue.
    using Scheduler = std::function<void(int milliseconds, std::function<void()> block)>;
    static void setReviewScheduler(Scheduler scheduler);

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

private:
    void scheduleReviewRequest();
};
