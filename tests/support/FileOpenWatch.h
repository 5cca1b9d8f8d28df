#pragma once
// Tells whether anything opened a file since the watch began (Linux inotify), so a test can
// show that a reader did not follow a reference to it. A watch that does not see opens would
// let every such check pass, so the watch proves itself as it begins: it opens the file once
// and must see that open. When it cannot be set up, or does not see its own open, the test
// fails there, and opened() answers true.
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

class FileOpenWatch {
public:
    explicit FileOpenWatch(const QString& path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        const QByteArray name = QFile::encodeName(path);
        if (m_fd < 0 || inotify_add_watch(m_fd, name.constData(), IN_OPEN) < 0) {
            ADD_FAILURE() << "cannot watch " << name.constData() << " for opens: " << std::strerror(errno);
            return;
        }
        // Without waiting, as a FIFO may be watched too.
        const int probe = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe >= 0) {
            ::close(probe);
        }
        m_watching = probe >= 0 && seenOpens();
        if (!m_watching) {
            ADD_FAILURE() << "the watch of " << name.constData() << " did not see it opened";
        }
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

    // True once an open was seen (it stays true), and whenever the watch is not watching.
    bool opened()
    {
        m_opened = m_opened || seenOpens() || !m_watching;
        return m_opened;
    }

private:
    // Whether an open was reported since the last call.
    bool seenOpens()
    {
        bool seen = false;
        char events[4096];
        ssize_t read = 0;
        while ((read = ::read(m_fd, events, sizeof events)) > 0) {
            seen = true;
        }
        if (read < 0 && errno != EAGAIN) {
            ADD_FAILURE() << "the watch cannot be read: " << std::strerror(errno);
        }
        return seen;
    }

    int m_fd;
    bool m_watching = false;
    bool m_opened = false;
};
