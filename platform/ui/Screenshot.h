#pragma once
// Renders a widget (or a whole window) to a PNG, for tests and for looking at screens.
#include <QImage>
#include <QString>

class QWidget;

namespace Screenshot {

// The widget as drawn now, at the device pixel ratio.
QImage render(QWidget* widget, double devicePixelRatio = 1.0);
// Saves it as "<name>.png" in `folder` (default: "screenshots" beside the running
// program, i.e. in the build folder) and returns the file's path, or an empty text when
// it could not be written.
QString save(QWidget* widget, const QString& name, const QString& folder = {});
// The same for an image already rendered (several windows put together).
QString saveImage(const QImage& image, const QString& name, const QString& folder = {});

} // namespace Screenshot
