#pragma once
// A folder on a disk of its own that the test fills up and makes room on again. As root it is
// a small tmpfs mounted for the test, and a write on the full disk fails as on any full disk
// ("No space left on device"). Where nothing can be mounted, filling it keeps every file of
// this process from growing ("File too large", a failed write by the same path).
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

class SmallDisk {
public:
    SmallDisk()
    {
        m_mounted = mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallDisk()
    {
        makeRoom();
        if (m_mounted) {
            umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    QString path() const { return m_dir.path(); }

    // The reason a write on the full disk fails with.
    QString fullReason() const
    {
        return m_mounted ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
    }

    void fill()
    {
        if (!m_mounted) {
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &m_limit), 0);
            m_handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit none = m_limit;
            none.rlim_cur = 0;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
            m_full = true;
            return;
        }
        QFile filler(fillerPath());
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) > 0) {
        }
        m_full = true;
    }

    void makeRoom()
    {
        if (!m_full) {
            return;
        }
        m_full = false;
        if (m_mounted) {
            QFile::remove(fillerPath());
        } else {
            setrlimit(RLIMIT_FSIZE, &m_limit);
            std::signal(SIGXFSZ, m_handler);
        }
    }

private:
    QString fillerPath() const { return m_dir.filePath(QStringLiteral(".filler")); }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    bool m_full = false;
    rlimit m_limit{};
    void (*m_handler)(int) = SIG_DFL;
};
