#include "platform/foundation/Json.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <cmath>

namespace {

void writeString(const QString& text, QByteArray& out)
{
    // QJsonDocument escapes strings correctly; reuse it through a one-element array.
    const QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out += wrapped.mid(1, wrapped.size() - 2);
}

bool writeNumber(const QJsonValue& value, QByteArray& out)
{
    if (Json::isInteger(value)) {
        out += QByteArray::number(value.toInteger());
        return true;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number)) {
        return false;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr - buffer);
    return true;
}

bool writeValue(const QJsonValue& value, QByteArray& out)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        return true;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return true;
    case QJsonValue::Double:
        return writeNumber(value, out);
    case QJsonValue::String:
        writeString(value.toString(), out);
        return true;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonValue& element : value.toArray()) {
            if (!first) {
                out += ',';
            }
            first = false;
            if (!writeValue(element, out)) {
                return false;
            }
        }
        out += ']';
        return true;
    }
    case QJsonValue::Object: {
        out += '{';
        const QJsonObject object = value.toObject();
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first) {
                out += ',';
            }
            first = false;
            writeString(it.key(), out);
            out += ':';
            if (!writeValue(it.value(), out)) {
                return false;
            }
        }
        out += '}';
        return true;
    }
    }
    return false;
}

} // namespace

std::optional<QByteArray> Json::write(const QJsonValue& value)
{
    QByteArray out;
    if (!writeValue(value, out)) {
        return std::nullopt;
    }
    return out;
}

std::optional<QJsonValue> Json::parse(const QByteArray& text, QString* error)
{
    // Qt only parses objects and arrays at the top level; wrapping the text in an array
    // accepts any single value and still rejects trailing garbage.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &parseError);
    if (parseError.error != QJsonParseError::NoError || document.array().size() != 1) {
        if (error) {
            *error = parseError.error != QJsonParseError::NoError
                         ? parseError.errorString()
                         : QStringLiteral("expected exactly one JSON value");
        }
        return std::nullopt;
    }
    return document.array().at(0);
}

bool Json::isInteger(const QJsonValue& value)
{
    return value.isDouble() && QCborValue::fromJsonValue(value).isInteger();
}
