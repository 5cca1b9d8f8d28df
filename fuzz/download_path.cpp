// Episode titles from feeds become file names: no title may lead outside the downloads folder,
// give a name too long for the file system or carry a control character into it.
#include "FuzzSupport.h"
#include "Services/DownloadPaths.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/FileStorage.h"

#include <QDir>
#include <QFile>
#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The title as UTF-16 code units, so lone surrogates and NULs come too.
    const QString title(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    const QString downloads = AppPaths::documentsDir() + QStringLiteral("/downloaded/");
    for (const QString& extension : {DownloadPaths::mp3Extension, DownloadPaths::m4aExtension}) {
        const std::optional<QString> relative = DownloadPaths::relativePath(title, extension);
        if (!relative) {
            continue;
        }
        const std::optional<QString> absolute = FileStorage::absolutePath(*relative);
        Fuzz::check(absolute.has_value(), "a download path the file storage refuses", *relative);
        const QString clean = QDir::cleanPath(*absolute);
        Fuzz::check(clean.startsWith(downloads) && !clean.mid(downloads.size()).contains(u'/')
                        && clean.size() > downloads.size(),
                    "a title that leads outside the downloads folder", *relative);
        Fuzz::check(clean.endsWith(extension), "a download path without its extension", *relative);
        const QString name = clean.mid(downloads.size());
        Fuzz::check(QFile::encodeName(name).size() <= 255, "a download file name longer than 255 bytes", *relative);
        Fuzz::check(std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; }),
                    "a control character in a download file name", *relative);
    }
    return 0;
}
