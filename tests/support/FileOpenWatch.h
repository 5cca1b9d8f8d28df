#pragma once
// Tells whether anything opened a file since the watch began (Linux inotify), so a test can
// show that a reader did not follow a reference to it.
#include <QFile>
#include <QString>
#include <sys/inotify.h>
#include <unistd.h>

class FileOpenWatch {
public:
    explicit FileOpenWatch(const QString& path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        , m_watching(m_fd >= 0 && inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) >= 0)
    {
    }
    ~FileOpenWatch()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileOpenWatch(const FileOpenWatch&) = delete;
    FileOpenWatch& operator=(const FileOpenWatch&) = delete;

    bool isWatching() const { return m_watching; }

    // True once an open was seen; it stays true.
    bool opened()
    {
        char events[4096];
        while (::read(m_fd, events, sizeof events) > 0) {
            m_opened = true;
        }
        return m_opened;
    }

private:
    int m_fd;
    bool m_watching;
    bool m_opened = false;
};
