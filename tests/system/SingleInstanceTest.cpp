// One program per session: a later launch hands its request to the running program over
// D-Bus (a private dbus-daemon here) and exits, however long that program takes to answer.
#include "App/SceneDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/SingleInstance.h"
#include "support/ConsoleCapture.h"
#include "support/HttpTestServer.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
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

// The real program started on the private bus, with what it prints kept.
class Program {
public:
    Program(const QProcessEnvironment& environment, const QStringList& arguments)
    {
        m_process.setProcessEnvironment(environment);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { m_printed += m_process.readAllStandardError(); });
        m_process.start(QStringLiteral(VELLORAPH_APP_PATH), arguments);
    }
    ~Program()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    qint64 pid() const { return m_process.processId(); }
    void signal(int number) { ::kill(pid_t(pid()), number); }
    bool endsWithin(int ms) { return QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, ms); }
    bool endedWith(int status) const { return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == status; }
    int exitCode() const { return m_process.exitCode(); }
    bool printed(const QString& line) const { return QString::fromUtf8(m_printed).split(QLatin1Char('\n')).contains(line); }
    std::string output() const { return m_printed.toStdString(); }

private:
    QProcess m_process;
    QByteArray m_printed;
};

// Stands in for a running program that is slow to answer: it takes activities handed over and
// answers each `delay` after it came.
class SlowProgram : public QObject {
    Q_OBJECT
public:
    SlowProgram(const QDBusConnection& bus, std::chrono::milliseconds delay) : m_bus(bus), m_delay(delay) {}
    std::atomic_int answered{0};

public slots:
    Q_SCRIPTABLE void ContinueActivity(const QString&, const QDBusMessage& request)
    {
        request.setDelayedReply(true);
        // A precise timer: a coarse one may fire up to 5 % early, before the bus's default wait
        // is over. The count goes up before the answer leaves, so the launch that has the answer
        // finds it counted.
        QTimer::singleShot(m_delay, Qt::PreciseTimer, this, [this, answer = request.createReply()] {
            ++answered;
            m_bus.send(answer);
        });
    }

private:
    QDBusConnection m_bus;
    std::chrono::milliseconds m_delay;
};

// A thread that is stopped before it goes, also when a test ends early.
struct AnsweringThread : QThread {
    ~AnsweringThread() override
    {
        quit();
        wait();
    }
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_session.address().isEmpty());
        m_bus = std::make_unique<QDBusConnection>(m_session.connect(QStringLiteral("primary")));
        ASSERT_TRUE(m_bus->isConnected());
    }
    void TearDown() override { m_bus.reset(); }

    // The program's environment: this bus, the test's own folders, no sound and no network.
    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session.address());
        environment.insert(QStringLiteral("VELLORAPH_AO"), QStringLiteral("null"));
        environment.insert(QStringLiteral("VELLORAPH_DIRECTORY_URL"), HttpTestServer::refusedUrl(QStringLiteral("/")).toString());
        return environment;
    }

    // The process that owns the program's bus name; 0 when none does.
    qint64 ownerPid() const { return m_bus->interface()->servicePid(SingleInstance::serviceName).value(); }

    // The program as the running one, stopped once it owns the name.
    std::unique_ptr<Program> startStoppedProgram()
    {
        auto program = std::make_unique<Program>(programEnvironment(), QStringList{});
        EXPECT_TRUE(QTest::qWaitFor([&] { return ownerPid() == program->pid(); }, 60000));
        program->signal(SIGSTOP);
        return program;
    }

    QString writeOpml()
    {
        const QString path = m_files.filePath(QStringLiteral("list.opml"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<?xml version="1.0"?><opml version="2.0"><head><title>List</title></head><body/></opml>)");
        return path;
    }

    PrivateBus m_session;
    std::unique_ptr<QDBusConnection> m_bus;
    QTemporaryDir m_files;
};

TEST_F(SingleInstanceTest, SecondLaunchActivityAndQuickActionReachTheRunningProgramAsWhatTheyAre)
{
    SingleInstance primary(*m_bus);
    ASSERT_EQ(primary.start({}), SingleInstance::Launch::RunsHere);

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

    for (const QStringList& arguments : {QStringList{QStringLiteral("--activity"), QStringLiteral("com.velloraph.Vello.pauseP")},
                                         QStringList{QStringLiteral("--quick-action"), QStringLiteral("com.velloraph.Vello.libraryP")}}) {
        Program launch(programEnvironment(), arguments);
        EXPECT_TRUE(launch.endsWithin(60000));
        EXPECT_TRUE(launch.endedWith(0)) << launch.exitCode();
    }

    EXPECT_EQ(pauseObjects, QList<const QObject*>{nullptr});
    EXPECT_EQ(libraryObjects, QList<const QObject*>{&scene});
}

TEST_F(SingleInstanceTest, ALaunchWaitsForAStoppedProgramThatTakesItsRequestWhenItRunsAgain)
{
    const std::unique_ptr<Program> program = startStoppedProgram();
    const QString opml = writeOpml();
    const QString opened = QUrl::fromLocalFile(opml).toString(); // the line the program prints as it opens a file
    Program second(programEnvironment(), {opml});

    // Stopped for longer than a launch once waited before it ran as a second program.
    EXPECT_FALSE(second.endsWithin(8000)) << second.output();
    EXPECT_FALSE(second.printed(opened)) << "the launch ran as the program; the name's owner is " << ownerPid()
                                         << ", the stopped program " << program->pid() << "; it printed:\n"
                                         << second.output();
    program->signal(SIGCONT);

    ASSERT_TRUE(second.endsWithin(60000));
    EXPECT_TRUE(second.endedWith(0)) << second.exitCode();
    EXPECT_TRUE(QTest::qWaitFor([&] { return program->printed(opened); }, 60000));
    EXPECT_FALSE(second.printed(opened));
    EXPECT_EQ(ownerPid(), program->pid());
}

TEST_F(SingleInstanceTest, ALaunchWaitingForAProgramThatLeavesTheBusRunsInItsPlace)
{
    std::unique_ptr<Program> program = startStoppedProgram();
    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"), {QStringLiteral("--address"), m_session.address(),
                                                   QStringLiteral("type='method_call',interface='%1'").arg(SingleInstance::interfaceName)});
    QByteArray monitored;
    QObject::connect(&monitor, &QProcess::readyReadStandardOutput, [&] { monitored += monitor.readAllStandardOutput(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitored.contains("member=NameLost"); }, 20000)); // it now watches the bus
    const QString opml = writeOpml();
    Program second(programEnvironment(), {opml});
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitored.contains("member=OpenFile"); }, 60000));

    program.reset(); // killed while the launch waits for its answer
    EXPECT_TRUE(QTest::qWaitFor([&] { return ownerPid() == second.pid(); }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.printed(QUrl::fromLocalFile(opml).toString()); }, 60000));
    monitor.kill();
    monitor.waitForFinished();
}

TEST_F(SingleInstanceTest, ALaunchTheRunningProgramDoesNotAnswerSaysSoAndDoesNotRun)
{
    SingleInstance primary(*m_bus);
    ASSERT_EQ(primary.start({}), SingleInstance::Launch::RunsHere);
    QSignalSpy continued(&primary, &SingleInstance::activityContinued);
    ConsoleCapture console;

    // The running program answers on this thread, which waits here: it cannot answer in time.
    SingleInstance other(m_session.connect(QStringLiteral("second")));
    EXPECT_EQ(other.start({LaunchRequest::Kind::Activity, QStringLiteral("com.velloraph.Vello.pauseP")}, std::chrono::seconds(1)),
              SingleInstance::Launch::NotAnswered);
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("The running Velloraph does not answer (no answer within 1 s): this launch exits")});
    EXPECT_EQ(m_bus->interface()->serviceOwner(SingleInstance::serviceName).value(), m_bus->baseService());

    // Once it runs, it takes the request late.
    ASSERT_TRUE(continued.wait(20000));
    EXPECT_EQ(continued.first().first().toString(), QStringLiteral("com.velloraph.Vello.pauseP"));
}

// What the desktop's launcher sees of a launch that hands nothing over: the program ends with
// status 1, and does not run beside the one that owns the name.
TEST_F(SingleInstanceTest, ALaunchTheRunningProgramDoesNotTakeEndsWithStatusOne)
{
    // The name is owned here, with no object to take the request: the hand-over is refused.
    ASSERT_TRUE(m_bus->registerService(SingleInstance::serviceName));
    Program launch(programEnvironment(), {QStringLiteral("--activity"), QStringLiteral("com.velloraph.Vello.pauseP")});
    ASSERT_TRUE(launch.endsWithin(60000));
    EXPECT_TRUE(launch.endedWith(1)) << launch.exitCode();
    EXPECT_TRUE(launch.printed(QStringLiteral("The running Velloraph does not answer (No such object path '/org/velloraph/Velloraph'): this launch exits")));
    EXPECT_EQ(m_bus->interface()->serviceOwner(SingleInstance::serviceName).value(), m_bus->baseService());
}

// A running program may take longer than the bus's default wait for an answer (25 s) on a busy
// machine with a large library: the launch still hands its request over, within its own bound.
TEST_F(SingleInstanceTest, ALaunchWaitsForTheAnswerLongerThanTheBussDefault)
{
    // The launch waits on this thread: the program answers from another.
    AnsweringThread answering;
    auto* program = new SlowProgram(*m_bus, std::chrono::seconds(26));
    program->moveToThread(&answering);
    QObject::connect(&answering, &QThread::finished, program, &QObject::deleteLater);
    answering.start();
    ASSERT_TRUE(m_bus->registerObject(SingleInstance::objectPath, SingleInstance::interfaceName, program,
                                      QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(m_bus->registerService(SingleInstance::serviceName));

    SingleInstance launch(m_session.connect(QStringLiteral("second")));
    EXPECT_EQ(launch.start({LaunchRequest::Kind::Activity, QStringLiteral("com.velloraph.Vello.pauseP")}, std::chrono::seconds(40)),
              SingleInstance::Launch::HandedOver);
    EXPECT_EQ(program->answered, 1);
}

TEST_F(SingleInstanceTest, WithoutARunningProgramOrWithoutABusALaunchRunsItself)
{
    {
        SingleInstance first(*m_bus);
        EXPECT_EQ(first.start({LaunchRequest::Kind::Activity, QStringLiteral("com.velloraph.Vello.playP")}), SingleInstance::Launch::RunsHere);
        EXPECT_EQ(m_bus->interface()->serviceOwner(SingleInstance::serviceName).value(), m_bus->baseService());
    }
    // The name is free again once the program ends.
    const QDBusConnection other = m_session.connect(QStringLiteral("second"));
    SingleInstance next(other);
    EXPECT_EQ(next.start({}), SingleInstance::Launch::RunsHere);
    EXPECT_EQ(m_bus->interface()->serviceOwner(SingleInstance::serviceName).value(), other.baseService());

    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
    SingleInstance lonely(none);
    EXPECT_EQ(lonely.start({}), SingleInstance::Launch::RunsHere);
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

} // namespace

#include "SingleInstanceTest.moc"
