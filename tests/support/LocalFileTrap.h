#pragma once
// Local files that outside data may name (an artwork or feed address "file:///..."), each of
// which tells whether the program opened it: a picture, watched for opens, and a FIFO,
// whose open blocks until a writer comes. After a second and a half a thread of the trap comes
// as that writer, noting a blocked reader, so that a program that opens it stalls visibly but
// not for ever.
#include "support/FileOpenWatch.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class LocalFileTrap {
public:
    LocalFileTrap()
    {
        QImage(8, 8, QImage::Format_RGB32).save(picturePath, "PNG");
        m_pictureWatch = std::make_unique<FileOpenWatch>(picturePath);
        mkfifo(QFile::encodeName(fifoPath).constData(), 0600);
        m_writer = std::thread([this] { comeAsWriter(); });
    }
    ~LocalFileTrap()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_stopped.notify_all();
        m_writer.join();
    }
    LocalFileTrap(const LocalFileTrap&) = delete;
    LocalFileTrap& operator=(const LocalFileTrap&) = delete;

    bool pictureOpened() { return m_pictureWatch->opened(); }
    bool fifoOpened()
    {
        std::lock_guard lock(m_mutex);
        comeAsWriterOnce();
        return m_fifoOpened;
    }

    QTemporaryDir dir;
    const QString picturePath = dir.filePath(QStringLiteral("picture.png"));
    const QString fifoPath = dir.filePath(QStringLiteral("artwork.fifo"));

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
    // in its open, which it then lets go on (to an empty file).
    void comeAsWriterOnce()
    {
        const int fd = open(QFile::encodeName(fifoPath).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            m_fifoOpened = true;
            close(fd);
        }
    }

    std::unique_ptr<FileOpenWatch> m_pictureWatch; // from once the picture is written
    bool m_fifoOpened = false; // under m_mutex
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::thread m_writer;
};
