/*
 * Draws a widget into a transparent image at a chosen pixel ratio and writes images as PNG files;
 * `save` renders at ratio 2 and hands the result to `saveImage`, which makes the folder and writes
 * the file.
 */
#include "platform/ui/Screenshot.h"

#include "platform/foundation/Console.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QSaveFile>
#include <QWidget>

namespace Screenshot {

QImage render(QWidget* widget, double devicePixelRatio)
{
    // The pixel size scales with the ratio; for example, a 200×100 widget at 2.0 gives 400×200
    // pixels, and setting the ratio lets the painter keep working in widget coordinates.
    QImage image(widget->size() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // Anything the widget leaves unpainted stays transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

QString save(QWidget* widget, const QString& name, const QString& folder)
{
    return saveImage(render(widget, 2.0), name, folder);
}

QString saveImage(const QImage& image, const QString& name, const QString& folder)
{
    const QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots") : folder;
    if (!QDir().mkpath(dir)) {
        Console::print(QStringLiteral("screenshot folder not writable: ") + dir);
        return {};
    }
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves no half-written PNG at `path`.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        Console::print(QStringLiteral("screenshot not written: ") + path);
        return {};
    }
    return path;
}

} // namespace Screenshot
