#pragma once
// The audio session of the program. The desktop's sound server needs no category or
// activation, so configuring the session always succeeds and changes nothing. Audio route
// changes (the output device list or the chosen device) are posted by the audio player as
// the notification `routeChangeNotification`.
#include <QString>

class AudioSession {
public:
    enum class Category { Playback };
    enum class Mode { SpokenAudio, Default };

    static inline const QString routeChangeNotification = QStringLiteral("AudioSessionRouteChange");

    static AudioSession& shared();

    bool setCategory(Category category, Mode mode, QString* error = nullptr);
    bool setActive(bool active, QString* error = nullptr);
};
