#pragma once
// A vertical scroll bar drawn as the platform's scroll indicator: a thin rounded handle in
// the label colour, no groove and no arrows. It scrolls, pages and drags like any scroll bar.
// Drawing the handle alone keeps it cheap to repaint on every frame of a scroll: the desktop
// style's bar, with its gradients, costs more to draw than the rows it scrolls.
#include <QScrollBar>

class QAbstractScrollArea;

class ScrollIndicator : public QScrollBar {
    Q_OBJECT
public:
    explicit ScrollIndicator(QWidget* parent = nullptr);

    // Becomes the area's vertical bar, with the steps of the bar it replaces.
    static ScrollIndicator* install(QAbstractScrollArea& area);

protected:
    void paintEvent(QPaintEvent* event) override;
};
