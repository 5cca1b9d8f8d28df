#pragma once
// How presented things come onto the screen: sheets, action sheets, alerts and menus.
//
// While one is being presented it takes no click or touch, as on the platform, which blocks
// pointer input during a presentation transition; the hold lasts at least as long as the
// system would still pair a press with the one before it as a double click. So the second
// click of a double click on an entry that opens another sheet never lands on the entry of
// the new sheet under the pointer, and an entry acts only on a press and a release that both
// came after it was shown. Keys are no part of a double click: they reach what is presented
// from the moment it is shown, in the order typed, but a key that was already held down when
// it was presented (its auto-repeats and its release) never acts inside it.
//
// A presented screen's sheet is a frameless window-modal window centred over the presenter's
// window and never larger than it, with rounded corners and an edge; the window behind is
// dimmed (40 % black, faded in and out with the presentation) and carries the sheet's soft
// shadow. The sheet follows the window when that moves or changes size.
#include "platform/ui/View.h"

#include <QPointer>

namespace Presentation {

// Seconds a presentation (the fade of the dimming) takes.
constexpr double duration = 0.3;
// How dark the dimming is when fully shown.
constexpr double dimmingAlpha = 0.4;

// Holds back the clicks and touches given to `window` (a top-level widget: a sheet, a popup,
// a menu) from now until its presentation has finished, and from now on the keys that are
// already held down.
void holdInput(QWidget* window);
// Whether `window` still holds its clicks and touches back.
bool isHoldingInput(const QWidget* window);

// The application window a view belongs to: a sheet counts as the window it was presented over.
QWidget* applicationWindow(const QWidget* view);
// Where a popup presented from a view may lie, in screen coordinates: the application window's
// content, below its menu bar and toolbar (the whole window while it is not shown).
QRect contentArea(const QWidget* view);

} // namespace Presentation

// The dimming of a window behind a sheet, with the sheet's shadow where the sheet lies.
class DimmingView : public View {
    Q_OBJECT
public:
    explicit DimmingView(QWidget* window);

    // The sheet's area in the dimmed window's coordinates (where its shadow falls).
    void setSheetArea(const QRect& area);
    // The black's current strength, 0 to `Presentation::dimmingAlpha`.
    double level() const { return m_level; }
    // Fades out, then deletes itself.
    void fadeOut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintContent(QPainter& painter, const QRectF& bounds) override;

private:
    void fadeTo(double level, std::function<void()> done);
    void setLevel(double level);

    View* m_shadowCaster;
    double m_level = 0.0;
};

class SheetWindow : public QWidget {
    Q_OBJECT
public:
    // A sheet over `presenterWindow` showing `content`; it opens when shown.
    SheetWindow(QWidget* presenterWindow, QWidget* content);
    ~SheetWindow() override;

    static constexpr double cornerRadius = 12.0;

    DimmingView* dimmingView() const { return m_dimming; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void place();
    void followGeometry();

    QPointer<QWidget> m_presenterWindow;
    QPointer<DimmingView> m_dimming;
};
