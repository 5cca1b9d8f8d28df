#include "Services/CloudDataManager.h"

#include <QApplication>
#include <QMainWindow>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velloraph"));
    std::setlocale(LC_NUMERIC, "C"); // libmpv requires the C numeric locale
    CloudDataManager::installAsMirror(); // every successful save of a library file now mirrors

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velloraph"));
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}
