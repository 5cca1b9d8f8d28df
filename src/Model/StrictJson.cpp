/*
 * Implements the reader. Every getter goes through typed<T>, which gets the value from present()
 * and then uses the JsonKind table for the type check and conversion. Every failure passes through
 * fail(), which keeps only the first message, prefixed with the record name.
 */
#include "Model/StrictJson.h"

#include "platform/foundation/Json.h"

// A value that is not an object becomes an empty object, so each later read finds its key missing
// and returns empty. The constructor's failure stays the one reported.
StrictJsonReader::StrictJsonReader(const QJsonValue& value, QString what)
    : m_object(value.toObject())
    , m_what(std::move(what))
{
    if (!value.isObject()) {
        fail(QStringLiteral("expected an object"));
    }
}

// A later failure never overwrites the first, so the error names the earliest bad field in read
// order.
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
        // For a required key, both a missing key and null give 'missing "key"'.
        if (required) {
            fail(QStringLiteral("missing \"%1\"").arg(key));
        }
        return std::nullopt;
    }
    return value;
}

namespace {

// What each kind of field accepts, and how it reads.
template <typename T>
struct JsonKind;

template <>
struct JsonKind<QString> {
    static constexpr const char* name = "a string";
    static bool is(const QJsonValue& value) { return value.isString(); }
    static QString to(const QJsonValue& value) { return value.toString(); }
};

template <>
struct JsonKind<qint64> {
    static constexpr const char* name = "an integer";
    static bool is(const QJsonValue& value) { return Json::isInteger(value); }
    static qint64 to(const QJsonValue& value) { return value.toInteger(); }
};

// isDouble holds for every JSON number, so numbers with integer values also pass as "a number".
template <>
struct JsonKind<double> {
    static constexpr const char* name = "a number";
    static bool is(const QJsonValue& value) { return value.isDouble(); }
    static double to(const QJsonValue& value) { return value.toDouble(); }
};

template <>
struct JsonKind<QJsonArray> {
    static constexpr const char* name = "an array";
    static bool is(const QJsonValue& value) { return value.isArray(); }
    static QJsonArray to(const QJsonValue& value) { return value.toArray(); }
};

} // namespace

template <typename T>
std::optional<T> StrictJsonReader::typed(const QString& key, bool required)
{
    const std::optional<QJsonValue> value = present(key, required);
    if (!value) {
        return std::nullopt;
    }
    if (!JsonKind<T>::is(*value)) {
        // Produces texts such as 'Episode: "duration" is not a number'.
        fail(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(JsonKind<T>::name)));
        return std::nullopt;
    }
    return JsonKind<T>::to(*value);
}

std::optional<QString> StrictJsonReader::optionalString(const QString& key) { return typed<QString>(key, false); }
// The required getters turn a failure into a default ("", 0, 0.0 or an empty array), so a caller
// must check ok() before trusting their results.
QString StrictJsonReader::requiredString(const QString& key) { return typed<QString>(key, true).value_or(QString()); }
std::optional<qint64> StrictJsonReader::optionalInteger(const QString& key) { return typed<qint64>(key, false); }
qint64 StrictJsonReader::requiredInteger(const QString& key) { return typed<qint64>(key, true).value_or(0); }
std::optional<double> StrictJsonReader::optionalNumber(const QString& key) { return typed<double>(key, false); }
double StrictJsonReader::requiredNumber(const QString& key) { return typed<double>(key, true).value_or(0.0); }
QJsonArray StrictJsonReader::requiredArray(const QString& key) { return typed<QJsonArray>(key, true).value_or(QJsonArray()); }
