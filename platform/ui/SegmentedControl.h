#pragma once
// A row of segments with titles; clicking one selects it and reports the new index.
#include "platform/ui/View.h"

#include <QFont>
#include <QStringList>

class SegmentedControl : public View {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& titles = {}, QWidget* parent = nullptr);

    int numberOfSegments() const { return int(m_titles.size()); }
    QString titleForSegment(int index) const { return m_titles.value(index); }
    void setTitles(const QStringList& titles);
    // -1: none selected. Setting it does not report a change.
    int selectedSegmentIndex() const { return m_selected; }
    void setSelectedSegmentIndex(int index);
    void setSelectedSegmentTintColor(const Color& color);
    void setFont(const QFont& font);

    QRectF segmentRect(int index) const;
    QSize sizeHint() const override;

signals:
    void valueChanged(int index);

protected:
    void paintContent(QPainter& painter, const QRectF& bounds) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int segmentAt(const QPointF& point) const;

    QStringList m_titles;
    int m_selected = -1;
    std::optional<Color> m_selectedTint;
    QFont m_font;
};
