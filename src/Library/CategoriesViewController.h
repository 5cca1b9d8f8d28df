#pragma once
// The directory podcasts of one genre (its top chart for the stored country) or of one artist
// (a directory search for the name). The opener sets GlobalStruct::categoryTitle and
// GlobalStruct::categoryId (the genre id, or the artist's name again) and the two flags before
// the screen loads; the screen reads them once, on load. Choosing a row pushes the podcast page;
// a row's menu subscribes.
#include "Model/Podcast.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewControllerBase.h"

class Button;

class CategoriesViewController : public ViewControllerBase, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit CategoriesViewController(QObject* parent = nullptr);

    Button* btn1 = nullptr; // the close button, made on load
    TableView* tableView = nullptr;
    bool isArtist = false;      // true: a directory search for the name; false: a genre chart
    bool isCrossHidden = false; // true: no close button (the screen was pushed)
    QList<PodcastPtr> discoverTopicPodcasts;

    void closeTap();
    Menu subscribeMenu(const IndexPath& indexPath);

    int numberOfRows(TableView& table, int section) override;
    TableViewCell* cellForRow(TableView& table, const IndexPath& indexPath) override;
    void didSelectRow(TableView& table, const IndexPath& indexPath) override;
    std::optional<Menu> contextMenuForRow(TableView& table, const IndexPath& indexPath, const QPointF& point) override;

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void requestPodcasts();
};
