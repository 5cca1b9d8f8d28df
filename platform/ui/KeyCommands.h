#pragma once
// Key commands. One dispatcher owns every key sequence of a window: on each key press it
// asks the responder (the screen in front) for its current commands, then looks at the
// window's own commands (the menu bar's), and runs the first command whose sequence
// matches. No Qt shortcut is bound, so no sequence is ever ambiguous; the menu bar only
// shows the sequences as text.
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;

struct KeyCommand {
    QKeySequence input;
    QString discoverabilityTitle;
    std::function<void()> action;
};

// The Escape command with the discoverability title "Dismiss" that modal screens offer.
inline KeyCommand dismissKeyCommand(std::function<void()> action)
{
    return KeyCommand{QKeySequence(Qt::Key_Escape), QStringLiteral("Dismiss"), std::move(action)};
}

class KeyCommandDispatcher : public QObject {
    Q_OBJECT
public:
    using Responder = std::function<QList<KeyCommand>()>;

    KeyCommandDispatcher(QWidget* window, Responder responder);
    ~KeyCommandDispatcher() override;

    void setResponder(Responder responder) { m_responder = std::move(responder); }
    // A command of the window itself (consulted after the responder's).
    void addCommand(const KeyCommand& command);

    // A menu entry that shows the sequence beside its title and runs the action when chosen;
    // the key press itself comes through the dispatcher. Opening the menu asks the responder
    // for its commands, as a key press does (a responder may re-arm its actions then).
    QAction* addMenuItem(QMenu* menu, const QString& title, const QKeySequence& input, std::function<void()> action);

    // Every command now in force, responder's first.
    QList<KeyCommand> commands() const;
    // Runs the first command for the sequence; false when none matches.
    bool dispatch(const QKeySequence& input);

    // The text a menu shows for a sequence (e.g. "Ctrl+Shift+K").
    static QString shortcutText(const QKeySequence& input);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void askResponder() const;

    QPointer<QWidget> m_window;
    Responder m_responder;
    QList<KeyCommand> m_windowCommands;
};
