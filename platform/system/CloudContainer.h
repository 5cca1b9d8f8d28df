#pragma once
// The synced-folder container: the library mirror lives in a folder of our own inside a
// folder that a sync client keeps (Nextcloud, Syncthing, Dropbox …). The user picks that
// folder with the setting "cloudFolder" (an absolute path), which the environment variable
// VELLORAPH_CLOUD_FOLDER overrides. The container is "<cloudFolder>/Velloraph"; the mirror
// itself is its "Documents" folder. Nothing is ever written into the chosen folder itself.
#include <QString>
#include <optional>

namespace CloudContainer {

// The chosen folder: the environment override when set, else the setting; nullopt when
// neither gives an absolute path.
std::optional<QString> chosenFolder();

// "<chosen folder>/Velloraph", created when missing. nullopt (no container) when no folder
// is chosen, the chosen folder does not exist, the container cannot be created, or the
// container's "Documents" would overlap the application's own documents folder (mirroring
// a folder into itself would empty it).
std::optional<QString> containerPath();

// The mirror folder inside a container: "<container>/Documents".
QString documentsPath(const QString& container);

} // namespace CloudContainer
