#pragma once
// The settings store: a typed JSON file (AppPaths::settingsFile()). Every value keeps its
// type — bool, int, double, string, data or string list — because the program's rules
// depend on a key being missing or holding a value of another type. Each write replaces
// the file atomically.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

class UserDefaults {
public:
    enum class Type { Bool, Int, Double, String, Data, StringList };
    using Value = std::variant<bool, qint64, double, QString, QByteArray, QStringList>;

    // The store of the settings file; it reads the file on first use.
    static UserDefaults& standard();

    // A store on another file (tests, tools).
    explicit UserDefaults(QString path);

    std::optional<Value> value(const QString& key) const;
    std::optional<Type> type(const QString& key) const;
    bool contains(const QString& key) const;

    // Typed reads: nullopt when the key is missing or holds another type.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const;

    // Writes; each one saves the file (see Batch). False when the file could not be written
    // (the value is kept in memory all the same).
    bool set(const QString& key, const Value& value);
    bool setBool(const QString& key, bool value) { return set(key, Value(value)); }
    bool setInt(const QString& key, qint64 value) { return set(key, Value(value)); }
    bool setDouble(const QString& key, double value) { return set(key, Value(value)); }
    bool setString(const QString& key, const QString& value) { return set(key, Value(value)); }
    bool setData(const QString& key, const QByteArray& value) { return set(key, Value(value)); }
    bool setStringList(const QString& key, const QStringList& value) { return set(key, Value(value)); }
    bool remove(const QString& key);

    QStringList keys() const;

    // While a batch is open, writes change the values at once but the file is saved only
    // once, when the last open batch closes (many write-backs at start-up cost one write).
    class Batch {
    public:
        explicit Batch(UserDefaults& defaults);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        UserDefaults& m_defaults;
    };

    // Reads the file again (after another process or a test changed it).
    void reload();

private:
    bool save();

    bool saveUnlessBatched();

    QString m_path;
    QHash<QString, Value> m_values;
    int m_openBatches = 0;
    bool m_unsaved = false; // written during a batch
};
