#include "platform/ui/Presentation.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Colors.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStyleHints>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int kLevelProperty = 0x444d; // an animated property of its own
constexpr double kShadowOpacity = 0.35;
// The longest time between the release and the press of an auto-repeat (the server stamps
// them one after the other, the same millisecond unless it is held up in between); far
// shorter than a hand takes to let go of a key and press it again.
constexpr quint64 kRepeatPairMs = 20;

// What a presented window takes of the input given to it. Pointer and touch presses (with
// their releases, double clicks and context-menu clicks) are eaten until its presentation has
// finished: a double click is a pointer gesture, and its second click must not land on what
// the first one opened. Keys are no part of that and reach the window at once, in the order
// they are typed, except a key that was already down when the presentation began: its
// auto-repeats and its release were meant for what was in front before.
class InputHold : public QObject {
public:
    explicit InputHold(QWidget* window)
        : QObject(window)
        , m_window(window)
        , m_length(std::max(int(std::lround(Presentation::duration * 1000)),
                            QGuiApplication::styleHints()->mouseDoubleClickInterval()))
    {
        setObjectName(name());
        m_since.start();
        qApp->installEventFilter(this);
    }

    ~InputHold() override
    {
        if (qApp) {
            qApp->removeEventFilter(this);
        }
    }

    bool isHolding() const { return m_since.elapsed() < m_length; }

    // The hold of a window, if any (found by name: the class has no meta-object of its own).
    static InputHold* of(const QWidget* window)
    {
        return static_cast<InputHold*>(window->findChild<QObject*>(name(), Qt::FindDirectChildrenOnly));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool pointer = isPointerPress(event);
        const bool key = isKey(event->type());
        if ((!pointer && !key) || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != m_window) {
            return false;
        }
        return pointer ? isHolding() : isFromBefore(static_cast<QKeyEvent*>(event));
    }

private:
    static QString name() { return QStringLiteral("presentationInputHold"); }

    static bool isPointerPress(const QEvent* event)
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        case QEvent::ContextMenu:
            return static_cast<const QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Keyboard;
        default:
            return false;
        }
    }

    static bool isKey(QEvent::Type type)
    {
        return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
    }

    // Whether a key event belongs to a key that has not been pressed since the presentation
    // began, so was held down from before. Such a key stays from before through its
    // auto-repeats until a press that is no repeat: the X server sends each repeat as a release
    // and a press of the key, one right after the other, and Qt marks the pair as a repeat
    // only when it has read both by the time it takes the release, so a press that comes at
    // once after a release of its key is a repeat whatever its mark says. A key once pressed
    // here stays counted: the same event reaches the filter again for each parent it is
    // passed on to.
    bool isFromBefore(const QKeyEvent* key)
    {
        if (m_lastRelease && m_lastRelease->key != key->key()) {
            m_lastRelease.reset(); // another key came in between
        }
        if (m_pressedHere.contains(key->key())) {
            return false;
        }
        if (key->type() == QEvent::KeyRelease) {
            m_lastRelease = Release{key->key(), key->timestamp()};
            return true;
        }
        if (key->isAutoRepeat() || isRepeatAfterRelease(key)) {
            return true;
        }
        if (key->type() == QEvent::KeyPress) {
            m_pressedHere.insert(key->key());
        }
        return false; // a shortcut override comes just before a fresh press
    }

    // Whether a press (or its shortcut override) follows the release of its key at once.
    bool isRepeatAfterRelease(const QKeyEvent* press) const
    {
        return m_lastRelease && press->timestamp() - m_lastRelease->time < kRepeatPairMs;
    }

    struct Release {
        int key;
        quint64 time;
    };

    QWidget* m_window;
    int m_length;
    QElapsedTimer m_since;
    QSet<int> m_pressedHere;
    std::optional<Release> m_lastRelease; // of a key from before, when no other key came since
};

// A view under the sheet that casts its soft shadow (its parent, the dimming, paints the shadow
// of its rounded background) but paints nothing itself: the sheet's cut corners show the
// dimmed window.
class ShadowCaster : public View {
public:
    explicit ShadowCaster(View* parent)
        : View(parent)
    {
        setBackgroundColor(Colors::black());
        setCornerRadius(SheetWindow::cornerRadius);
        setShadow({QColor(Qt::black), 0.0, QPointF(0, 8), 30});
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// The sheet's edge, drawn over its content: a hairline along the rounded outline, which also
// smooths the outline's cut pixels.
class SheetEdge : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Colors::separator().resolved(), 1.0));
        painter.setBrush(Qt::NoBrush);
        const double r = SheetWindow::cornerRadius;
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
};

// A form sheet's size on a tablet, kept inside the presenter's window.
QSize sheetSize(const QWidget* presenterWindow)
{
    QSize size(540, 620);
    if (presenterWindow && presenterWindow->isVisible()) {
        const QSize window = presenterWindow->size();
        size = size.boundedTo(window - QSize(40, 40)).expandedTo(QSize(320, 320)).boundedTo(window);
    }
    return size;
}

} // namespace

namespace Presentation {

void holdInput(QWidget* window)
{
    delete InputHold::of(window);
    new InputHold(window);
}

bool isHoldingInput(const QWidget* window)
{
    const InputHold* hold = window ? InputHold::of(window) : nullptr;
    return hold && hold->isHolding();
}

QWidget* applicationWindow(const QWidget* view)
{
    QWidget* window = view->window();
    while (window->windowType() == Qt::Dialog && window->parentWidget()) {
        window = window->parentWidget()->window();
    }
    return window;
}

QRect contentArea(const QWidget* view)
{
    const QWidget* window = applicationWindow(view);
    const auto* main = qobject_cast<const QMainWindow*>(window);
    const QWidget* content = main && main->centralWidget() ? main->centralWidget() : window;
    return {content->mapToGlobal(QPoint(0, 0)), content->size()};
}

} // namespace Presentation

DimmingView::DimmingView(QWidget* window)
    : View(window)
    , m_shadowCaster(new ShadowCaster(this))
{
    setGeometry(window->rect());
    window->installEventFilter(this);
    raise();
    show();
    fadeTo(Presentation::dimmingAlpha, {});
}

void DimmingView::setSheetArea(const QRect& area)
{
    m_shadowCaster->setGeometry(area);
    m_shadowCaster->show();
    update();
}

void DimmingView::fadeOut()
{
    QPointer<DimmingView> guard(this);
    fadeTo(0.0, [guard] {
        if (guard) {
            guard->deleteLater();
        }
    });
}

void DimmingView::fadeTo(double level, std::function<void()> done)
{
    const double from = m_level;
    Animation::animate(
        Presentation::duration, 0.0, {Animation::Curve::EaseOut},
        [this, from, level] {
            Animation::change(this, kLevelProperty, from, level, [](double a, double b, double t) { return a + (b - a) * t; },
                              [](QWidget* widget, double shown) { static_cast<DimmingView*>(widget)->setLevel(shown); });
        },
        [done = std::move(done)](bool finished) {
            if (finished && done) {
                done();
            }
        });
}

bool DimmingView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if (watched == parentWidget() && event->type() == QEvent::ChildAdded) {
        QTimer::singleShot(0, this, [this] { raise(); }); // stays above what the window adds later
    }
    return View::eventFilter(watched, event);
}

void DimmingView::paintContent(QPainter& painter, const QRectF& bounds)
{
    QColor black(Qt::black);
    black.setAlphaF(float(m_level));
    painter.fillRect(bounds, black);
}

void DimmingView::setLevel(double level)
{
    m_level = level;
    // The shadow fades with the dimming.
    View::Shadow shadow = m_shadowCaster->shadow();
    shadow.opacity = kShadowOpacity * level / Presentation::dimmingAlpha;
    m_shadowCaster->setShadow(shadow);
    update();
}

SheetWindow::SheetWindow(QWidget* presenterWindow, QWidget* content)
    : QWidget(presenterWindow, Qt::Dialog | Qt::FramelessWindowHint)
    , m_presenterWindow(presenterWindow)
{
    setWindowModality(Qt::WindowModal);
    auto* edge = new SheetEdge(this);
    content->setParent(this);
    content->stackUnder(edge);
    edge->setAttribute(Qt::WA_TransparentForMouseEvents);
    edge->setObjectName(QStringLiteral("sheetEdge"));
    setObjectName(QStringLiteral("sheet"));
    presenterWindow->installEventFilter(this);
    place();
}

SheetWindow::~SheetWindow()
{
    if (m_dimming) {
        m_dimming->fadeOut();
    }
}

void SheetWindow::place()
{
    const QSize size = sheetSize(m_presenterWindow);
    resize(size);
    if (m_presenterWindow && m_presenterWindow->isVisible()) {
        QRect area(QPoint(), size);
        area.moveCenter(m_presenterWindow->geometry().center());
        move(area.topLeft());
    }
}

void SheetWindow::followGeometry()
{
    const double r = cornerRadius;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), r, r);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->setGeometry(rect()); // the content and the edge over it
    }
    if (m_dimming && m_presenterWindow) {
        m_dimming->setSheetArea(QRect(m_presenterWindow->mapFromGlobal(geometry().topLeft()), size()));
    }
}

void SheetWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_presenterWindow && !m_dimming) {
        m_dimming = new DimmingView(m_presenterWindow);
    }
    followGeometry();
    Presentation::holdInput(this);
}

void SheetWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_dimming) {
        m_dimming->fadeOut();
        m_dimming = nullptr;
    }
}

void SheetWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followGeometry();
}

void SheetWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    followGeometry();
}

bool SheetWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_presenterWindow && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}
