#pragma once
// The podcast page: a header row (DiscCell) with the podcast's record half out of its sleeve,
// then one row per episode of its feed (EpisodeTableViewCell). It shows the podcast that its
// opener put first in GlobalStruct::currentPodcast and reads GlobalStruct::currentFeedUrl;
// both are taken when the page loads, so a page opened later from this one cannot change
// what this one shows. Opened from the main screen it is the root of a modal navigation
// controller with a close button; pushed onto another screen's navigation controller it has
// the back button instead.
//
// Its features are spread over three files: the page itself (loading, order, rows, the
// record, choosing an episode, closing), the "more" sheet with the header's buttons
// (PodcastMenu.cpp) and the rows' context menu (EpisodeRowActions.cpp).
#include "Model/Episode.h"
#include "Model/Podcast.h"
#include "platform/net/FeedParser.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewControllerBase.h"

#include <memory>
#include <optional>

class ActivityIndicator;
class Button;
class DiscCell;
class DiscStackView;
class ImageView;

class EpisodesViewController : public ViewControllerBase, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit EpisodesViewController(QObject* parent = nullptr);
    ~EpisodesViewController() override;

    TableView* tableView = nullptr;  // made when the view loads
    QList<RSSFeed> episodes;         // [0], once loaded: the podcast's feed
    QList<EpisodePtr> episodes1;     // the rows of section 1, in the order shown
    Button* btn1 = nullptr;          // the close button, made when the view loads
    Button* btn2 = nullptr;          // the "more" button, made when the view loads
    bool isFromMain = false;         // set by the main screen's openers before the page loads
    bool doneOnce = false;           // the record has been built into the header row
    // The record: the sleeve, and the record itself (one view painting its shadow disc, the
    // vinyl and the label) with the view over it that carries the sheen.
    ImageView* const playerSleeve;
    DiscStackView* const playingArtworkShadow;
    ImageView* const playingArtwork;
    ImageView* const playingArtworkImage;
    ImageView* const playingArtworkHighlight;
    ActivityIndicator* activityView = nullptr; // made when the view loads
    bool onlyOnce = true;            // no episode of this page has been handed to the player yet

    PodcastPtr podcast() const { return m_podcast; }

    // Sorts by publication date, newest first or oldest first; episodes of the same date keep
    // their feed order.
    static void sortEpisodesByDate(QList<EpisodePtr>& episodes, bool newestFirst);

    // The page.
    void applyFeed(const QList<RSSFeed>& feeds);
    void finishLoading();
    void spinDisc();
    void slideDisc(double sleeve, double disc);
    void closeTap();
    void dismissTap();
    QList<KeyCommand> keyCommands() const override;

    // The "more" sheet and the header's and rows' buttons.
    void moreTap();
    void toggleSubscriptionFromMenu(const QList<PodcastPtr>& matches);
    void moreBy();
    void markAllPlayed();
    void markAllUnplayed();
    void flipOrder();
    void sharePodcast();
    void toggleSubscribe();
    void genreTap(Button* button);
    void detailTap(Button* button);

    // The rows' context menu.
    std::optional<Menu> episodeMenu(const IndexPath& indexPath);
    void playEpisode(const IndexPath& indexPath);
    void toggleDownload(const IndexPath& indexPath);
    void playNext(const IndexPath& indexPath);
    void playLater(const IndexPath& indexPath);
    void togglePlayed(const IndexPath& indexPath);
    void shareEpisode(const IndexPath& indexPath);
    void refreshEpisodeCell(const IndexPath& indexPath);

    int numberOfSections(TableView& table) override;
    int numberOfRows(TableView& table, int section) override;
    TableViewCell* cellForRow(TableView& table, const IndexPath& indexPath) override;
    void didSelectRow(TableView& table, const IndexPath& indexPath) override;
    std::optional<Menu> contextMenuForRow(TableView& table, const IndexPath& indexPath, const QPointF& point) override;

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

private:
    void setUpBarButtons();
    void requestFeed();
    void showEpisodes(const QList<EpisodePtr>& feedOrder, QList<EpisodePtr> sorted, bool newestFirst);
    void buildRecord(DiscCell* cell);
    void placeRecord();
    void loadArtwork();
    void slideOffAndClose();
    void queueAndDownload(const IndexPath& indexPath, bool next);
    void rememberPodcastTitle();
    EpisodePtr episodeAt(const IndexPath& indexPath) const;
    DiscCell* visibleHeader() const;
    void refreshVisibleRows();
    void pushScreen(ViewControllerBase* screen);

    PodcastPtr m_podcast;
    QString m_feedUrl;
    QList<EpisodePtr> m_feedOrder;      // the episodes in feed order, for another sort
    std::unique_ptr<QWidget> m_unplaced; // holds the record's views until they go into the header
};
