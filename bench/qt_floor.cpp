// The floor of start-up for bench/startup: a bare Qt Widgets program that shows one window of
// the main window's size and prints "first-frame <ms since main>" once its first frame is
// painted, as the program does under VELLORAPH_STARTUP_PROBE. Not a measurement on its own.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <cstdio>

namespace {

// Prints once, after the paint pass in which the window first paints.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* window, QElapsedTimer sinceMain)
        : m_window(window)
        , m_sinceMain(sinceMain)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = event->type() == QEvent::Paint ? qobject_cast<QWidget*>(watched) : nullptr;
        if (widget && widget->window() == m_window) {
            qApp->removeEventFilter(this);
            QMetaObject::invokeMethod(
                qApp,
                [sinceMain = m_sinceMain] {
                    std::printf("first-frame %lld\n", sinceMain.elapsed());
                    std::fflush(stdout);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* m_window;
    QElapsedTimer m_sinceMain;
};

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Floor"));
    window.resize(1280, 800);
    FirstPaint probe(&window, sinceMain);
    window.show();
    return QApplication::exec();
}
