#pragma once
// The synced-folder container: the library mirror lives in a folder of our own inside a
// folder that a sync client keeps (Nextcloud, Syncthing, Dropbox …), chosen by the user.
// The container is "<chosen folder>/Velloraph"; the mirror itself is its "Documents" folder.
// Nothing is ever written into the chosen folder itself.
#include <QString>
#include <optional>

namespace CloudContainer {

// "<chosen folder>/Velloraph", created when missing. nullopt (no container) when no folder
// is chosen, the chosen folder is not an existing absolute folder, the container cannot be
// created, or the container's "Documents" would overlap the application's own documents
// folder (mirroring a folder into itself would empty it).
std::optional<QString> containerPath(const std::optional<QString>& chosenFolder);

// The mirror folder inside a container: "<container>/Documents".
QString documentsPath(const QString& container);

} // namespace CloudContainer
