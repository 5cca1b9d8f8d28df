/*
 * Builds the modal Gestures table of four rows. Rows 0 to 2 each show a title, a wrapping
 * description and one of three switches made once at load, and row 3 (pullDownRow) shows the
 * current pull-down choice as its value. Toggling a switch goes through its own switchToggled
 * method to storeGestureSwitch, which sets the matching GlobalStruct flag and writes its setting.
 * Selecting row 3 opens an action sheet whose two choices go through choosePullDown, which stores
 * 0 (Dismiss) or 1 (Search) and updates the visible cell. The view must load before any row is
 * drawn, since the switches and the table are made there.
 */
#include "Settings/GesturesViewController.h"

#include "Episodes/ModalShell.h"
#include "Model/GlobalStruct.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/SubtitleCell.h"
#include "platform/ui/ValueCell.h"

namespace {

// Rows 0 to 2 dequeue SubtitleCell under this identifier and row 3 dequeues ValueCell under the
// next; both must match the registrations in viewDidLoad.
const QString switchCellIdentifier = QStringLiteral("settingsCell");
const QString pullDownCellIdentifier = QStringLiteral("settingsCell2");

} // namespace

// firstSection holds four titles but firstSectionSub only three descriptions; row 3 has no
// description, so makeCell never reads firstSectionSub for it.
GesturesViewController::GesturesViewController(QObject* parent)
    : ViewControllerBase(parent)
    , firstSection{Localization::tr("Scratch Turntable"), Localization::tr("Swipe Up"), Localization::tr("Long Press"),
                   Localization::tr("Pull Down")}
    , firstSectionSub{
          Localization::tr("Swipe back and forth on the turntable to skip forwards and backwards in the playing episode"),
          Localization::tr("Swipe up anywhere on the player (apart from on the turntable) to view podcast lists"),
          Localization::tr("Long press the turntable to bring up chapter markers for the currently playing episode")}
{
}

void GesturesViewController::viewDidLoad()
{
    view()->setBackgroundColor(Colors::background());
    styleModalNavigationBar(this);
    setTitle(Localization::tr("Gestures"));

    btn1 = addDismissButton(this, [this] { dismissTap(); });

    // There is one switch per switch row, each bound to its own handler, so a row always gets the
    // same switch back whatever cell it dequeues.
    toggle1 = makeSwitch(&GesturesViewController::switchToggled1);
    toggle2 = makeSwitch(&GesturesViewController::switchToggled2);
    toggle3 = makeSwitch(&GesturesViewController::switchToggled3);

    tableView = addInsetGroupedTable(this, this, this);
    tableView->registerClass<SubtitleCell>(switchCellIdentifier);
    tableView->registerClass<ValueCell>(pullDownCellIdentifier);
    tableView->reloadData();
}

// The member-function pointer is captured by value, so the signal calls, say, switchToggled2 with
// the switch that sent it.
Switch* GesturesViewController::makeSwitch(void (GesturesViewController::*action)(Switch*))
{
    // Kept by the view until a row shows it.
    auto* toggle = new Switch(view());
    // It stays hidden until cellForRow sets it as a cell's accessory view.
    toggle->hide();
    connect(toggle, &Switch::valueChanged, this, [this, toggle, action] { (this->*action)(toggle); });
    return toggle;
}

void GesturesViewController::viewDidLayoutSubviews()
{
    fitTableBetweenSafeAreaSides(this, tableView);
}

int GesturesViewController::numberOfRows(TableView&, int)
{
    // There are always four rows, whatever section is asked about.
    return int(firstSection.size());
}

TableViewCell* GesturesViewController::cellForRow(TableView& table, const IndexPath& indexPath)
{
    TableViewCell* cell = makeCell(table, indexPath);
    cell->setBackgroundColor(Colors::grayInDark2());
    return cell;
}

TableViewCell* GesturesViewController::makeCell(TableView& table, const IndexPath& indexPath)
{
    // Row 3 shows the pull-down choice as its value: any nonzero pullDownGesture reads Search, and
    // 0 reads Dismiss.
    if (indexPath.row == pullDownRow) {
        auto* cell = static_cast<ValueCell*>(table.dequeueReusableCell(pullDownCellIdentifier, indexPath));
        cell->textLabel()->setText(firstSection.at(pullDownRow));
        cell->detailTextLabel()->setText(GlobalStruct::pullDownGesture != 0 ? Localization::tr("Search")
                                                                             : Localization::tr("Dismiss"));
        return cell;
    }
    auto* cell = static_cast<SubtitleCell*>(table.dequeueReusableCell(switchCellIdentifier, indexPath));
    cell->textLabel()->setText(firstSection.at(indexPath.row));
    cell->detailTextLabel()->setText(firstSectionSub.at(indexPath.row));
    // Zero lines lets a long description wrap instead of being cut.
    cell->detailTextLabel()->setNumberOfLines(0);
    // Both arrays are indexed by row, so rows 0, 1 and 2 map to the turntable, swipe-up and
    // long-press flags and to toggle1, toggle2 and toggle3; the row must be below 3 when it
    // reaches this point.
    const bool flags[] = {GlobalStruct::scratchTurntableEnabled, GlobalStruct::swipeUpEnabled,
                          GlobalStruct::longPressEnabled};
    Switch* toggle = QList<Switch*>{toggle1, toggle2, toggle3}.at(indexPath.row);
    // Tint and state are set again on every draw, so a switch follows baseTint and any flag
    // changed elsewhere.
    toggle->setOnTintColor(GlobalStruct::baseTint);
    toggle->setOn(flags[indexPath.row]);
    cell->setAccessoryView(toggle);
    return cell;
}

void GesturesViewController::switchToggled1(Switch* sender)
{
    storeGestureSwitch(sender, GlobalStruct::scratchTurntableEnabled, SettingsKeys::gesture1);
}

void GesturesViewController::switchToggled2(Switch* sender)
{
    storeGestureSwitch(sender, GlobalStruct::swipeUpEnabled, SettingsKeys::gesture2);
}

void GesturesViewController::switchToggled3(Switch* sender)
{
    storeGestureSwitch(sender, GlobalStruct::longPressEnabled, SettingsKeys::gesture3);
}

void GesturesViewController::storeGestureSwitch(Switch* sender, bool& flag, const SettingsKeys::Key<bool>& key)
{
    // flag refers to the GlobalStruct member itself, so the main screen sees the change at once;
    // the setting is then written with the same value.
    flag = sender->isOn();
    SettingsKeys::write(key, flag);
}

void GesturesViewController::didSelectRow(TableView&, const IndexPath& indexPath)
{
    showPullDownChoices(indexPath);
}

void GesturesViewController::showPullDownChoices(const IndexPath& indexPath)
{
    // Deselection comes first, so every tapped row is released, including rows 0 to 2, which
    // return right after.
    tableView->deselectRow(indexPath, true);
    if (indexPath.row != pullDownRow) {
        return;
    }
    auto* sheet = new AlertController(std::nullopt, std::nullopt, AlertController::Style::ActionSheet);
    sheet->addAction(AlertAction(u' ' + Localization::tr("Dismiss"), AlertAction::Style::Default,
                                 [this, indexPath] { choosePullDown(0, Localization::tr("Dismiss"), indexPath); },
                                 Image::systemSymbol(QStringLiteral("arrow.down.to.line.alt")), Qt::AlignLeft));
    sheet->addAction(AlertAction(Localization::tr("Search"), AlertAction::Style::Default,
                                 [this, indexPath] { choosePullDown(1, Localization::tr("Search"), indexPath); },
                                 Image::systemSymbol(QStringLiteral("magnifyingglass")), Qt::AlignLeft));
    // This cancel action has no handler and changes nothing.
    sheet->addAction(AlertAction(Localization::tr("Dismiss"), AlertAction::Style::Cancel, {}));
    // The sheet is anchored to the row's cell only while that cell is visible.
    if (TableViewCell* cell = tableView->cellForRow(indexPath)) {
        sheet->setSourceView(cell, cell->bounds());
    }
    present(sheet, true);
}

void GesturesViewController::choosePullDown(int value, const QString& title, const IndexPath& indexPath)
{
    // value is 0 for Dismiss and 1 for Search, matching the test in makeCell.
    GlobalStruct::pullDownGesture = value;
    SettingsKeys::write(SettingsKeys::pullDownGesture, value);
    // Only a visible ValueCell is updated; a row that is off screen picks up the new value from
    // GlobalStruct when it is next drawn.
    if (auto* cell = qobject_cast<ValueCell*>(tableView->cellForRow(indexPath))) {
        cell->detailTextLabel()->setText(title);
    }
}

void GesturesViewController::dismissTap()
{
    Haptics::impact();
    dismiss(true);
}

QList<KeyCommand> GesturesViewController::keyCommands() const
{
    // keyCommands is const, so the cast lets the Escape command call the non-const dismissTap.
    return {dismissKeyCommand([this] { const_cast<GesturesViewController*>(this)->dismissTap(); })};
}
