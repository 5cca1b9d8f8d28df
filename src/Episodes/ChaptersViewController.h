#pragma once
// The modal "Chapters" screen: the chapter markers of the episode loaded in the player, each
// with its title and start time. Choosing one stores its start, posts "chapterSelected" (the
// main screen seeks there) and closes the screen. The chapters are read from the episode's
// downloaded copy when there is one, else from its stream address; while they load an
// indicator turns, and a read that fails leaves the screen loading. Without a loaded episode,
// or when it has no chapters, one row says so.
#include "platform/media/ChapterReader.h"
#include "platform/ui/Button.h"
#include "platform/ui/SmallViews.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewControllerBase.h"

#include <QPointer>
#include <functional>
#include <utility>

class ChaptersViewController : public ViewControllerBase, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit ChaptersViewController(QObject* parent = nullptr);

    using Chapter = std::pair<QString, double>; // title, start in seconds

    TableView* tableView = nullptr;          // made when the view loads
    Button* btn1 = nullptr;                  // the close button, made when the view loads
    QList<Chapter> chapters;                 // in order of start
    ActivityIndicator* activityView = nullptr; // turns while the chapters load
    bool isEmp = false;                      // known to have no chapter: the message row shows

    // How the chapters are read; tests put a reader of their own here before the view loads.
    // The reader calls the completion on the GUI thread unless the receiver is gone by then.
    using Reader = std::function<void(const QUrl& address, QObject* receiver, std::function<void(const ChapterList&)> completion)>;
    Reader readChapters = ChapterReader::read;

    void dismissTap();
    void showChapters(const ChapterList& list);
    static Chapter chapter(const AudioChapter& marker);
    // "hh:mm:ss" of whole seconds (more digits of hours when needed); not a number shows 0.
    static QString timeText(double seconds);

    QList<KeyCommand> keyCommands() const override;

    int numberOfRows(TableView& table, int section) override;
    TableViewCell* cellForRow(TableView& table, const IndexPath& indexPath) override;
    void didSelectRow(TableView& table, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void presentationClosed() override;

private:
    void loadChapters();

    // Receives the read's result; it goes with the screen's presentation, so a result that
    // comes later is dropped and the read is cut short.
    QPointer<QObject> m_read;
};
