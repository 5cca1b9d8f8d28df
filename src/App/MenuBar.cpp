// The menu bar: File begins with the Actions, Other and Import sections, View with the
// Theme section, and Help holds "Support". There is no Edit or Format menu. Every entry's
// key sequence is handled by the window's key-command dispatcher.
#include "App/AppDelegate.h"

#include "Player/ViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/KeyCommands.h"

#include <QApplication>
#include <QMenuBar>

namespace {

// Control plus Shift with the key; Qt maps Control to Command on macOS.
QKeySequence cmdShift(Qt::Key key)
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, key));
}

QKeySequence cmd(Qt::Key key)
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier, key));
}

// One menu entry: the untranslated title, its key sequence (empty for none) and the main screen's
// method that it calls.
struct Entry {
    const char* title;
    QKeySequence input;
    void (ViewController::*action)();
};

} // namespace

QList<QKeySequence> AppDelegate::buildMenu(QMainWindow* menuWindow, KeyCommandDispatcher* dispatcher,
                                           ViewController* screen)
{
    QList<QKeySequence> bound;
    // The screen is held by a QPointer, so entries do nothing once it is destroyed, even though
    // the menu may outlive it.
    QPointer<ViewController> responder(screen);
    // Every entry goes to the dispatcher, which adds it to the menu. Only non-empty sequences are
    // collected, so the caller learns which keys the menu has taken.
    const auto addEntry = [&](QMenu* menu, const QString& title, const QKeySequence& input, std::function<void()> action) {
        dispatcher->addMenuItem(menu, title, input, std::move(action));
        if (!input.isEmpty()) {
            bound.append(input);
        }
    };
    // Each section ends with a separator, so whatever follows is set off by a divider.
    const auto addSection = [&](QMenu* menu, const QList<Entry>& entries) {
        for (const Entry& entry : entries) {
            // The member pointer is copied, so the lambda holds the method itself and not a
            // reference into the temporary list.
            const auto action = entry.action;
            addEntry(menu, Localization::tr(entry.title), entry.input, [responder, action] {
                if (responder) {
                    (responder->*action)();
                }
            });
        }
        menu->addSeparator();
    };

    QMenuBar* bar = menuWindow->menuBar();
    QMenu* file = bar->addMenu(Localization::tr("File"));
    addSection(file, {
                         {"Play/Pause", cmd(Qt::Key_Return), &ViewController::playKey},
                         {"Skip Forwards", cmd(Qt::Key_Right), &ViewController::forwardTap},
                         {"Skip Backwards", cmd(Qt::Key_Left), &ViewController::backTap},
                         {"Change Playback Speed", cmdShift(Qt::Key_P), &ViewController::speedTap},
                         {"Toggle Skipping Silence", cmdShift(Qt::Key_K), &ViewController::silenceSkip},
                         {"Toggle Automatic Downloads", cmdShift(Qt::Key_U), &ViewController::toggleAutomaticDownloads},
                     });
    addSection(file, {
                         {"Episode Details", cmdShift(Qt::Key_D), &ViewController::episodeDetails},
                         {"Episode Chapters", cmdShift(Qt::Key_C), &ViewController::episodeChapters},
                         {"All Episodes in Podcast", cmdShift(Qt::Key_A), &ViewController::viewPod},
                         {"Change Region", cmdShift(Qt::Key_R), &ViewController::changeRegion},
                         {"Search", cmd(Qt::Key_F), &ViewController::searchKey},
                     });
    addSection(file, {
                         {"Import Podcasts", cmdShift(Qt::Key_I), &ViewController::importLibrary},
                         {"Export Podcasts", cmdShift(Qt::Key_E), &ViewController::exportLibrary},
                     });
    QPointer<QMainWindow> target(menuWindow);
    // Close Window asks the window to close, which sends its close event. It is skipped once the
    // window is gone.
    addEntry(file, Localization::tr("Close Window"), cmd(Qt::Key_W), [target] {
        if (target) {
            target->close();
        }
    });
    // Quitting leaves the event loop, which emits aboutToQuit.
    addEntry(file, Localization::tr("Quit"), cmd(Qt::Key_Q), [] { QApplication::quit(); });

    QMenu* viewMenu = bar->addMenu(Localization::tr("View"));
    // The icon and shortcut screens' own key commands are taken by Import Podcasts and
    // Toggle Automatic Downloads here, so the menu is their way in.
    addSection(viewMenu, {
                             {"App Tint", cmdShift(Qt::Key_T), &ViewController::appTint},
                             {"App Icon", QKeySequence(), &ViewController::appIcon},
                             {"Gestures", QKeySequence(), &ViewController::gesturesView},
                             {"Siri Shortcuts", QKeySequence(), &ViewController::siriShortcuts},
                         });
    addEntry(viewMenu, Localization::tr("Full Screen"), QKeySequence(Qt::Key_F11), [target] {
        if (target) {
            // XOR flips only the full-screen bit and keeps any maximized or minimized flag.
            target->setWindowState(target->windowState() ^ Qt::WindowFullScreen);
        }
    });

    QMenu* help = bar->addMenu(Localization::tr("Help"));
    // The title is not translated and has no key sequence, so it is not among the returned
    // sequences.
    addEntry(help, QStringLiteral("Support"), QKeySequence(), [this] { supportPage(); });
    // Returns 17 sequences: 14 from the sections, plus Control+W, Control+Q and F11.
    return bound;
}
