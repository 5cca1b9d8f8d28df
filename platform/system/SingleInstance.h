#pragma once
// One running program per desktop session, so that one library folder is never read and saved
// by two programs. The first launch owns the bus name; a later launch hands what it was started
// with — a file to open, a user activity or a quick action (`velloraph FILE`, `--activity TYPE`,
// `--quick-action TYPE`) — to the running program over D-Bus and exits. Without a session bus
// every launch runs on its own.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>

// What a launch asks for, read from its command line.
struct LaunchRequest {
    enum class Kind { None, OpenFile, Activity, QuickAction };
    Kind kind = Kind::None;
    QString value; // the file's absolute path, or the activity or quick-action type

    // Reads the arguments after the program name: kind None when they ask for nothing
    // (an option without its value asks for nothing).
    static LaunchRequest fromArguments(const QStringList& arguments);
    bool operator==(const LaunchRequest&) const = default;
};

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velloraph.Velloraph.Launch")
public:
    static inline const QString serviceName = QStringLiteral("org.velloraph.Velloraph");
    static inline const QString objectPath = QStringLiteral("/org/velloraph/Velloraph");
    static inline const QString interfaceName = QStringLiteral("org.velloraph.Velloraph.Launch");

    // How long a later launch waits for the running program to take its request. The program
    // answers once its window is up, and a start with a large library on a busy machine takes
    // many seconds: the bound is for a program that hangs, not for one that is slow.
    static constexpr std::chrono::seconds answerBound{120};

    // What a launch does.
    enum class Launch {
        RunsHere, // it owns the bus name, or there is no session bus: it is the program
        HandedOver, // the running program took its request
        NotAnswered, // the running program did not take it within the bound (said in a line)
    };

    explicit SingleInstance(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the bus name and answers later launches when no program owns it; when one does,
    // hands it the request and waits for its answer. The launch never runs beside a program
    // that owns the name: only when the bus says the owner has left does it try for the name
    // again.
    Launch start(const LaunchRequest& request, std::chrono::milliseconds bound = answerBound);

public slots:
    // Called over D-Bus by later launches.
    Q_SCRIPTABLE void Activate();
    Q_SCRIPTABLE void OpenFile(const QString& path);
    Q_SCRIPTABLE void ContinueActivity(const QString& type);
    Q_SCRIPTABLE void PerformQuickAction(const QString& type);

signals:
    void activated();
    void fileOpened(const QString& path);
    void activityContinued(const QString& type);
    void quickActionPerformed(const QString& type);

private:
    QDBusConnection m_bus;
    bool m_answering = false;
    bool m_ownsName = false;
};
