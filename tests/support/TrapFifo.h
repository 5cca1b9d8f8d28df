#pragma once
// A FIFO that tells whether the program waited on it. A reader's open blocks until a writer
// comes; after a second and a half a thread of the trap comes as that writer, every 20 ms,
// noting a blocked reader and letting it go on (to an empty file), so that a program that
// opens it stalls visibly but not for ever. An open that does not wait passes unnoticed.
#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class TrapFifo {
public:
    explicit TrapFifo(const QString& path)
        : path(path)
    {
        m_made = mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        m_writer = std::thread([this] { comeAsWriter(); });
    }
    ~TrapFifo()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_stopped.notify_all();
        m_writer.join();
    }
    TrapFifo(const TrapFifo&) = delete;
    TrapFifo& operator=(const TrapFifo&) = delete;

    // Whether mkfifo made it.
    bool isMade() const { return m_made; }

    bool opened()
    {
        std::lock_guard lock(m_mutex);
        comeAsWriterOnce();
        return m_opened;
    }

    const QString path;

private:
    // From 1.5 s on, every 20 ms.
    void comeAsWriter()
    {
        std::unique_lock lock(m_mutex);
        if (m_stopped.wait_for(lock, std::chrono::milliseconds(1500), [this] { return m_stopping; })) {
            return;
        }
        do {
            comeAsWriterOnce();
        } while (!m_stopped.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stopping; }));
    }

    // A writer's open that does not wait succeeds only while a reader has the FIFO open or waits
    // in its open, which it then lets go on (to an empty file). Whatever the program put in the
    // FIFO's place (a file saved there) does not count.
    void comeAsWriterOnce()
    {
        const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            struct stat status {};
            m_opened = m_opened || (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode));
            close(fd);
        }
    }

    bool m_made = false;
    bool m_opened = false; // under m_mutex
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::thread m_writer;
};
