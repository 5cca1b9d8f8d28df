/*
 * Builds the modal table of seven shortcut actions and keeps each row's recorded phrase in step
 * with GlobalStruct::siriPhrases and the stored setting. viewDidLoad sets up the bar, the close
 * button and the table, then loadPhrases takes the stored list and pads it to one entry per row
 * before the first reload. cellForRow reads the phrase for its row, and addSiri records the tapped
 * row in latestTapped before presenting the phrase dialog. The dialog's finish callback writes the
 * phrase back at that row, saves the list and reloads. Both dialog callbacks end in closeEditor,
 * which dismisses only while that dialog is the presented one.
 */
#include "Settings/ShortcutsViewController.h"

#include "App/SceneDelegate.h"
#include "Episodes/ModalShell.h"
#include "Model/GlobalStruct.h"
#include "Services/SettingsKeys.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/SubtitleCell.h"

namespace {

// One reuse identifier, registered in viewDidLoad and used by every dequeue in cellForRow.
const QString cellIdentifier = QStringLiteral("settingsCell");

QString quoted(const QString& text)
{
    // Wraps the phrase in straight double quotation marks for the subtitle line.
    return u'"' + text + u'"';
}

} // namespace

// Row i is paired with entry i of SceneDelegate::activityNotifications by activityType, so
// reordering these titles changes which activity a row records.
ShortcutsViewController::ShortcutsViewController(QObject* parent)
    : ViewControllerBase(parent)
    , firstSection{Localization::tr("View Popular Podcasts"), Localization::tr("View Library"),
                   Localization::tr("View Topics"),           Localization::tr("Play Episode"),
                   Localization::tr("Pause Episode"),         Localization::tr("Skip Forwards"),
                   Localization::tr("Skip Backwards")}
{
}

QString ShortcutsViewController::activityType(int row)
{
    // QList::value gives a default pair for a row outside the list, so such a row gets an empty
    // type rather than an out-of-range read.
    return SceneDelegate::activityNotifications().value(row).first;
}

void ShortcutsViewController::viewDidLoad()
{
    view()->setBackgroundColor(Colors::background());
    styleModalNavigationBar(this);
    setTitle(Localization::tr("Siri Shortcuts"));

    btn1 = addDismissButton(this, [this] { dismissTap(); });

    // The controller serves as both data source and delegate; the table exists only from here on,
    // so layout and reloads depend on viewDidLoad having run.
    tableView = addInsetGroupedTable(this, this, this);
    tableView->registerClass<SubtitleCell>(cellIdentifier);

    // Loaded before the first reload so cellForRow finds an entry for each of the seven rows.
    loadPhrases();
    tableView->reloadData();
}

void ShortcutsViewController::loadPhrases()
{
    // A missing setting leaves the in-memory list as it was; the padding below still runs.
    if (std::optional<QStringList> stored = SettingsKeys::read(SettingsKeys::siriPhrases)) {
        GlobalStruct::siriPhrases = *stored;
    }
    // One phrase per row, so every row has its entry; a longer list keeps its extra entries.
    while (GlobalStruct::siriPhrases.size() < firstSection.size()) {
        // An empty string marks a row without a phrase, which cellForRow shows with the plus
        // symbol.
        GlobalStruct::siriPhrases.append(QString());
    }
}

void ShortcutsViewController::viewDidLayoutSubviews()
{
    fitTableBetweenSafeAreaSides(this, tableView);
}

int ShortcutsViewController::numberOfRows(TableView&, int)
{
    // Counted from the titles, not from the phrase list, which may be longer.
    return int(firstSection.size());
}

TableViewCell* ShortcutsViewController::cellForRow(TableView& table, const IndexPath& indexPath)
{
    // The cast relies on registerClass<SubtitleCell> for this identifier in viewDidLoad.
    auto* cell = static_cast<SubtitleCell*>(table.dequeueReusableCell(cellIdentifier, indexPath));
    cell->textLabel()->setText(firstSection.at(indexPath.row));
    cell->setBackgroundColor(Colors::grayInDark2());
    // value() yields an empty string past the end, which reads as no phrase.
    const QString phrase = GlobalStruct::siriPhrases.value(indexPath.row);

    // A reused row keeps its button; the tag tells it which row it stands for now.
    auto* button = qobject_cast<Button*>(cell->accessoryView());
    // Only a fresh cell gets a button and action; the action captures the button and addSiri reads
    // its tag at tap time, so it follows the cell through reuse.
    if (!button) {
        button = new Button;
        button->setTitleColor(Colors::label());
        button->setBackgroundColor(Colors::clear());
        button->addAction([this, button] { addSiri(button); });
    }
    // Re-set on every pass, since a reused button may still show the symbol of its previous row.
    const QString symbol = phrase.isEmpty() ? QStringLiteral("plus") : QStringLiteral("ellipsis");
    const double pointSize = Fonts::pointSize(Fonts::preferred(TextStyle::Body));
    button->setImage(Image::systemSymbol(symbol, {pointSize, SymbolWeight::Regular}).tinted(Colors::label()));
    // Resized after the image changes so the accessory view takes the new symbol's size.
    button->resize(button->sizeHint());
    button->setTag(indexPath.row);
    cell->setAccessoryView(button);

    cell->detailTextLabel()->setText(phrase.isEmpty() ? QString() : quoted(phrase));
    cell->detailTextLabel()->setVisible(!phrase.isEmpty());
    return cell;
}

void ShortcutsViewController::didSelectRow(TableView& table, const IndexPath& indexPath)
{
    // Tapping a row itself does nothing; only the accessory button acts, so the selection is
    // cleared at once.
    table.deselectRow(indexPath, true);
}

void ShortcutsViewController::addSiri(Button* sender)
{
    // Kept because the dialog's callbacks carry no row; the finish callback writes at this index.
    latestTapped = sender->tag();
    auto* editor = new AddVoiceShortcutViewController(activityType(latestTapped), firstSection.value(latestTapped));
    // Set before presenting so the finish and cancel callbacks come back to this controller.
    editor->delegate = this;
    present(editor, true);
}

void ShortcutsViewController::addVoiceShortcutDidFinish(AddVoiceShortcutViewController* editor,
                                                        const std::optional<VoiceShortcut>& shortcut)
{
    // The phrase is kept whether or not its row is on screen; the reload shows it.
    if (latestTapped >= 0 && latestTapped < GlobalStruct::siriPhrases.size()) {
        // A finish without a shortcut clears the row's phrase to empty; the whole list is then
        // written back to settings.
        GlobalStruct::siriPhrases[latestTapped] = shortcut ? shortcut->invocationPhrase : QString();
        SettingsKeys::write(SettingsKeys::siriPhrases, GlobalStruct::siriPhrases);
        tableView->reloadData();
    }
    closeEditor(editor);
}

void ShortcutsViewController::addVoiceShortcutDidCancel(AddVoiceShortcutViewController* editor)
{
    // Cancelling leaves the stored phrase as it was.
    closeEditor(editor);
}

void ShortcutsViewController::closeEditor(AddVoiceShortcutViewController* editor)
{
    // Only the dialog on screen: a second answer from a dialog already closing would
    // otherwise close this screen.
    if (editor && presentedViewController() == editor) {
        dismiss(true);
    }
}

void ShortcutsViewController::dismissTap()
{
    Haptics::impact();
    dismiss(true);
}

QList<KeyCommand> ShortcutsViewController::keyCommands() const
{
    // Shares dismissTap with the close button; the const_cast is needed because keyCommands is
    // const while dismissing changes the controller.
    return {dismissKeyCommand([this] { const_cast<ShortcutsViewController*>(this)->dismissTap(); })};
}
