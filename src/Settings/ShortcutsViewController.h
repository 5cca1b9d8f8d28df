#pragma once
// The modal "Siri Shortcuts" screen: the seven actions the desktop can start as user
// activities, each with the phrase recorded for it in quotation marks, if any. A row's button
// opens the phrase dialog for that row; a finished dialog stores its phrase at the row in
// GlobalStruct::siriPhrases and the "siriPhrases" setting.
#include "platform/system/VoiceShortcuts.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewControllerBase.h"

#include <QStringList>

class ShortcutsViewController : public ViewControllerBase,
                                public TableViewDataSource,
                                public TableViewDelegate,
                                public AddVoiceShortcutDelegate {
    Q_OBJECT
public:
    explicit ShortcutsViewController(QObject* parent = nullptr);

    TableView* tableView = nullptr; // made when the view loads
    const QStringList firstSection; // the row titles, in the order of the user activities
    int latestTapped = 0;           // the row whose phrase the dialog records
    Button* btn1 = nullptr;         // the close button, made when the view loads

    // The user-activity type of each row.
    static QString activityType(int row);

    void dismissTap();
    // Opens the phrase dialog for the row in the button's tag.
    void addSiri(Button* sender);
    QList<KeyCommand> keyCommands() const override;

    int numberOfRows(TableView& table, int section) override;
    TableViewCell* cellForRow(TableView& table, const IndexPath& indexPath) override;
    void didSelectRow(TableView& table, const IndexPath& indexPath) override;

    void addVoiceShortcutDidFinish(AddVoiceShortcutViewController* editor,
                                   const std::optional<VoiceShortcut>& shortcut) override;
    void addVoiceShortcutDidCancel(AddVoiceShortcutViewController* editor) override;

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void loadPhrases();
    void closeEditor(AddVoiceShortcutViewController* editor);
};
