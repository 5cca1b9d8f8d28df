#pragma once
// A wheel of text rows with the chosen row in the band across its middle. Titles are asked
// for only as rows come into view, so a wheel may hold hundreds of thousands of rows.
//
// The mouse wheel turns it a row a notch (with Shift a page), a drag turns it and a flick
// carries on, a click on a row turns it there, and the arrow, page, Home and End keys move it.
// Each time it comes to rest after such a move, the choice handler gets the row it rests on.
#include "platform/ui/View.h"

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

class QVariantAnimation;

class PickerView : public View {
    Q_OBJECT
public:
    using TitleForRow = std::function<QString(int row)>;
    using ChoiceHandler = std::function<void(int row)>;

    static constexpr double rowHeight = 32.0;

    explicit PickerView(QWidget* parent = nullptr);

    // The rows and where their titles come from; the first row becomes the chosen one.
    void setRows(int count, TitleForRow titleForRow);
    int numberOfRows() const { return m_count; }
    QString titleForRow(int row) const;

    // The row in the band (the nearest while the wheel turns).
    int selectedRow() const;
    // Turns the wheel to the row without reporting it (a preselection).
    void selectRow(int row);

    void setChoiceHandler(ChoiceHandler handler) { m_choice = std::move(handler); }
    // Rows one page key or one Shift-notch moves (default 10).
    void setPageStep(int rows) { m_pageStep = std::max(1, rows); }

    QSize sizeHint() const override { return {280, 216}; }

protected:
    void paintContent(QPainter& painter, const QRectF& bounds) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double clamped(double offset) const;
    void setOffset(double offset);
    // Turns to the row, animated, then comes to rest there.
    void turnTo(double row, int milliseconds);
    // Ends the turn on the nearest row and reports it.
    void comeToRest();

    int m_count = 0;
    TitleForRow m_title;
    double m_offset = 0.0; // the row under the band's centre, fractional while turning
    int m_pageStep = 10;
    ChoiceHandler m_choice;

    QTimer m_restTimer; // after the last notch or key, the wheel is at rest
    QVariantAnimation* m_turn;
    double m_wheelNotches = 0.0;
    bool m_dragging = false;
    bool m_dragged = false;
    double m_pressY = 0.0;
    double m_pressOffset = 0.0;
    double m_lastY = 0.0;
    double m_velocity = 0.0; // rows per second while dragging
    QElapsedTimer m_lastMove;
};
