#pragma once
// The address a file was downloaded from, kept with the file itself in the freedesktop
// extended attribute "user.xdg.origin.url" (file managers show it). Not every file system
// keeps extended attributes; there the file records no address.
#include <QString>
#include <optional>

namespace FileOrigin {

// The address the file records; nullopt when it records none or cannot be read.
std::optional<QString> read(const QString& path);

// Records the address with the file; false when the file system keeps no extended attributes
// or the file cannot be written.
bool write(const QString& path, const QString& address);

} // namespace FileOrigin
