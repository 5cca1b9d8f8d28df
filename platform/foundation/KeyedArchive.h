#pragma once
// A small keyed archive: an object's class name and its entries by key — texts, numbers,
// data, dates and colours — turned into bytes and back. Reading never fails half-way:
// bytes that are not an archive give nullopt, and a missing or mistyped entry reads as
// absent, so each record decides its own fallback.
#include "platform/foundation/Color.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <optional>
#include <variant>

class KeyedArchive {
public:
    using Entry = std::variant<QString, double, QByteArray, QDateTime, Color>;

    explicit KeyedArchive(QString className = {});

    QString className() const { return m_className; }

    void encode(const QString& key, const Entry& entry);

    std::optional<QString> text(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    std::optional<Color> color(const QString& key) const;
    bool contains(const QString& key) const { return m_entries.contains(key); }

    QByteArray toData() const;
    static std::optional<KeyedArchive> fromData(const QByteArray& bytes);

    // A colour archived as an object of its own (the tint setting's value).
    static QByteArray archivedColor(const Color& color);
    static std::optional<Color> unarchivedColor(const QByteArray& bytes);

private:
    QString m_className;
    QMap<QString, Entry> m_entries;
};
