#pragma once
// The program's one window scene: it dresses the window (tint, title, the toolbar "Toolbar",
// the key-command dispatcher) and makes a new main screen its root; once the window shows its
// first frame (focused or not) it removes what downloads of earlier runs left and reads the
// library through the mirror, which it reads again each time the application becomes active
// later, and saves the subscriptions when it resigns or the window closes. It is also where
// the desktop's requests arrive: opened OPML files, user activities and quick actions, each
// turned into shared-state changes or notifications.
#include "platform/system/SingleInstance.h"
#include "platform/ui/KeyCommands.h"
#include "platform/ui/SegmentedControl.h"

#include <QAction>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QToolBar>
#include <QUrl>
#include <functional>

class AudioPlayer;
class QToolBar;

class ViewController;

class SceneDelegate : public QObject {
    Q_OBJECT
public:
    // The user-activity types, in the order they are matched, and the notification each posts.
    static const QList<QPair<QString, QString>>& activityNotifications();
    // The first three types double as the quick actions.
    static constexpr int quickActionCount = 3;

    // The main screen is given the player (null: it makes its own).
    explicit SceneDelegate(AudioPlayer* player = nullptr, QObject* parent = nullptr);
    ~SceneDelegate() override;

    QPointer<QMainWindow> window; // given before the scene connects
    QAction* button1;             // the toolbar's search item
    QAction* button2;             // unused
    QAction* button3;             // the toolbar's settings item

    // --- Scene life ---
    void sceneWillConnect();
    void sceneDidBecomeActive();
    void sceneWillResignActive();
    void sceneDidDisconnect();
    // Watches the application state and the window, and calls the three above.
    void followSceneLife();

    // --- Requests from the desktop ---
    void openURLContexts(const QList<QUrl>& urls);
    void continueUserActivity(const QString& type);
    void performActionForShortcutItem(const QString& type, const std::function<void(bool)>& completion);
    // What a launch of the program asked for (its own, or one forwarded by a later launch).
    void handleLaunchRequest(const LaunchRequest& request);
    // Hands every request a later launch forwards to the running program to handleLaunchRequest.
    void followLaunchRequests(SingleInstance& instance);

    ViewController* rootViewController() const;
    KeyCommandDispatcher* keyCommandDispatcher() const { return m_dispatcher; }
    QToolBar* toolbar() const { return m_toolbar; }
    // Key sequences the menu bar owns; the main screen's commands for them are left out.
    void setMenuBarSequences(const QList<QKeySequence>& sequences) { m_menuBarSequences = sequences; }

    // --- Toolbar (WindowToolbar.cpp) ---
    static inline const QString primaryGroupIdentifier = QStringLiteral("PrimaryGroup");
    static inline const QString searchIdentifier = QStringLiteral("searchID");
    static inline const QString settingsIdentifier = QStringLiteral("settingsID");
    static inline const QString flexibleSpaceIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");

    QStringList toolbarDefaultItemIdentifiers() const;
    QStringList toolbarAllowedItemIdentifiers() const;
    // A new item for the identifier (owned by the toolbar it goes into); null for an unknown one.
    QAction* toolbarItemForIdentifier(const QString& identifier, QToolBar* toolbar);
    void toolbarGroupSelectionChanged();
    void b0Action();
    void b2Action();
    // The section group of the toolbar, replaced at each request.
    SegmentedControl* segmentToolbarGroup() const { return m_segmentToolbarGroup; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveSubscriptions(bool mirror);
    void importOpml(const QUrl& url);
    QList<KeyCommand> responderCommands() const;
    QToolBar* makeToolbar();

    QPointer<ViewController> m_root;
    AudioPlayer* m_player;
    QPointer<KeyCommandDispatcher> m_dispatcher;
    QPointer<QToolBar> m_toolbar;
    QPointer<SegmentedControl> m_segmentToolbarGroup;
    QList<QKeySequence> m_menuBarSequences;
    bool m_active = false;
    bool m_startupReadDone = false; // the library's first read, after the first frame
    bool m_disconnected = false;
};
