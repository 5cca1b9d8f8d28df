#pragma once
// The application delegate: at launch it activates the watch session; it names the scene
// configuration, builds the menu bar and opens the support page.
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class KeyCommandDispatcher;
class ViewController;

struct SceneConfiguration {
    QString name;
    QString role;
};

class AppDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Never assigned: the window belongs to the scene delegate.
    QPointer<QMainWindow> window;

    // Activates the watch session when there is one. Always true.
    bool didFinishLaunching();
    SceneConfiguration configurationForConnectingSceneSession(const QString& role) const;
    void didDiscardSceneSessions() {}

    // Builds the window's menu bar (MenuBar.cpp). Its entries run the main screen's actions;
    // their key sequences go to the window's dispatcher. Returns the sequences it bound.
    QList<QKeySequence> buildMenu(QMainWindow* menuWindow, KeyCommandDispatcher* dispatcher, ViewController* screen);

    // The "Support" entry: opens the support page in the default browser.
    void supportPage();
    static QUrl supportUrl();
};
