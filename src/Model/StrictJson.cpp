#include "Model/StrictJson.h"

#include "platform/foundation/Json.h"

StrictJsonReader::StrictJsonReader(const QJsonValue& value, QString what)
    : m_object(value.toObject())
    , m_what(std::move(what))
{
    if (!value.isObject()) {
        fail(QStringLiteral("expected an object"));
    }
}

void StrictJsonReader::fail(const QString& text)
{
    if (ok()) {
        m_error = m_what + QStringLiteral(": ") + text;
    }
}

std::optional<QJsonValue> StrictJsonReader::present(const QString& key, bool required)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull()) {
        if (required) {
            fail(QStringLiteral("missing \"%1\"").arg(key));
        }
        return std::nullopt;
    }
    return value;
}

std::optional<QString> StrictJsonReader::optionalString(const QString& key)
{
    const std::optional<QJsonValue> value = present(key, false);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isString()) {
        fail(QStringLiteral("\"%1\" is not a string").arg(key));
        return std::nullopt;
    }
    return value->toString();
}

QString StrictJsonReader::requiredString(const QString& key)
{
    if (!present(key, true)) {
        return {};
    }
    return optionalString(key).value_or(QString());
}

std::optional<qint64> StrictJsonReader::optionalInteger(const QString& key)
{
    const std::optional<QJsonValue> value = present(key, false);
    if (!value) {
        return std::nullopt;
    }
    if (!Json::isInteger(*value)) {
        fail(QStringLiteral("\"%1\" is not an integer").arg(key));
        return std::nullopt;
    }
    return value->toInteger();
}

qint64 StrictJsonReader::requiredInteger(const QString& key)
{
    if (!present(key, true)) {
        return 0;
    }
    return optionalInteger(key).value_or(0);
}

std::optional<double> StrictJsonReader::optionalNumber(const QString& key)
{
    const std::optional<QJsonValue> value = present(key, false);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isDouble()) {
        fail(QStringLiteral("\"%1\" is not a number").arg(key));
        return std::nullopt;
    }
    return value->toDouble();
}

double StrictJsonReader::requiredNumber(const QString& key)
{
    if (!present(key, true)) {
        return 0;
    }
    return optionalNumber(key).value_or(0);
}

QJsonArray StrictJsonReader::requiredArray(const QString& key)
{
    const std::optional<QJsonValue> value = present(key, true);
    if (!value) {
        return {};
    }
    if (!value->isArray()) {
        fail(QStringLiteral("\"%1\" is not an array").arg(key));
        return {};
    }
    return value->toArray();
}
