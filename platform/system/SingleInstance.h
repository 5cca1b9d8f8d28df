#pragma once
// One running program per desktop session. The first launch owns the bus name; a later
// launch hands what it was started with — a file to open, a user activity or a quick action
// (`velloraph FILE`, `--activity TYPE`, `--quick-action TYPE`) — to the running program over
// D-Bus and exits. Without a session bus every launch runs on its own.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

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

    explicit SingleInstance(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the bus name and answers later launches. False when another program holds the
    // name or there is no bus.
    bool registerPrimary();

    // Hands the request to the running program. True when it took it.
    static bool forward(const LaunchRequest& request, const QDBusConnection& bus = QDBusConnection::sessionBus());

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
    bool m_registered = false;
};
