#pragma once
// The commands the desktop may send to the player (media keys, the panel's controls): play,
// pause, skip forward and skip backward. Each has an enabled switch, its preferred skip
// intervals and one handler that answers success or command failed. The MPRIS service calls
// `dispatch` when such a command arrives.
#include <QList>
#include <QObject>
#include <array>
#include <functional>

enum class RemoteCommandKind { Play, Pause, SkipForward, SkipBackward };

enum class RemoteCommandStatus { Success = 0, CommandFailed = 200, NoSuchContent = 100, Disabled = -1 };

class RemoteCommandCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<RemoteCommandStatus()>;

    static RemoteCommandCenter& shared();

    RemoteCommandCenter() = default;

    void setEnabled(RemoteCommandKind kind, bool enabled);
    bool isEnabled(RemoteCommandKind kind) const { return command(kind).enabled; }
    void setPreferredIntervals(RemoteCommandKind kind, const QList<double>& seconds);
    QList<double> preferredIntervals(RemoteCommandKind kind) const { return command(kind).intervals; }
    void setHandler(RemoteCommandKind kind, Handler handler);

    // Runs the command's handler; a disabled command or one without a handler is Disabled.
    RemoteCommandStatus dispatch(RemoteCommandKind kind);

signals:
    void commandsChanged(); // enabled switches or intervals changed

private:
    struct Command {
        bool enabled = false;
        QList<double> intervals;
        Handler handler;
    };
    Command& command(RemoteCommandKind kind) { return m_commands[size_t(kind)]; }
    const Command& command(RemoteCommandKind kind) const { return m_commands[size_t(kind)]; }

    std::array<Command, 4> m_commands;
};
