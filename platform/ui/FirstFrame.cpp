#include "platform/ui/FirstFrame.h"

#include "platform/foundation/MainQueue.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

const char* const paintedProperty = "velloraphFirstFramePainted";
const char* const watchProperty = "velloraphFirstFrameWatch";

// Watches the application's paint events until one of the window's widgets paints, then
// runs the calls in the order they were made.
class Watch : public QObject {
public:
    explicit Watch(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        qApp->installEventFilter(this);
    }

    void add(std::function<void()> done) { m_calls.append(std::move(done)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = event->type() == QEvent::Paint ? qobject_cast<QWidget*>(watched) : nullptr;
        if (widget && widget->window() == m_window) {
            qApp->removeEventFilter(this);
            m_window->setProperty(paintedProperty, true);
            m_window->setProperty(watchProperty, QVariant());
            // The frame is out when the paint pass that sent this event ends.
            MainQueue::async([window = QPointer<QWidget>(m_window), calls = std::move(m_calls)] {
                for (const auto& call : calls) {
                    if (!window) {
                        return;
                    }
                    call();
                }
            });
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
    QList<std::function<void()>> m_calls;
};

} // namespace

namespace FirstFrame {

void whenPainted(QWidget* window, std::function<void()> done)
{
    if (window->property(paintedProperty).toBool()) {
        done();
        return;
    }
    auto* watch = static_cast<Watch*>(window->property(watchProperty).value<QObject*>());
    if (!watch) {
        watch = new Watch(window);
        window->setProperty(watchProperty, QVariant::fromValue<QObject*>(watch));
    }
    watch->add(std::move(done));
}

} // namespace FirstFrame
