#pragma once
// Strict reading of one JSON object into a record. A field of the wrong JSON type fails the
// whole record (and with it the list or file around it); a missing key and null both count
// as absent; keys nobody asks for are ignored. The reader keeps the first failure and answers
// empty values after it, so a decoder reads every field and checks ok() once at the end.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class StrictJsonReader {
public:
    // `what` names the record in failure texts ("Podcast", "Episode").
    StrictJsonReader(const QJsonValue& value, QString what);

    std::optional<QString> optionalString(const QString& key);
    QString requiredString(const QString& key);
    std::optional<qint64> optionalInteger(const QString& key);
    qint64 requiredInteger(const QString& key);
    std::optional<double> optionalNumber(const QString& key);
    double requiredNumber(const QString& key);
    // An array (required); empty when missing, null or of another type, which is a failure.
    QJsonArray requiredArray(const QString& key);

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    // The key's value; nullopt when missing or null. A required key that is absent fails.
    std::optional<QJsonValue> present(const QString& key, bool required);
    // The key's value as T; nullopt when absent, and a failure when of another JSON type.
    template <typename T>
    std::optional<T> typed(const QString& key, bool required);
    void fail(const QString& text);

    QJsonObject m_object;
    QString m_what;
    QString m_error;
};

namespace StrictJson {

// Decodes every element of a JSON array with `decode` (returning an optional); one element
// that fails fails the whole list. `error` receives the first failure.
template <typename List, typename Decode>
std::optional<List> decodeList(const QJsonValue& value, Decode decode, QString* error)
{
    if (!value.isArray()) {
        if (error) {
            *error = QStringLiteral("expected an array");
        }
        return std::nullopt;
    }
    List list;
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        QString elementError;
        auto element = decode(array.at(i), &elementError);
        if (!element) {
            if (error) {
                *error = QStringLiteral("element %1: %2").arg(i).arg(elementError);
            }
            return std::nullopt;
        }
        list.append(std::move(*element));
    }
    return list;
}

// Each record's toJson() in a JSON array, in list order.
template <typename List>
QJsonArray encodeList(const List& list)
{
    QJsonArray array;
    for (const auto& record : list) {
        array.append(record->toJson());
    }
    return array;
}

} // namespace StrictJson
