/*
 * Lays out and shows a single-section grid inside a scroll area. computeFrames turns the data
 * source's item count and the delegate's or layout's sizes into row-wrapped frames in content
 * coordinates and sets the scroll range from them. reloadData returns all current cells to the
 * reuse pool and then asks the data source for one cell per frame; placeCells positions them by
 * the scroll offset. Resizing recomputes the frames, and scrolling re-places the cells. A press
 * and a release on the same item select it.
 */
#include "platform/ui/CollectionView.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <cmath>

CollectionView::CollectionView(std::unique_ptr<CollectionViewFlowLayout> layout, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_layout(layout ? std::move(layout) : std::make_unique<CollectionViewFlowLayout>())
    , m_viewport(new View)
{
    setViewport(m_viewport);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CollectionView::setBackgroundColor(const Color& color)
{
    m_viewport->setBackgroundColor(color);
}

void CollectionView::setShowsVerticalScrollIndicator(bool shows)
{
    setVerticalScrollBarPolicy(shows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

CollectionViewCell* CollectionView::dequeueReusableCell(const QString& reuseIdentifier, const IndexPath&)
{
    bool made = false;
    CollectionViewCell* cell = m_reuse.dequeue(reuseIdentifier, &made);
    if (made) {
        // Only newly made cells are parented here; placeCells parents every shown cell again
        // anyway.
        cell->setParent(m_viewport);
    }
    return cell;
}

void CollectionView::computeFrames()
{
    m_layout->prepareLayout();
    m_frames.clear();
    // Only section 0 is asked for, and a negative count counts as zero.
    const int count = m_dataSource ? std::max(0, m_dataSource->numberOfItems(*this, 0)) : 0;
    const QMarginsF inset = m_layout->sectionInset;
    const double left = inset.left();
    const double right = viewportSize().width() - inset.right();
    double x = left;
    double y = inset.top();
    double lineHeight = 0.0;
    for (int i = 0; i < count; ++i) {
        QSizeF size = m_layout->itemSize;
        if (m_delegate) {
            size = m_delegate->sizeForItem(*this, IndexPath{0, i}).value_or(size);
        }
        // A new row when the item does not fit beside the previous ones.
        if (x > left && x + size.width() > right + 0.001) {
            x = left;
            y += lineHeight + m_layout->minimumLineSpacing;
            lineHeight = 0.0;
        }
        m_frames.emplace_back(x, y, size.width(), size.height());
        x += size.width() + m_layout->minimumInteritemSpacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    m_contentHeight = count > 0 ? y + lineHeight + inset.bottom() : 0.0;
    verticalScrollBar()->setPageStep(std::max(1, viewportSize().height()));
    // The scroll range is the content height minus the viewport height, rounded up and never below
    // 0.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_contentHeight - viewportSize().height()))));
}

void CollectionView::reloadData()
{
    for (CollectionViewCell* cell : m_cells) {
        cell->hide();
        m_reuse.keep(cell);
    }
    m_cells.clear();
    computeFrames();
    for (int i = 0; i < int(m_frames.size()); ++i) {
        // Without a data source, each frame gets a null cell, and placeCells skips null entries.
        CollectionViewCell* cell = m_dataSource ? m_dataSource->cellForItem(*this, IndexPath{0, i}) : nullptr;
        m_cells.push_back(cell);
    }
    placeCells();
}

void CollectionView::placeCells()
{
    const double offset = verticalScrollBar()->value();
    for (size_t i = 0; i < m_cells.size(); ++i) {
        if (CollectionViewCell* cell = m_cells[i]) {
            cell->setParent(m_viewport);
            cell->setFrame(m_frames[i].translated(0.0, -offset));
            cell->show();
        }
    }
}

QRectF CollectionView::frameForItem(int item) const
{
    return item >= 0 && item < numberOfItems() ? m_frames[size_t(item)] : QRectF();
}

CollectionViewCell* CollectionView::cellForItem(int item) const
{
    return item >= 0 && item < int(m_cells.size()) ? m_cells[size_t(item)] : nullptr;
}

std::optional<IndexPath> CollectionView::indexPathForItem(const QPointF& viewportPoint) const
{
    // Viewport points are shifted by the scroll offset into content coordinates; the first frame
    // that contains the point wins.
    const QPointF point = viewportPoint + QPointF(0.0, verticalScrollBar()->value());
    for (size_t i = 0; i < m_frames.size(); ++i) {
        if (m_frames[i].contains(point)) {
            return IndexPath{0, int(i)};
        }
    }
    return std::nullopt;
}

void CollectionView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width can change where rows wrap, so the frames are recomputed before the cells are
    // placed.
    computeFrames();
    placeCells();
}

void CollectionView::scrollContentsBy(int, int)
{
    placeCells();
    Views::contentMovedUnderPointer(m_viewport);
}

bool CollectionView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const auto indexPath = indexPathForItem(mouse->position());
        m_pressed = indexPath ? std::optional<int>(indexPath->row) : std::nullopt;
        // Both press and release return true, so the scroll area's base handling never sees them;
        // a selection needs the release on the same item as the press.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const auto indexPath = indexPathForItem(mouse->position());
        if (indexPath && m_pressed == indexPath->row && m_delegate) {
            m_delegate->didSelectItem(*this, *indexPath);
        }
        m_pressed.reset();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
