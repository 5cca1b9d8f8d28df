#include "platform/system/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>

namespace {

constexpr int forwardTimeoutMs = 5000;

} // namespace

LaunchRequest LaunchRequest::fromArguments(const QStringList& arguments)
{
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
    if (m_registered) {
        m_bus.unregisterObject(objectPath);
        m_bus.unregisterService(serviceName);
    }
}

bool SingleInstance::registerPrimary()
{
    if (!m_bus.isConnected() || !m_bus.interface()) {
        return false;
    }
    const auto reply = m_bus.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        return false;
    }
    if (!m_bus.registerObject(objectPath, interfaceName, this, QDBusConnection::ExportScriptableSlots)) {
        m_bus.unregisterService(serviceName);
        return false;
    }
    m_registered = true;
    return true;
}

bool SingleInstance::forward(const LaunchRequest& request, const QDBusConnection& bus)
{
    if (!bus.isConnected()) {
        return false;
    }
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
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, forwardTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Activate()
{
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
