/*
 * Decides whether a launch is the program. It exports its launch methods, then asks the bus for
 * the well-known name. The winner keeps both; a loser sends its request to the current owner's
 * matching method, all within one deadline. The four exported slots turn those calls into signals
 * for the running program, and the destructor gives back only what start took.
 */
#include "platform/system/SingleInstance.h"

#include "platform/foundation/Console.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFileInfo>

namespace {

// The call that hands the request to the program with this unique bus name.
QDBusMessage requestCall(const QString& owner, const LaunchRequest& request)
{
    // A request of kind None becomes a bare Activate; every other kind sends its value as the only
    // argument.
    QString method = QStringLiteral("Activate");
    QVariantList arguments;
    switch (request.kind) {
    case LaunchRequest::Kind::None:
        break;
    case LaunchRequest::Kind::OpenFile:
        method = QStringLiteral("OpenFile");
        arguments = {request.value};
        break;
    case LaunchRequest::Kind::Activity:
        method = QStringLiteral("ContinueActivity");
        arguments = {request.value};
        break;
    case LaunchRequest::Kind::QuickAction:
        method = QStringLiteral("PerformQuickAction");
        arguments = {request.value};
        break;
    }
    // The call goes to the owner's unique name, which is the name start compares against
    // afterwards.
    QDBusMessage call = QDBusMessage::createMethodCall(owner, SingleInstance::objectPath, SingleInstance::interfaceName, method);
    call.setArguments(arguments);
    return call;
}

SingleInstance::Launch notAnswered(const QString& why)
{
    Console::print(QStringLiteral("The running Velloraph does not answer (%1): this launch exits").arg(why));
    return SingleInstance::Launch::NotAnswered;
}

} // namespace

LaunchRequest LaunchRequest::fromArguments(const QStringList& arguments)
{
    // The first argument that settles the request wins. For --quick-action play song.mp3 the
    // result is QuickAction with value play, while a lone --activity is skipped and yields None.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QStringLiteral("--activity") && hasValue) {
            return {Kind::Activity, arguments[i + 1]};
        }
        if (argument == QStringLiteral("--quick-action") && hasValue) {
            return {Kind::QuickAction, arguments[i + 1]};
        }
        if (!argument.startsWith(QLatin1Char('-'))) {
            // A relative path is made absolute against this launch's working directory before it
            // is handed on.
            return {Kind::OpenFile, QFileInfo(argument).absoluteFilePath()};
        }
    }
    return {};
}

SingleInstance::SingleInstance(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
}

SingleInstance::~SingleInstance()
{
    if (m_ownsName) {
        m_bus.unregisterService(serviceName);
    }
    if (m_answering) {
        m_bus.unregisterObject(objectPath);
    }
}

SingleInstance::Launch SingleInstance::start(const LaunchRequest& request, std::chrono::milliseconds bound)
{
    // With no connected bus, nothing is registered and the launch runs here.
    QDBusConnectionInterface* busDaemon = m_bus.isConnected() ? m_bus.interface() : nullptr;
    if (!busDaemon) {
        return Launch::RunsHere;
    }
    // The object answers before the name is ours, so that a launch that finds the name owned
    // never calls a program that cannot answer yet.
    m_answering = m_bus.registerObject(objectPath, interfaceName, this, QDBusConnection::ExportScriptableSlots);
    const QDeadlineTimer deadline(bound);
    // The bound is shown in whole seconds, truncated: 120 s reads 120, and 1500 ms reads 1.
    const QString late = QStringLiteral("no answer within %1 s").arg(std::chrono::duration_cast<std::chrono::seconds>(bound).count());
    for (;;) {
        // Of two launches at once, the bus gives the name to one: the other hands over to it.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken = busDaemon->registerService(
            serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (!taken.isValid()) {
            Console::print(QStringLiteral("The session bus does not give the name %1 (%2): this launch runs on its own")
                               .arg(serviceName, taken.error().message()));
            return Launch::RunsHere;
        }
        // With DontQueueService the name is either granted at once or refused, so this launch
        // never waits in line for it.
        if (taken.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_ownsName = true;
            return Launch::RunsHere;
        }
        const QString owner = busDaemon->serviceOwner(serviceName).value();
        if (owner.isEmpty()) {
            continue; // it has just left the bus
        }
        // The deadline is checked before each call, and each call gets only the time that remains.
        if (deadline.hasExpired()) {
            return notAnswered(late);
        }
        const QDBusMessage reply = m_bus.call(requestCall(owner, request), QDBus::Block, int(deadline.remainingTime()));
        if (reply.type() == QDBusMessage::ReplyMessage) {
            return Launch::HandedOver;
        }
        // The bus answers for an owner that leaves it while we wait; one that stays has not
        // answered in time, or refused.
        if (busDaemon->serviceOwner(serviceName).value() == owner) {
            const QDBusError error(reply);
            // A timeout reuses the bound's text; any other error passes on the bus's own message.
            const bool timedOut = error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout;
            return notAnswered(timedOut ? late : error.message());
        }
    }
}

void SingleInstance::Activate()
{
    // The bus reply to the calling launch goes out after this slot returns, and start reads that
    // reply as HandedOver.
    emit activated();
}

void SingleInstance::OpenFile(const QString& path)
{
    emit fileOpened(path);
}

void SingleInstance::ContinueActivity(const QString& type)
{
    emit activityContinued(type);
}

void SingleInstance::PerformQuickAction(const QString& type)
{
    emit quickActionPerformed(type);
}
