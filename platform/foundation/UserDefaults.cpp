/*
 * Keeps typed settings in a hash in memory and mirrors them to a JSON file. reload fills the hash
 * from the file and moves aside a file it cannot parse; save rewrites the whole file from the
 * hash. Each value is wrapped in a one-member object named by its type: encode writes that wrapper
 * and decode checks it. Every write goes through saveUnlessBatched, so while a Batch is open,
 * changes only mark the store unsaved, and the last Batch to close writes once.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileStorage.h"
#include "platform/foundation/Json.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <utility>

// File form: { "key": { "<type>": value }, ... } with the type names below.
namespace {

const QString kBool = QStringLiteral("bool");
const QString kInt = QStringLiteral("int");
const QString kDouble = QStringLiteral("double");
const QString kString = QStringLiteral("string");
const QString kData = QStringLiteral("data");
const QString kStringList = QStringLiteral("stringList");

// Wraps the value in a one-member object named after its alternative; bytes become base64 text, so
// the bytes "ab" are stored as {"data": "YWI="}.
QJsonValue encode(const UserDefaults::Value& value)
{
    return std::visit(
        [](const auto& v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                return QJsonObject{{kBool, v}};
            } else if constexpr (std::is_same_v<T, qint64>) {
                return QJsonObject{{kInt, v}};
            } else if constexpr (std::is_same_v<T, double>) {
                return QJsonObject{{kDouble, v}};
            } else if constexpr (std::is_same_v<T, QString>) {
                return QJsonObject{{kString, v}};
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                return QJsonObject{{kData, QString::fromLatin1(v.toBase64())}};
            } else {
                return QJsonObject{{kStringList, QJsonArray::fromStringList(v)}};
            }
        },
        value);
}

// Accepts only an object with exactly one member whose name and JSON kind match. Anything else,
// including a non-object that toObject turns into an empty object, yields nullopt, and reload then
// drops that key.
std::optional<UserDefaults::Value> decode(const QJsonValue& entry)
{
    const QJsonObject object = entry.toObject();
    if (object.size() != 1) {
        return std::nullopt;
    }
    const QString type = object.begin().key();
    const QJsonValue v = object.begin().value();
    if (type == kBool && v.isBool()) {
        return UserDefaults::Value(v.toBool());
    }
    // {"int": 1.5} fails this check and every later one, so the entry is rejected rather than
    // converted.
    if (type == kInt && Json::isInteger(v)) {
        return UserDefaults::Value(qint64(v.toInteger()));
    }
    // isDouble holds for any JSON number, so {"double": 3} reads back as 3.0.
    if (type == kDouble && v.isDouble()) {
        return UserDefaults::Value(v.toDouble());
    }
    if (type == kString && v.isString()) {
        return UserDefaults::Value(v.toString());
    }
    if (type == kData && v.isString()) {
        // With AbortOnBase64DecodingErrors, malformed base64 fails as a whole instead of decoding
        // in part.
        auto bytes = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (bytes) {
            return UserDefaults::Value(*bytes);
        }
        return std::nullopt;
    }
    if (type == kStringList && v.isArray()) {
        QStringList list;
        for (const QJsonValue& element : v.toArray()) {
            // A single element that is not a string rejects the whole list.
            if (!element.isString()) {
                return std::nullopt;
            }
            list.append(element.toString());
        }
        return UserDefaults::Value(list);
    }
    return std::nullopt;
}

// Returns the value only when the stored alternative is exactly T, so an int stored as 5 is not
// read as a double.
template <typename T>
std::optional<T> typed(const std::optional<UserDefaults::Value>& value)
{
    if (value && std::holds_alternative<T>(*value)) {
        return std::get<T>(*value);
    }
    return std::nullopt;
}

} // namespace

UserDefaults& UserDefaults::standard()
{
    // The instance is a function-local static, so it is built and the file is read on the first
    // call only.
    static UserDefaults instance(AppPaths::settingsFile());
    return instance;
}

UserDefaults::UserDefaults(QString path)
    : m_path(std::move(path))
{
    reload();
}

void UserDefaults::reload()
{
    // Cleared first so that a missing or rejected file leaves the store empty instead of keeping
    // old values.
    m_values.clear();
    // A link that leads nowhere or round in a loop is something there all the same: left in
    // place, every save would fail to write through it.
    const QFileInfo info(m_path);
    // With nothing at the path, the store starts empty and no file is written until a set or
    // remove.
    if (!info.exists() && !info.isSymLink()) {
        return;
    }
    // Read without waiting: the settings are read before the window shows, which a FIFO in
    // the file's place would hold for ever.
    QString error;
    const std::optional<QByteArray> text = FileStorage::readRegularFile(m_path, &error);
    // When a regular file cannot be read, the file stays in place. Any other read failure falls
    // through with no text and no root, so the code below moves it aside.
    if (!text && info.isFile()) {
        Console::print(QStringLiteral("error reading settings: %1").arg(error)); // its permissions: left as it is
        return;
    }
    // Without text, root stays nullopt and error still holds the read error for the message below.
    const std::optional<QJsonValue> root = text ? Json::parse(*text, &error) : std::nullopt;
    if (!root || !root->isObject()) {
        // Keep the unreadable file (or the FIFO, the folder, the broken link) beside the new
        // one instead of overwriting it later.
        const QString keptPath = m_path + QStringLiteral(".unreadable");
        // Any earlier .unreadable copy is removed first, because QFile::rename does not overwrite
        // an existing file.
        QFile::remove(keptPath);
        QFile::rename(m_path, keptPath);
        Console::print(QStringLiteral("error reading settings: %1; kept as %2")
                           .arg(root ? QStringLiteral("not an object") : error, keptPath));
        return;
    }
    const QJsonObject object = root->toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A bad entry is skipped on its own and the rest still load. Because save writes only what
        // the hash holds, the skipped key vanishes from the file at the next save.
        if (auto value = decode(it.value())) {
            m_values.insert(it.key(), *value);
        } else {
            Console::print(QStringLiteral("error reading setting %1").arg(it.key()));
        }
    }
}

bool UserDefaults::save()
{
    QJsonObject root;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (const double* d = std::get_if<double>(&it.value()); d && !std::isfinite(*d)) {
            continue; // not representable in the file; kept in memory only
        }
        root.insert(it.key(), encode(it.value()));
    }
    QString error;
    const std::optional<QByteArray> text = Json::write(root);
    // The file is replaced as a whole. On failure the hash is untouched, so a later save can still
    // write it.
    if (!text || !FileStorage::writeFileAtomically(m_path, *text, &error)) {
        Console::print(QStringLiteral("error writing settings: %1").arg(error));
        return false;
    }
    return true;
}

std::optional<UserDefaults::Value> UserDefaults::value(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<UserDefaults::Type> UserDefaults::type(const QString& key) const
{
    const auto v = value(key);
    if (!v) {
        return std::nullopt;
    }
    // The index follows the order of the variant's alternatives, which Type repeats: index 2
    // (double) becomes Type::Double.
    return static_cast<Type>(v->index());
}

bool UserDefaults::contains(const QString& key) const { return m_values.contains(key); }
std::optional<bool> UserDefaults::boolValue(const QString& key) const { return typed<bool>(value(key)); }
std::optional<qint64> UserDefaults::intValue(const QString& key) const { return typed<qint64>(value(key)); }
std::optional<double> UserDefaults::doubleValue(const QString& key) const { return typed<double>(value(key)); }
std::optional<QString> UserDefaults::stringValue(const QString& key) const { return typed<QString>(value(key)); }
std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const { return typed<QByteArray>(value(key)); }
std::optional<QStringList> UserDefaults::stringListValue(const QString& key) const
{
    return typed<QStringList>(value(key));
}

bool UserDefaults::set(const QString& key, const Value& value)
{
    // Replaces any earlier value for the key, whatever its type.
    m_values.insert(key, value);
    return saveUnlessBatched();
}

bool UserDefaults::remove(const QString& key)
{
    // Removing an absent key changes nothing, so no save is made and the call reports success.
    if (m_values.remove(key) == 0) {
        return true;
    }
    return saveUnlessBatched();
}

bool UserDefaults::saveUnlessBatched()
{
    // During a batch the write only marks the store unsaved and reports success; the real save
    // happens when the last batch closes, and its result goes to no caller.
    if (m_openBatches > 0) {
        m_unsaved = true;
        return true;
    }
    return save();
}

UserDefaults::Batch::Batch(UserDefaults& defaults)
    : m_defaults(defaults)
{
    ++m_defaults.m_openBatches;
}

UserDefaults::Batch::~Batch()
{
    // Batches nest by count, so only the outermost one saves when it closes. std::exchange clears
    // the unsaved flag in the same step, and a batch with no writes saves nothing.
    if (--m_defaults.m_openBatches == 0 && std::exchange(m_defaults.m_unsaved, false)) {
        m_defaults.save();
    }
}

// The keys come in the hash's order, not sorted.
QStringList UserDefaults::keys() const { return m_values.keys(); }
