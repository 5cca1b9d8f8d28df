#pragma once
// The voice-shortcut editor's stand-in. The desktop has no voice assistant, so the editor is
// a phrase dialog: the user types the phrase that stands for one of the program's user
// activities (which the desktop reaches as "velloraph --activity TYPE"). Like the editor it
// replaces, it never closes itself: it tells its delegate that it finished with a shortcut
// or was cancelled, and the delegate dismisses it.
#include "platform/ui/ViewControllerBase.h"

#include <QString>
#include <optional>

class Button;
class Label;
class TextField;
class AddVoiceShortcutViewController;

struct VoiceShortcut {
    QString invocationPhrase;
    QString activityType;
};

class AddVoiceShortcutDelegate {
public:
    virtual ~AddVoiceShortcutDelegate() = default;
    virtual void addVoiceShortcutDidFinish(AddVoiceShortcutViewController* editor,
                                           const std::optional<VoiceShortcut>& shortcut) = 0;
    virtual void addVoiceShortcutDidCancel(AddVoiceShortcutViewController* editor) = 0;
};

class AddVoiceShortcutViewController : public ViewControllerBase {
    Q_OBJECT
public:
    // The activity the phrase stands for, and its title as the user knows it.
    AddVoiceShortcutViewController(QString activityType, QString actionTitle, QObject* parent = nullptr);

    AddVoiceShortcutDelegate* delegate = nullptr;

    QString activityType() const { return m_activityType; }
    // Made when the view loads.
    TextField* phraseField() const { return m_phrase; }
    Button* doneButton() const { return m_done; }

    // "Done" (only with a phrase that is not blank) and "Cancel", as the buttons do.
    void done();
    void cancel();

    QList<KeyCommand> keyCommands() const override;

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    QString m_activityType;
    QString m_actionTitle;
    Label* m_heading = nullptr;
    Label* m_hint = nullptr;
    TextField* m_phrase = nullptr;
    Button* m_done = nullptr;
    Button* m_cancel = nullptr;
};
