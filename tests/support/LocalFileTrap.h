#pragma once
// Local files that outside data may name (an artwork or feed address "file:///..."), each of
// which tells whether the program opened it: a picture, watched for opens, and a FIFO, which
// notes a reader that waited on it (TrapFifo).
#include "support/FileOpenWatch.h"
#include "support/TrapFifo.h"

#include <QImage>
#include <QTemporaryDir>
#include <memory>

class LocalFileTrap {
public:
    LocalFileTrap()
    {
        QImage(8, 8, QImage::Format_RGB32).save(picturePath, "PNG");
        m_pictureWatch = std::make_unique<FileOpenWatch>(picturePath);
    }
    LocalFileTrap(const LocalFileTrap&) = delete;
    LocalFileTrap& operator=(const LocalFileTrap&) = delete;

    bool pictureOpened() { return m_pictureWatch->opened(); }
    bool fifoOpened() { return m_fifo.opened(); }

    QTemporaryDir dir;
    const QString picturePath = dir.filePath(QStringLiteral("picture.png"));
    const QString fifoPath = dir.filePath(QStringLiteral("artwork.fifo"));

private:
    std::unique_ptr<FileOpenWatch> m_pictureWatch; // from once the picture is written
    TrapFifo m_fifo{fifoPath};
};
