#pragma once
// JSON text in and out, with the rules the data files need and Qt's own writer lacks:
// any value may be the whole document (a bare number included), non-finite numbers are
// refused instead of being written as null, numbers are written in their shortest form,
// and whole numbers stay distinguishable from fractions after reading.
#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace Json {

// Compact text of the value; nullopt when it holds a non-finite number.
std::optional<QByteArray> write(const QJsonValue& value);

// Parses one JSON value of any kind; nullopt with *error set when the text is not JSON.
std::optional<QJsonValue> parse(const QByteArray& text, QString* error = nullptr);

// True when the value is a whole number within 64 bits (Qt keeps "3.0" as one too).
bool isInteger(const QJsonValue& value);

} // namespace Json
