/*
 * Runs key commands through one application-wide event filter: key presses aimed at widgets of the
 * dispatcher's window become a sequence matched against the responder's commands, then the
 * window's. Menu items only display their sequence, and their key presses reach the action through
 * the same filter.
 */
#include "platform/ui/KeyCommands.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

KeyCommandDispatcher::KeyCommandDispatcher(QWidget* window, Responder responder)
    : QObject(window)
    , m_window(window)
    , m_responder(std::move(responder))
{
    qApp->installEventFilter(this);
}

KeyCommandDispatcher::~KeyCommandDispatcher()
{
    // qApp may already be gone when the dispatcher is destroyed at shutdown.
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

void KeyCommandDispatcher::addCommand(const KeyCommand& command)
{
    m_windowCommands.append(command);
}

QAction* KeyCommandDispatcher::addMenuItem(QMenu* menu, const QString& title, const QKeySequence& input,
                                           std::function<void()> action)
{
    // Text after a tab is shown as the shortcut column without binding a shortcut.
    connect(menu, &QMenu::aboutToShow, this, &KeyCommandDispatcher::askResponder, Qt::UniqueConnection);
    auto* item = menu->addAction(input.isEmpty() ? title : title + QLatin1Char('\t') + shortcutText(input));
    connect(item, &QAction::triggered, this, [action] { action(); });
    if (!input.isEmpty()) {
        addCommand(KeyCommand{input, title, std::move(action)});
    }
    return item;
}

void KeyCommandDispatcher::askResponder() const
{
    if (m_responder) {
        m_responder();
    }
}

QList<KeyCommand> KeyCommandDispatcher::commands() const
{
    // The responder is asked afresh on each call; its commands come first, so they shadow window
    // commands with the same sequence.
    QList<KeyCommand> all = m_responder ? m_responder() : QList<KeyCommand>{};
    all.append(m_windowCommands);
    return all;
}

bool KeyCommandDispatcher::dispatch(const QKeySequence& input)
{
    for (const KeyCommand& command : commands()) {
        if (command.input == input && command.action) {
            command.action();
            return true;
        }
    }
    return false;
}

QString KeyCommandDispatcher::shortcutText(const QKeySequence& input)
{
    return input.toString(QKeySequence::NativeText);
}

bool KeyCommandDispatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_window) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_window) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Bare modifier presses are ignored, so pressing Shift before a letter dispatches nothing.
    if (key->key() == 0 || key->key() == Qt::Key_unknown || key->key() == Qt::Key_Shift ||
        key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta) {
        return false;
    }
    // The keypad flag is dropped so keypad keys match the same sequences as the main keys; the
    // event is consumed only when a command ran.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return dispatch(QKeySequence(QKeyCombination(modifiers, Qt::Key(key->key()))));
}
