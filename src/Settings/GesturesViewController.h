#pragma once
// The modal "Gestures" screen: switches for scratching the turntable, swiping up and the long
// press, and the choice of what pulling down does ("Dismiss" or "Search"). Every change goes
// at once to its GlobalStruct member, which the main screen reads at each gesture, and to its
// setting, read at the next start.
#include "Services/SettingsKeys.h"
#include "platform/ui/Button.h"
#include "platform/ui/SmallViews.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewControllerBase.h"

#include <QStringList>

class GesturesViewController : public ViewControllerBase, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit GesturesViewController(QObject* parent = nullptr);

    TableView* tableView = nullptr;    // made when the view loads
    const QStringList firstSection;    // the titles of rows 0 to 3
    const QStringList firstSectionSub; // the descriptions of rows 0 to 2
    Button* btn1 = nullptr;            // the close button, made when the view loads
    // The switches of rows 0 ("Scratch Turntable"), 1 ("Swipe Up") and 2 ("Long Press"),
    // made when the view loads.
    Switch* toggle1 = nullptr;
    Switch* toggle2 = nullptr;
    Switch* toggle3 = nullptr;

    static constexpr int pullDownRow = 3;

    void switchToggled1(Switch* sender);
    void switchToggled2(Switch* sender);
    void switchToggled3(Switch* sender);
    void storeGestureSwitch(Switch* sender, bool& flag, const SettingsKeys::Key<bool>& key);
    // Row 3 offers the pull-down choices; every row is deselected.
    void showPullDownChoices(const IndexPath& indexPath);
    void choosePullDown(int value, const QString& title, const IndexPath& indexPath);

    void dismissTap();
    QList<KeyCommand> keyCommands() const override;

    int numberOfRows(TableView& table, int section) override;
    TableViewCell* cellForRow(TableView& table, const IndexPath& indexPath) override;
    void didSelectRow(TableView& table, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    Switch* makeSwitch(void (GesturesViewController::*action)(Switch*));
    TableViewCell* makeCell(TableView& table, const IndexPath& indexPath);
};
