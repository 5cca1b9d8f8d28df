// One program per session: a later launch hands its request to the running program over
// D-Bus (a private dbus-daemon here) and exits.
#include "App/SceneDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/SingleInstance.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(LaunchRequestTest, ReadsTheFileActivityOrQuickActionFromTheArguments)
{
    using Kind = LaunchRequest::Kind;
    struct Case {
        QStringList arguments;
        LaunchRequest expected;
    };
    const QList<Case> cases = {
        {{}, {}},
        {{QStringLiteral("/tmp/list.opml")}, {Kind::OpenFile, QStringLiteral("/tmp/list.opml")}},
        {{QStringLiteral("--activity"), QStringLiteral("com.velloraph.Vello.pauseP")},
         {Kind::Activity, QStringLiteral("com.velloraph.Vello.pauseP")}},
        {{QStringLiteral("--quick-action"), QStringLiteral("com.velloraph.Vello.libraryP")},
         {Kind::QuickAction, QStringLiteral("com.velloraph.Vello.libraryP")}},
        {{QStringLiteral("--activity")}, {}}, // an option without its value asks for nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LaunchRequest::fromArguments(c.arguments), c.expected) << c.arguments.join(QLatin1Char(' ')).toStdString();
    }
    const LaunchRequest relative = LaunchRequest::fromArguments({QStringLiteral("list.opml")});
    EXPECT_TRUE(QFileInfo(relative.value).isAbsolute());
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        ASSERT_TRUE(m_daemon.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, QStringLiteral("primary")));
        ASSERT_TRUE(m_bus->isConnected());
    }
    void TearDown() override
    {
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("primary"));
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_bus;
};

TEST_F(SingleInstanceTest, SecondLaunchActivityAndQuickActionReachTheRunningProgramAsWhatTheyAre)
{
    SingleInstance primary(*m_bus);
    ASSERT_TRUE(primary.registerPrimary());
    SingleInstance other(QDBusConnection::connectToBus(m_address, QStringLiteral("second")));
    EXPECT_FALSE(other.registerPrimary());

    SceneDelegate scene;
    scene.followLaunchRequests(primary);
    // An activity posts with no object; a quick action posts with the scene as its object.
    QList<const QObject*> pauseObjects;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("pauseP"), &context, [&](const Notification& n) {
        pauseObjects.append(n.object);
    });
    QList<const QObject*> libraryObjects;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("libP"), &context, [&](const Notification& n) {
        libraryObjects.append(n.object);
    });

    const auto launch = [this](const QString& option, const QString& type) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VELLORAPH_APP_PATH), {option, type});
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    };
    launch(QStringLiteral("--activity"), QStringLiteral("com.velloraph.Vello.pauseP"));
    launch(QStringLiteral("--quick-action"), QStringLiteral("com.velloraph.Vello.libraryP"));

    EXPECT_EQ(pauseObjects, QList<const QObject*>{nullptr});
    EXPECT_EQ(libraryObjects, QList<const QObject*>{&scene});
}

TEST_F(SingleInstanceTest, WithoutARunningProgramNothingIsForwarded)
{
    EXPECT_FALSE(SingleInstance::forward({LaunchRequest::Kind::Activity, QStringLiteral("com.velloraph.Vello.playP")}, *m_bus));
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
    SingleInstance lonely(none);
    EXPECT_FALSE(lonely.registerPrimary());
    EXPECT_FALSE(SingleInstance::forward({}, none));
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

} // namespace
