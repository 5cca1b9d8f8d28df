#pragma once
// Files of the documents folder, addressed by paths relative to it. Every write is atomic:
// the file is either replaced whole or left as it was. Paths that are absolute or climb out
// of the documents folder ("..") are refused.
#include <QByteArray>
#include <QFile>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace FileStorage {

// Encodes the value as JSON and replaces the file, creating missing folders.
// Fails (with *error) for a non-finite number, a refused path or a failed write.
bool save(const QString& relativePath, const QJsonValue& value, QString* error = nullptr);

// Replaces the file with the bytes as they are (downloaded audio), creating missing folders.
bool saveBytes(const QString& relativePath, const QByteArray& bytes, QString* error = nullptr);

// Reads and parses the file; nullopt (with *error) when it is missing or not JSON.
std::optional<QJsonValue> read(const QString& relativePath, QString* error = nullptr);

// The file's bytes as they are; nullopt (with *error) when it is missing, unreadable or not a
// regular file.
std::optional<QByteArray> readBytes(const QString& relativePath, QString* error = nullptr);

// Opens the file at the absolute path for reading when it is a regular file. It is opened
// without waiting, so that a FIFO in its place holds no thread, and checked once open, so
// that it cannot be swapped in between. False (with *error: the system's reason, or "not a
// regular file") otherwise.
bool openRegularFile(QFile& file, const QString& absolutePath, QString* error = nullptr);

// The bytes of the regular file at the absolute path (see openRegularFile), at most
// maxBytes of them when that is not negative; nullopt (with *error) when it cannot be read.
std::optional<QByteArray> readRegularFile(const QString& absolutePath, QString* error = nullptr, qint64 maxBytes = -1);

// Absolute path of an existing file or folder; nullopt when nothing exists there.
std::optional<QString> existingPath(const QString& relativePath);

// Deletes the file or folder (with its contents). Removing nothing is not a failure.
bool remove(const QString& relativePath, QString* error = nullptr);

// Deletes every item in the folder (an absolute path), folders with their contents; a
// symbolic link is removed, never followed. An item that cannot be deleted is skipped. Fails
// only when the folder cannot be listed; a folder that does not exist has nothing to delete.
bool clearFolder(const QString& folder, QString* error = nullptr);

// Absolute path for a relative one; nullopt when the path is refused.
std::optional<QString> absolutePath(const QString& relativePath);

// Writes every byte to an open file, going on after a short write, so that a failure comes
// with its reason in file.errorString() (a write that stops part-way, as on a disk that fills
// up, reports no error of its own; the next one does). False when not all bytes were written.
bool writeAll(QFileDevice& file, QByteArrayView bytes);

// Atomic write of bytes to an absolute path, creating missing folders.
bool writeFileAtomically(const QString& absolutePath, const QByteArray& bytes, QString* error = nullptr);

// Atomic copy of a regular file to an absolute path, creating missing folders; the file is
// read in pieces, never whole into memory.
bool copyFileAtomically(const QString& sourcePath, const QString& absolutePath, QString* error = nullptr);

} // namespace FileStorage
