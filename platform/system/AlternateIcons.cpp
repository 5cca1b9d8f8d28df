/*
 * Keeps the declared icon files and the icon now shown in one function-local static that every
 * call reads and writes. declare fills it and shows the name read back from the choice file.
 * setAlternateIconName checks the name, shows it at once and then rewrites the file, so the window
 * icon changes even when saving fails.
 */
#include "platform/system/AlternateIcons.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileStorage.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

namespace {

struct Declared {
    QString primaryFile;
    QHash<QString, QString> alternateFiles;
    std::optional<QString> shown;
};

Declared& declared()
{
    static Declared icons;
    return icons;
}

// Records the choice before setting the window icon for the whole application; callers check the
// name first, because an undeclared name would give an empty path.
void show(const std::optional<QString>& name)
{
    Declared& icons = declared();
    icons.shown = name;
    QApplication::setWindowIcon(QIcon(name ? icons.alternateFiles.value(*name) : icons.primaryFile));
}

std::optional<QString> rememberedName()
{
    QFile file(AlternateIcons::choiceFile());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QString name = QString::fromUtf8(file.readAll()).trimmed();
    // A missing file, or a name not among the declared alternates, gives nullopt, which shows the
    // primary icon.
    return declared().alternateFiles.contains(name) ? std::optional<QString>(name) : std::nullopt;
}

} // namespace

QString AlternateIcons::choiceFile()
{
    return AppPaths::configDir() + QStringLiteral("/AlternateIcon");
}

void AlternateIcons::declare(const QString& primaryIconFile, const QHash<QString, QString>& alternateIconFiles)
{
    declared().primaryFile = primaryIconFile;
    declared().alternateFiles = alternateIconFiles;
    show(rememberedName());
}

std::optional<QString> AlternateIcons::alternateIconName()
{
    return declared().shown;
}

void AlternateIcons::setAlternateIconName(const std::optional<QString>& name,
                                          const std::function<void(const std::optional<QString>& error)>& completion)
{
    std::optional<QString> error;
    if (name && !declared().alternateFiles.contains(*name)) {
        error = QStringLiteral("no alternate icon named ") + *name;
    } else {
        show(name);
        QString writeError;
        // A failed save is only logged: the icon is already shown, and the completion still gets
        // nullopt.
        if (!FileStorage::writeFileAtomically(choiceFile(), name.value_or(QString()).toUtf8(), &writeError)) {
            Console::print(QStringLiteral("error saving icon choice: ") + writeError);
        }
    }
    if (completion) {
        completion(error);
    }
}
