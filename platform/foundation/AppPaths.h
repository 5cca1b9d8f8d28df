#pragma once
// Where Velloraph keeps its files, following the XDG base directories
// (each XDG_* variable overrides its default, which is how tests get private folders).
#include <QString>

namespace AppPaths {

QString documentsDir(); // $XDG_DATA_HOME/Velloraph/Documents: the library files and downloads
QString configDir();    // $XDG_CONFIG_HOME/Velloraph
QString settingsFile(); // configDir()/UserDefaults.json
QString cacheDir();     // $XDG_CACHE_HOME/Velloraph
QString tempDir();      // the system's temporary folder

} // namespace AppPaths
