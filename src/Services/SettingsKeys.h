#pragma once
// The settings keys, each declared once with its stored type, the value its member falls back
// to when the key is missing or holds another type, and whether the main screen's load writes
// that fallback back. Reads go through the typed store, so "missing" and "of another type"
// both read as nullopt.
#include "platform/foundation/UserDefaults.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <limits>
#include <optional>

namespace SettingsKeys {

template <typename T>
struct Key {
    const char* name;
    T (*fallback)();     // the member's value when the key is missing or of another type
    bool storesFallback; // the main screen's load stores the fallback when missing or of another type

    QString keyName() const { return QString::fromLatin1(name); }
};

QString localeRegionCode();

inline constexpr Key<double> playbackSpeed{"playbackSpeed", [] { return 1.0; }, false};
// A keyed archive of the colour; read it with colorForKey (no colour: the system indigo).
inline constexpr Key<QByteArray> baseTint{"baseTint", [] { return QByteArray(); }, false};
inline constexpr Key<QString> countryCode{"countryCode", localeRegionCode, false};
inline constexpr Key<int> backwardsSeconds{"backwardsSeconds", [] { return 15; }, false};
inline constexpr Key<int> forwardsSeconds{"forwardsSeconds", [] { return 15; }, false};
inline constexpr Key<bool> gesture1{"gesture1", [] { return true; }, true};
inline constexpr Key<bool> gesture2{"gesture2", [] { return true; }, true};
inline constexpr Key<bool> gesture3{"gesture3", [] { return true; }, true};
inline constexpr Key<bool> skipsilence{"skipsilence", [] { return false; }, true};
inline constexpr Key<bool> autoDownloads{"autoDownloads", [] { return false; }, true};
inline constexpr Key<bool> isSearchLocal{"isSearchLocal", [] { return false; }, true};
inline constexpr Key<bool> currentOrderNormal{"currentOrderNormal", [] { return true; }, true};
inline constexpr Key<bool> currentOrderNormal2{"currentOrderNormal2", [] { return true; }, true};
inline constexpr Key<int> pullDownGesture{"pullDownGesture", [] { return 0; }, true};
// 0 Popular, 1 Library, 2 Topics; a stored value outside 0 to 2 is ignored by its readers.
inline constexpr Key<int> segseg{"segseg", [] { return 0; }, false};
// One phrase per voice-shortcut row; the shortcut screen fills missing rows with "".
inline constexpr Key<QStringList> siriPhrases{"siriPhrases", [] { return QStringList(); }, false};
// The version at which the store review was last requested; "" means never.
inline constexpr Key<QString> lastVersionPromptedForReviewKey{"lastVersionPromptedForReviewKey",
                                                              [] { return QString(); }, false};

// External addresses, each overridden by an environment variable.
inline constexpr Key<QString> directoryBaseURL{"directoryBaseURL",
                                               [] { return QStringLiteral("https://itunes.apple.com"); }, false};
inline constexpr Key<QString> cloudFolder{"cloudFolder", [] { return QString(); }, false};

// The stored value; nullopt when the key is missing or holds another type
// (an integer that does not fit an int counts as another type).
template <typename T>
std::optional<T> read(const Key<T>& key, const UserDefaults& defaults = UserDefaults::standard())
{
    const QString name = key.keyName();
    if constexpr (std::is_same_v<T, bool>) {
        return defaults.boolValue(name);
    } else if constexpr (std::is_same_v<T, int>) {
        const std::optional<qint64> value = defaults.intValue(name);
        if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
        return int(*value);
    } else if constexpr (std::is_same_v<T, double>) {
        return defaults.doubleValue(name);
    } else if constexpr (std::is_same_v<T, QString>) {
        return defaults.stringValue(name);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return defaults.dataValue(name);
    } else {
        static_assert(std::is_same_v<T, QStringList>);
        return defaults.stringListValue(name);
    }
}

// Writes the value with its stored type. False when the settings file could not be written.
template <typename T>
bool write(const Key<T>& key, const T& value, UserDefaults& defaults = UserDefaults::standard())
{
    if constexpr (std::is_same_v<T, int>) {
        return defaults.setInt(key.keyName(), value);
    } else {
        return defaults.set(key.keyName(), UserDefaults::Value(value));
    }
}

// The stored value, or the fallback when the key is missing or of another type; the fallback
// is stored then when the key says so (the main screen's load rule).
template <typename T>
T readOrFallback(const Key<T>& key, UserDefaults& defaults = UserDefaults::standard())
{
    if (std::optional<T> value = read(key, defaults)) {
        return *value;
    }
    const T fallback = key.fallback();
    if (key.storesFallback) {
        write(key, fallback, defaults);
    }
    return fallback;
}

// The directory's base address: $VELLORAPH_DIRECTORY_URL, else the stored text, else the default.
QString directoryBaseUrl(const UserDefaults& defaults = UserDefaults::standard());

// The folder a sync client keeps: $VELLORAPH_CLOUD_FOLDER, else the stored path. Nullopt when
// neither is set or the path is not absolute (then the cloud mirror is not available).
std::optional<QString> cloudFolderPath(const UserDefaults& defaults = UserDefaults::standard());

} // namespace SettingsKeys
