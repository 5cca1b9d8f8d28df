#pragma once
// The application's icon and the alternate icons it declares, each drawn from an image file
// (a resource path). Choosing one shows it on every window at once and remembers it, so the
// next start shows it from the first frame; the primary icon is chosen with no name. The
// choice is the system's state, kept beside the settings file and not in it.
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace AlternateIcons {

// Declares the icons (once, at start-up) and shows the one remembered from an earlier run;
// a remembered name that is no longer declared gives the primary icon.
void declare(const QString& primaryIconFile, const QHash<QString, QString>& alternateIconFiles);

// The alternate icon shown now; nullopt for the primary one.
std::optional<QString> alternateIconName();

// Shows the named alternate icon (nullopt: the primary one) and remembers it. An undeclared
// name changes nothing; the completion, when given, gets the error or nullopt.
void setAlternateIconName(const std::optional<QString>& name,
                          const std::function<void(const std::optional<QString>& error)>& completion = {});

// The file that remembers the choice.
QString choiceFile();

} // namespace AlternateIcons
