/*
 * A scrolling list of sections of rows whose geometry is kept as per-row heights, turned into
 * section tops and row tops and then into the scroll range. rebuild asks the data source for
 * counts and the delegate for header heights and fixed row heights; rows with no fixed height are
 * measured by their cell the first time they show at the current width. layoutVisible finds the
 * rows in the viewport, keeps the cells already showing them, asks the data source for the others,
 * measures, repeats while heights change, and returns the leftover cells to the reuse pool;
 * section headers are made and dropped the same way and pin to the top in the plain style.
 * Presses, moves and releases on the viewport select a row or, past a small movement, start a
 * drag. A drag lifts a picture of the row, asks the delegate about every destination, shows an
 * insertion mark, scrolls near the edges, and ends on release, on Escape, or when the table is
 * destroyed.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Colors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Between an accessory view and the row's right end.
constexpr double accessoryMargin = 16.0;

// A dragged row's own place stays, dimmed, while the row is lifted out of it.
constexpr double draggedRowAlpha = 0.35;
// Near the top or bottom edge a drag scrolls the list, faster the nearer the pointer is
// (up to the full step at the edge and beyond it), one step per tick.
constexpr double edgeScrollZone = 48.0;
// At most 18 points per 16 ms tick: about 1125 points a second if every tick comes on time.
constexpr double edgeScrollMaxStep = 18.0;
constexpr int edgeScrollTickMs = 16;

// The step (points, signed) for a pointer at height y of a viewport this tall.
double edgeScrollStep(double y, double height)
{
    // The zone is capped at a quarter of the height so the top and bottom zones never overlap; a
    // 100-point viewport gets 25-point zones.
    const double zone = std::min(edgeScrollZone, height / 4.0);
    if (y < zone) {
        // With a 25-point zone, y = 5 gives -18 × 20/25 = -14.4; a pointer above the viewport (y <
        // 0) is capped at the full -18.
        return -edgeScrollMaxStep * std::min(1.0, (zone - y) / zone);
    }
    if (y > height - zone) {
        return edgeScrollMaxStep * std::min(1.0, (y - (height - zone)) / zone);
    }
    return 0.0;
}

// Only Move and Copy take the drop; any other operation hides the insertion mark and makes
// performDrop skip the delegate's performDrop.
bool takesDrop(const DropProposal& proposal)
{
    return proposal.operation == DropOperation::Move || proposal.operation == DropOperation::Copy;
}

// The picture of a dragged row lifted off the list: a little larger than the row, over a
// soft shadow. It takes no input; the pointer stays with the table.
class LiftedRow : public View {
public:
    LiftedRow(const QPixmap& picture, const Color& background, QWidget* parent)
        : View(parent)
        , m_card(new Card(picture, this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_card->setBackgroundColor(background); // a view casts a shadow of its background
        m_card->setShadow({Qt::black, 0.3, QPointF(0.0, 6.0), 14.0});
    }
    // The row's picture with its top left at the point.
    void placeRow(const QPointF& topLeft, const QSizeF& size)
    {
        // The frame grows by the margin on every side and the card sits that far inside it: a
        // 300×60 row at (20, 100) gives a frame of (-4, 76, 348, 108) and a card at (24, 24).
        setFrame(QRectF(topLeft, size).adjusted(-margin, -margin, margin, margin));
        m_card->setFrame(QRectF(QPointF(margin, margin), size));
    }
    void lift()
    {
        // Only the card is scaled, over 0.15 seconds; the frame set by placeRow stays as it was.
        Animation::animate(0.15, [this] { m_card->setTransform(Transform::scale(1.03, 1.03)); });
    }

private:
    class Card : public View {
    public:
        Card(const QPixmap& picture, QWidget* parent)
            : View(parent)
            , m_picture(picture)
        {
        }

    protected:
        void paintContent(QPainter& painter, const QRectF& bounds) override
        {
            // The whole captured picture is drawn into the card's bounds.
            painter.drawPixmap(bounds, m_picture, QRectF(m_picture.rect()));
        }

    private:
        QPixmap m_picture;
    };

    // Room around the row for its shadow and its larger picture.
    static constexpr double margin = 24.0;
    Card* m_card;
};

// Where a dragged row would land: a line across the row in its tint colour (the table's
// unless it was given one), starting with a small ring.
class InsertionMark : public View {
public:
    // The mark's view is 10 points tall and centred on the drop line; it is kept 8 points in from
    // each side of the row.
    static constexpr double height = 10.0;
    static constexpr double inset = 8.0;

    explicit InsertionMark(QWidget* parent)
        : View(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintContent(QPainter& painter, const QRectF& bounds) override
    {
        constexpr double ring = 3.5;
        constexpr double pen = 2.0;
        const double y = bounds.center().y();
        painter.setPen(QPen(tintColor().resolved(), pen));
        painter.setBrush(Qt::NoBrush);
        // The ring's centre sits pen + ring in from the left, so with left = 0 the ring spans 2 to
        // 9 and, with its 2-point pen, 1 to 10.
        painter.drawEllipse(QPointF(bounds.left() + pen + ring, y), ring, ring);
        // The line starts at 2 × (pen + ring) = 11, just past the ring, and stops a pen width
        // before the right edge.
        painter.drawLine(QPointF(bounds.left() + 2.0 * (pen + ring), y), QPointF(bounds.right() - pen, y));
    }
};

} // namespace

// A drag in progress and what it shows.
struct TableView::Drag {
    // The delegate's item, whose sourceIndexPath beginDrag overwrites with the dragged row;
    // layoutDrag, endDrag and draggedRowIn dereference it.
    DragItem item;
    std::unique_ptr<LiftedRow> lift; // none when the row was not on screen
    std::unique_ptr<InsertionMark> mark;
    QPointF grab;                    // from the lifted row's top left to the pointer
    QSizeF rowSize;
    std::optional<QPointF> pointer;  // in the viewport, once the pointer has moved
    std::optional<double> markY;     // content y of the mark; none: no drop takes here
    // Runs only while the pointer is in an edge zone; each timeout calls scrollTowardsEdge. Being
    // a member, it is destroyed with the drag.
    QTimer edgeScroll;
};

TableViewCell::TableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : View(parent)
    , m_reuseIdentifier(reuseIdentifier)
    , m_contentView(new View(this))
{
}

void TableViewCell::setSelectedBackgroundView(View* view)
{
    // The cell owns its selected background: setting a new one deletes the old one, so a caller
    // must not keep using the old view.
    delete m_selectedBackground;
    m_selectedBackground = view;
    if (view) {
        view->setParent(this);
        view->setFrame(bounds());
        view->setVisible(m_selected);
        // Lowered beneath the content view and the accessory so it only shows behind them.
        view->lower();
    }
}

void TableViewCell::setSelected(bool selected)
{
    if (selected == m_selected) {
        return; // a reload sets every row's selection again
    }
    m_selected = selected;
    if (m_selectedBackground) {
        m_selectedBackground->setVisible(selected);
    }
    update();
}

void TableViewCell::setAccessoryView(QWidget* view)
{
    if (QWidget* replaced = accessoryView(); replaced && replaced != view) {
        // The replaced view is hidden and unparented, not deleted: the cell no longer owns it.
        replaced->hide();
        replaced->setParent(nullptr);
    }
    // A view taken from another cell leaves that cell's content the whole row.
    auto* previousCell = view ? qobject_cast<TableViewCell*>(view->parentWidget()) : nullptr;
    m_accessory = view;
    if (view) {
        view->setParent(this);
        view->show();
    }
    // The cell that lost the view lays out again, so its content view widens back over the
    // accessory's place.
    if (previousCell && previousCell != this) {
        previousCell->layoutSubviews();
    }
    layoutSubviews();
}

double TableViewCell::contentWidth(double width) const
{
    const QWidget* accessory = accessoryView();
    // With a 375-point row and a 30-point accessory, the content gets 375 - 30 - 16 = 329 points;
    // it never drops below zero.
    return accessory ? std::max(0.0, width - accessory->sizeHint().width() - accessoryMargin) : width;
}

double TableViewCell::heightForWidthF(double width) const
{
    const QWidget* accessory = accessoryView();
    // The accessory needs its height plus 12 points. A layout 30 points tall beside a 28-point
    // accessory gives max(30, 40) = 40; without a layout the row is at least 44.
    const double accessoryHeight = accessory ? accessory->sizeHint().height() + 12.0 : 0.0;
    if (QLayout* layout = m_contentView->layout()) {
        // A height-for-width layout is measured at the rounded content width, so text wraps where
        // it will be drawn; any other layout gives its size hint.
        const double contentHeight = layout->hasHeightForWidth()
                                         ? layout->totalHeightForWidth(int(std::lround(contentWidth(width))))
                                         : layout->totalSizeHint().height();
        return std::max(contentHeight, accessoryHeight);
    }
    return std::max(44.0, accessoryHeight);
}

void TableViewCell::layoutSubviews()
{
    const QRectF all = bounds();
    m_contentView->setFrame(QRectF(0, 0, contentWidth(all.width()), all.height()));
    if (QWidget* accessory = accessoryView()) {
        const QSizeF size = accessory->sizeHint();
        // Right-aligned 16 points from the end and centred vertically: in a 375×60 row a 30×20
        // accessory lands at (329, 20).
        Views::setFrame(accessory, QRectF(all.width() - accessoryMargin - size.width(),
                                            (all.height() - size.height()) / 2, size.width(), size.height()));
    }
    if (m_selectedBackground) {
        m_selectedBackground->setFrame(bounds());
    }
}

TableView::TableView(TableViewStyle style, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_style(style)
    , m_viewport(new View)
{
    // The viewport is a View, so setBackgroundColor can colour it and the cells and headers can be
    // parented to it.
    setViewport(m_viewport);
    setFrameShape(QFrame::NoFrame);
    // Rows always take the viewport's width less the side insets, so nothing scrolls sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(20);
    m_viewport->setBackgroundColor(style == TableViewStyle::InsetGrouped ? Colors::systemGroupedBackground()
                                                                         : Colors::systemBackground());
    // No menu appears outside a row, under a pinned header, without a delegate, or while a drag is
    // on.
    m_contextMenu = new ContextMenuInteraction(m_viewport, [this](const QPointF& point) -> std::optional<Menu> {
        const auto indexPath = indexPathForRow(point);
        if (!indexPath || !m_delegate || isDragging()) {
            return std::nullopt;
        }
        return m_delegate->contextMenuForRow(*this, *indexPath, point);
    });
}

TableView::~TableView()
{
    if (m_scrollAnimation) {
        // Stopped first so its valueChanged no longer drives the scroll bar while the table is
        // torn down.
        m_scrollAnimation->stop();
    }
    // A drag still on is ended, which removes the application event filter and restores the
    // dragged row's alpha.
    endDrag();
}

TableViewCell* TableView::dequeueReusableCell(const QString& reuseIdentifier, const IndexPath& indexPath)
{
    // During reloadData, a cell that showed this same row with the same identifier is handed back
    // first, so the row keeps its widget.
    if (const auto shown = m_reloading.find(indexPath); shown != m_reloading.end() && shown->second->reuseIdentifier() == reuseIdentifier) {
        TableViewCell* cell = shown->second;
        m_reloading.erase(shown);
        cell->prepareForReuse();
        return cell;
    }
    bool made = false;
    // Otherwise the pool gives a waiting cell, or makes one when none waits; only new cells are
    // counted and parented here.
    TableViewCell* cell = m_reuse.dequeue(reuseIdentifier, &made);
    if (made) {
        // This counts every cell the pool has made, not the cells on screen; cellCount reports it.
        ++m_cellCount;
        cell->setParent(m_viewport);
    }
    return cell;
}

void TableView::setBackgroundColor(const Color& color)
{
    m_viewport->setBackgroundColor(color);
}

void TableView::setShowsVerticalScrollIndicator(bool shows)
{
    // Showing means as needed; hiding means always off, even when the content overflows.
    setVerticalScrollBarPolicy(shows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

double TableView::sideInset() const
{
    // The inset grouped style leaves 20 points at each side of a row and, through sectionGap,
    // before every section and after the last; the plain style leaves none.
    return m_style == TableViewStyle::InsetGrouped ? 20.0 : 0.0;
}

double TableView::sectionGap() const
{
    return m_style == TableViewStyle::InsetGrouped ? 20.0 : 0.0;
}

double TableView::rowWidth() const
{
    // A 375-point viewport in the inset grouped style gives 335-point rows; the width never drops
    // below zero.
    return std::max(0.0, double(viewportSize().width()) - 2.0 * sideInset());
}

int TableView::numberOfRows(int section) const
{
    // Any section outside the range counts as having no rows.
    return section >= 0 && section < numberOfSections() ? int(m_sections[size_t(section)].heights.size()) : 0;
}

void TableView::rebuild()
{
    // Cleared at the start, so layoutVisible and the scroll and reload methods see the geometry as
    // fresh once this returns.
    m_dirty = false;
    // The old sections are kept only to carry their row heights over into the new ones.
    const std::vector<Section> previous = std::exchange(m_sections, {});
    if (!m_dataSource) {
        recomputeOffsets();
        return;
    }
    // Negative counts from the data source are treated as zero.
    const int sections = std::max(0, m_dataSource->numberOfSections(*this));
    m_sections.resize(size_t(sections));
    for (int s = 0; s < sections; ++s) {
        Section& section = m_sections[size_t(s)];
        const int rows = std::max(0, m_dataSource->numberOfRows(*this, s));
        // Negative header heights become zero; without a delegate there are no headers.
        section.headerHeight = m_delegate ? std::max(0.0, m_delegate->heightForHeader(*this, s)) : 0.0;
        section.heights.assign(size_t(rows), m_estimatedRowHeight);
        // A row's last height is its estimate: the rows stay where they were across a reload
        // rather than shrinking back to the default estimate and moving the content under the
        // scroll offset (a reordered playlist would jump away).
        if (size_t(s) < previous.size()) {
            const std::vector<double>& before = previous[size_t(s)].heights;
            std::copy_n(before.begin(), std::min(before.size(), section.heights.size()), section.heights.begin());
        }
        // Cleared for every row, so each self-sizing row is measured again when it next shows.
        section.measured.assign(size_t(rows), 0);
        section.automatic.assign(size_t(rows), 1);
        if (m_delegate) {
            for (int r = 0; r < rows; ++r) {
                const double height = m_delegate->heightForRow(*this, IndexPath{s, r});
                // A negative height from the delegate means the row sizes itself; zero or more
                // fixes the height, and the row is never measured.
                if (height >= 0.0) {
                    section.heights[size_t(r)] = height;
                    section.automatic[size_t(r)] = 0;
                }
            }
        }
    }
    // Remembered so layoutVisible can tell when the width has changed since the rows were
    // measured.
    m_measuredWidth = rowWidth();
    recomputeOffsets();
}

void TableView::recomputeOffsets()
{
    double y = 0.0;
    for (Section& section : m_sections) {
        y += sectionGap();
        // Section tops are content coordinates and row tops are relative to their section. With
        // 20-point gaps, a 30-point header and rows of 44 and 60, section 0 starts at 20 with row
        // tops 30 and 74 and height 134, and section 1 starts at 174.
        section.top = y;
        section.rowTops.resize(section.heights.size());
        double rowY = section.headerHeight;
        for (size_t r = 0; r < section.heights.size(); ++r) {
            section.rowTops[r] = rowY;
            rowY += section.heights[r];
        }
        section.height = rowY;
        y += rowY;
    }
    updateScrollRange();
}

double TableView::contentHeight() const
{
    if (m_sections.empty()) {
        return 0.0;
    }
    const Section& last = m_sections.back();
    // The last section is followed by one more gap: a single section like the one above gives 20 +
    // 134 + 20 = 174.
    return last.top + last.height + sectionGap();
}

void TableView::updateScrollRange()
{
    // Rounded up so the last fraction of a point can be reached: 174 points of content in a
    // 100-point viewport give a range of 0 to 74.
    const int range = std::max(0, int(std::ceil(contentHeight() - viewportSize().height())));
    verticalScrollBar()->setPageStep(std::max(1, viewportSize().height()));
    verticalScrollBar()->setRange(0, range);
}

QRectF TableView::rectForRow(const IndexPath& indexPath) const
{
    if (indexPath.section < 0 || indexPath.section >= numberOfSections() || indexPath.row < 0 ||
        indexPath.row >= numberOfRows(indexPath.section)) {
        // A row outside the data gives a null rect, which scrollToRow checks for.
        return {};
    }
    const Section& section = m_sections[size_t(indexPath.section)];
    // Content coordinates, inset from the sides like the rows are drawn; layoutVisible shifts it
    // by the scroll offset.
    return {sideInset(), section.top + section.rowTops[size_t(indexPath.row)], rowWidth(),
            section.heights[size_t(indexPath.row)]};
}

QRectF TableView::rectForHeader(int section) const
{
    if (section < 0 || section >= numberOfSections()) {
        return {};
    }
    const Section& s = m_sections[size_t(section)];
    // Unlike rows, a header spans the whole viewport width.
    return {0.0, s.top, double(viewportSize().width()), s.headerHeight};
}

QList<IndexPath> TableView::rowsIn(double top, double bottom) const
{
    QList<IndexPath> rows;
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& section = m_sections[size_t(s)];
        // Sections wholly above the band are skipped; the loop ends at the first section that
        // starts at or below its bottom.
        if (section.top + section.height <= top) {
            continue;
        }
        if (section.top >= bottom) {
            break;
        }
        // The first row that ends below the top edge, by binary search.
        const double localTop = top - section.top;
        auto it = std::upper_bound(section.rowTops.begin(), section.rowTops.end(), localTop);
        // upper_bound finds the first row that starts below localTop, and the row before it holds
        // that point: with row tops 30 and 74, localTop 50 gives row 0. A point in the header
        // starts at row 0.
        size_t r = it == section.rowTops.begin() ? 0 : size_t(std::distance(section.rowTops.begin(), it) - 1);
        for (; r < section.heights.size(); ++r) {
            const double rowTop = section.top + section.rowTops[r];
            if (rowTop >= bottom) {
                break;
            }
            // A row ending exactly at the top edge is left out.
            if (rowTop + section.heights[r] > top) {
                rows.append(IndexPath{s, int(r)});
            }
        }
    }
    return rows;
}

void TableView::enqueue(TableViewCell* cell)
{
    // Hidden and deselected before pooling, so a reused cell does not show an old row's selection.
    cell->hide();
    cell->setSelected(false);
    m_reuse.keep(cell);
}

void TableView::styleCell(TableViewCell* cell, const IndexPath& indexPath) const
{
    // Only the inset grouped style rounds corners; plain cells are left as they are.
    if (m_style != TableViewStyle::InsetGrouped) {
        return;
    }
    const int rows = numberOfRows(indexPath.section);
    int corners = 0;
    if (indexPath.row == 0) {
        corners |= View::TopCorners;
    }
    if (indexPath.row == rows - 1) {
        corners |= View::BottomCorners;
    }
    // The first row rounds its top corners, the last its bottom ones, and a section's only row
    // both; middle rows get no radius.
    cell->setCornerRadius(corners ? 10.0 : 0.0);
    cell->setMaskedCorners(corners ? corners : View::AllCorners);
    cell->setMasksToBounds(true);
}

void TableView::layoutVisible()
{
    // Changing the scroll range while measuring can move the scroll value, which calls
    // scrollContentsBy and so this method again; the flag makes that inner call return.
    if (m_inLayout) {
        return;
    }
    m_inLayout = true;
    if (m_dirty) {
        rebuild();
    }
    // Differences up to half a point count as the same width.
    if (std::abs(m_measuredWidth - rowWidth()) > 0.5) {
        // A new width: self-sizing rows measure again as they show, and the headers, which
        // their delegate laid out for the old width, are made again.
        for (Section& section : m_sections) {
            std::fill(section.measured.begin(), section.measured.end(), 0);
        }
        for (auto& [section, header] : m_headers) {
            delete header;
        }
        m_headers.clear();
        m_measuredWidth = rowWidth();
    }

    const double viewHeight = viewportSize().height();
    std::map<IndexPath, TableViewCell*> shown;
    QList<IndexPath> rows;
    // Measuring a row may change the offsets; a few passes settle it.
    for (int pass = 0; pass < 4; ++pass) {
        // Read on every pass, because recomputeOffsets may have clamped the scroll value.
        const double top = verticalScrollBar()->value();
        rows = rowsIn(top, top + viewHeight);
        bool changed = false;
        for (const IndexPath& indexPath : rows) {
            // A row given a cell in an earlier pass keeps it.
            if (shown.count(indexPath)) {
                continue;
            }
            TableViewCell* cell = nullptr;
            // A cell already showing this row is kept without asking the data source again.
            if (auto it = m_visible.find(indexPath); it != m_visible.end()) {
                cell = it->second;
                m_visible.erase(it);
            } else if (m_dataSource) {
                cell = m_dataSource->cellForRow(*this, indexPath);
                // The data source may return no cell; that row then shows nothing in this layout.
                if (!cell) {
                    continue;
                }
                cell->setParent(m_viewport);
                // The selection is restored from the table's own record, since a pooled cell comes
                // deselected.
                cell->setSelected(m_selected == indexPath);
                if (m_fadeSections.contains(indexPath.section)) {
                    // Cells of the sections reloadSections asked to fade start transparent and
                    // fade in over 0.3 seconds.
                    Views::setAlpha(cell, 0.0);
                    Animation::animate(0.3, [cell] { Views::setAlpha(cell, 1.0); });
                } else if (Views::alpha(cell) < 1.0) {
                    Views::setAlpha(cell, 1.0);
                }
            }
            shown[indexPath] = cell;
            Section& section = m_sections[size_t(indexPath.section)];
            const size_t r = size_t(indexPath.row);
            // Each self-sizing row is measured once per width, at the row width.
            if (section.automatic[r] && !section.measured[r]) {
                section.measured[r] = 1;
                const double height = std::max(0.0, cell->heightForWidthF(rowWidth()));
                // Changes of a hundredth of a point or less are ignored, so float noise does not
                // force another pass.
                if (std::abs(height - section.heights[r]) > 0.01) {
                    section.heights[r] = height;
                    changed = true;
                }
            }
        }
        if (!changed) {
            break;
        }
        // New heights move the rows below, so the next pass looks for the rows in the viewport
        // again; after four passes the layout stops even if heights still change.
        recomputeOffsets();
    }
    // Cells that left the screen wait for reuse.
    for (auto& [indexPath, cell] : m_visible) {
        if (!shown.count(indexPath)) {
            enqueue(cell);
        }
    }
    // m_visible is rebuilt only from the rows of the last pass.
    m_visible.clear();
    const double offset = verticalScrollBar()->value();
    for (const IndexPath& indexPath : rows) {
        auto it = shown.find(indexPath);
        if (it == shown.end()) {
            continue;
        }
        TableViewCell* cell = it->second;
        styleCell(cell, indexPath);
        // The content rect shifted up by the scroll offset gives the frame in viewport
        // coordinates.
        cell->setFrame(rectForRow(indexPath).translated(0.0, -offset));
        cell->show();
        m_visible[indexPath] = cell;
        shown.erase(it);
    }
    // Cells fetched in an earlier pass for rows that the last pass no longer covers go back to the
    // pool.
    for (auto& [indexPath, cell] : shown) {
        enqueue(cell);
    }
    // Headers are laid out after the cells and raised over them; the drag's mark is then raised
    // over both.
    layoutHeaders();
    if (m_drag) {
        layoutDrag();
    }
    // The fade applies only to the first layout after reloadSections.
    m_fadeSections.clear();
    m_inLayout = false;
}

QRectF TableView::shownHeaderRect(int section) const
{
    QRectF rect = rectForHeader(section);
    if (m_style == TableViewStyle::Plain) {
        // Pinned to the top edge while the section's rows pass under it, until the end of
        // the section pushes it away.
        const Section& s = m_sections[size_t(section)];
        const double offset = verticalScrollBar()->value();
        // With a section at 100, 300 tall, and a 40-point header: offset 250 clamps into [100,
        // 360] and pins the header at 250; offset 380 gives 360, the end of the section pushing it
        // up.
        rect.moveTop(std::clamp(offset, s.top, std::max(s.top, s.top + s.height - s.headerHeight)));
    }
    return rect;
}

void TableView::layoutHeaders()
{
    // Made when they come on screen, dropped when they leave.
    const double offset = verticalScrollBar()->value();
    const double viewHeight = viewportSize().height();
    for (int s = 0; s < numberOfSections(); ++s) {
        const QRectF rect = shownHeaderRect(s);
        // Zero-height headers are never made.
        const bool onScreen = rect.height() > 0.0 && rect.bottom() > offset && rect.top() < offset + viewHeight;
        auto it = m_headers.find(s);
        if (!onScreen) {
            if (it != m_headers.end()) {
                delete it->second;
                m_headers.erase(it);
            }
            continue;
        }
        if (it == m_headers.end()) {
            View* header = m_delegate ? m_delegate->viewForHeader(*this, s) : nullptr;
            // A delegate that returns no view is asked again at every later layout while the
            // header is on screen.
            if (!header) {
                continue;
            }
            header->setParent(m_viewport);
            it = m_headers.emplace(s, header).first;
        }
        it->second->setFrame(rect.translated(0.0, -offset));
        it->second->show();
        // Raised so a pinned header stays above the rows passing under it.
        it->second->raise();
    }
}

void TableView::reloadData()
{
    // The cells on screen move to m_reloading, where dequeueReusableCell can hand each back to its
    // own row.
    m_reloading = std::exchange(m_visible, {});
    for (auto& [section, header] : m_headers) {
        delete header;
    }
    m_headers.clear();
    // A reload forgets the selection.
    if (m_selected) {
        m_selected.reset();
    }
    // The offset is saved because rebuild's new range may clamp the scroll value; setting it back
    // keeps the place as far as the new range allows.
    const int offset = verticalScrollBar()->value();
    m_dirty = true;
    rebuild();
    verticalScrollBar()->setValue(offset); // the scroll offset stays where it was (clamped)
    layoutVisible();
    // The cells no row took back wait for reuse.
    for (auto& [indexPath, cell] : std::exchange(m_reloading, {})) {
        enqueue(cell);
    }
}

void TableView::reloadSections(const QList<int>& sections, RowAnimation animation)
{
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (sections.contains(it->first.section)) {
            // The cells of reloaded sections go straight to the pool, so the data source gets them
            // only through a dequeue.
            enqueue(it->second);
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    for (int section : sections) {
        if (auto it = m_headers.find(section); it != m_headers.end()) {
            delete it->second;
            m_headers.erase(it);
        }
    }
    if (animation == RowAnimation::Fade) {
        // Only Fade changes anything: those sections' new cells fade in on the coming layout.
        // Other animations reload the same way without one.
        m_fadeSections = sections;
    }
    const int offset = verticalScrollBar()->value();
    m_dirty = true;
    rebuild();
    verticalScrollBar()->setValue(offset);
    layoutVisible();
}

QPointF TableView::contentOffset() const
{
    return {0.0, double(verticalScrollBar()->value())};
}

void TableView::setContentOffset(const QPointF& offset, bool animated)
{
    // A pending rebuild runs first, so the scroll bar's maximum matches the current content.
    if (m_dirty) {
        layoutVisible();
    }
    // The offset is rounded and clamped to the scroll range: -5 becomes 0.
    const int target = std::clamp(int(std::lround(offset.y())), 0, verticalScrollBar()->maximum());
    // A running scroll is dropped before the new one begins.
    if (m_scrollAnimation) {
        m_scrollAnimation->stop();
        m_scrollAnimation->deleteLater();
        m_scrollAnimation = nullptr;
    }
    if (!animated) {
        verticalScrollBar()->setValue(target);
        return;
    }
    // The animation drives the scroll bar over 300 ms, each new value scrolling and laying out the
    // rows on the way.
    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setStartValue(verticalScrollBar()->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->setDuration(300);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    connect(m_scrollAnimation, &QVariantAnimation::finished, this, [this] {
        // Clears the pointer when the animation ends, so a later call does not stop a finished
        // animation.
        m_scrollAnimation->deleteLater();
        m_scrollAnimation = nullptr;
    });
    m_scrollAnimation->start();
}

void TableView::scrollToRow(const IndexPath& indexPath, ScrollPosition position, bool animated)
{
    if (m_dirty) {
        layoutVisible();
    }
    auto targetOffset = [&]() -> std::optional<double> {
        const QRectF rect = rectForRow(indexPath);
        // A row outside the data leaves the offset as it is.
        if (rect.isNull()) {
            return std::nullopt;
        }
        const double viewHeight = viewportSize().height();
        if (position == ScrollPosition::Middle) {
            // A 60-point row at 500 in a 400-point viewport gives 530 - 200 = 330.
            return rect.center().y() - viewHeight / 2.0;
        }
        if (position == ScrollPosition::Bottom) {
            return rect.bottom() - viewHeight;
        }
        // At the top of a plain list the row shows below its section's pinned header.
        return rect.top() - (m_style == TableViewStyle::Plain ? m_sections[size_t(indexPath.section)].headerHeight : 0.0);
    };
    if (animated) {
        const auto y = targetOffset();
        if (!y) {
            return;
        }
        setContentOffset(QPointF(0.0, *y), true);
        // Rows measured on the way may move the target: settle on it at the end.
        connect(m_scrollAnimation, &QVariantAnimation::finished, this,
                [this, indexPath, position] { scrollToRow(indexPath, position, false); });
        return;
    }
    // Showing rows measures them, which may move the target; a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        const auto y = targetOffset();
        if (!y) {
            return;
        }
        const int before = verticalScrollBar()->value();
        setContentOffset(QPointF(0.0, *y), false);
        // The rounds end once the offset no longer moves, or after four.
        if (verticalScrollBar()->value() == before) {
            break;
        }
    }
}

std::optional<IndexPath> TableView::indexPathForRow(const QPointF& viewportPoint) const
{
    // A pinned header covers the rows passing under it.
    for (const auto& [section, header] : m_headers) {
        // The header check uses the views on screen, so a point under a pinned header finds no
        // row.
        if (!header->isHidden() && Views::frame(header).contains(viewportPoint)) {
            return std::nullopt;
        }
    }
    const double y = viewportPoint.y() + verticalScrollBar()->value();
    for (const IndexPath& indexPath : rowsIn(y, y + 0.001)) {
        // Checking the full rect also tests x, so a point in the side inset finds no row.
        if (rectForRow(indexPath).contains(QPointF(viewportPoint.x(), y))) {
            return indexPath;
        }
    }
    return std::nullopt;
}

TableViewCell* TableView::cellForRow(const IndexPath& indexPath) const
{
    // Only cells on screen are known; a row off screen gives no cell.
    const auto it = m_visible.find(indexPath);
    return it == m_visible.end() ? nullptr : it->second;
}

QList<TableViewCell*> TableView::visibleCells() const
{
    QList<TableViewCell*> cells;
    for (const auto& [indexPath, cell] : m_visible) {
        cells.append(cell);
    }
    return cells;
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const
{
    QList<IndexPath> rows;
    for (const auto& [indexPath, cell] : m_visible) {
        rows.append(indexPath);
    }
    return rows;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const
{
    // A linear search over the cells on screen.
    for (const auto& [indexPath, shown] : m_visible) {
        if (shown == cell) {
            return indexPath;
        }
    }
    return std::nullopt;
}

View* TableView::headerView(int section) const
{
    const auto it = m_headers.find(section);
    return it == m_headers.end() ? nullptr : it->second;
}

int TableView::cellCount() const
{
    return m_cellCount;
}

void TableView::selectRow(const IndexPath& indexPath)
{
    if (m_selected) {
        if (TableViewCell* old = cellForRow(*m_selected)) {
            old->setSelected(false);
        }
    }
    // Kept even for a row off screen; layoutVisible selects its cell when it shows.
    m_selected = indexPath;
    if (TableViewCell* cell = cellForRow(indexPath)) {
        cell->setSelected(true);
    }
}

// The animated flag is ignored, and only the selected row is cleared.
void TableView::deselectRow(const IndexPath& indexPath, bool)
{
    if (m_selected != indexPath) {
        return;
    }
    m_selected.reset();
    if (TableViewCell* cell = cellForRow(indexPath)) {
        cell->setSelected(false);
    }
}

bool TableView::beginDrag(const IndexPath& indexPath)
{
    // Any earlier drag ends first.
    endDrag();
    if (!m_delegate) {
        return false;
    }
    // The delegate decides whether the row can be dragged; no item means no drag.
    std::optional<DragItem> item = m_delegate->itemForBeginningDrag(*this, indexPath);
    if (!item) {
        return false;
    }
    item->sourceIndexPath = indexPath;
    m_drag = std::make_unique<Drag>();
    m_drag->item = *item;
    liftRow(indexPath);
    // Escape goes to the focus widget, which need not be the table: the drag watches the
    // application's keys while it is on.
    qApp->installEventFilter(this);
    return true;
}

void TableView::liftRow(const IndexPath& indexPath)
{
    // The row in viewport coordinates, taken at the current scroll offset.
    const QRectF row = rectForRow(indexPath).translated(0.0, -verticalScrollBar()->value());
    m_drag->rowSize = row.size();
    // Held where the press took it; a drag begun by a call holds the row by its middle.
    m_drag->grab = m_pressed == indexPath ? m_pressPoint - row.topLeft() : QPointF(row.width() / 2.0, row.height() / 2.0);
    // The mark and the edge-scroll timer are made even when the row is off screen, so a drag begun
    // by a call still marks drops and scrolls.
    m_drag->mark = std::make_unique<InsertionMark>(m_viewport);
    m_drag->mark->setTintColor(m_insertionMarkColor);
    m_drag->mark->hide();
    m_drag->edgeScroll.setInterval(edgeScrollTickMs);
    connect(&m_drag->edgeScroll, &QTimer::timeout, this, &TableView::scrollTowardsEdge);
    TableViewCell* cell = cellForRow(indexPath);
    // A row off screen has no cell to picture, so the drag goes on without a lifted row.
    if (!cell) {
        return;
    }
    const Color background = cell->backgroundColor().value_or(m_viewport->backgroundColor().value_or(Colors::systemBackground()));
    // The cell is captured before layoutDrag dims it, so the picture shows the row at full
    // opacity.
    m_drag->lift = std::make_unique<LiftedRow>(cell->grab(), background, m_viewport);
    m_drag->lift->placeRow(row.topLeft(), row.size());
    m_drag->lift->show();
    m_drag->lift->lift();
    layoutDrag();
}

void TableView::dragMovedTo(const QPointF& viewportPoint)
{
    m_drag->pointer = viewportPoint;
    if (m_drag->lift) {
        // The row keeps the spot where it was held: grabbed 40 points in and 20 down, a pointer at
        // (100, 300) puts its top left at (60, 280).
        m_drag->lift->placeRow(viewportPoint - m_drag->grab, m_drag->rowSize);
    }
    // The delegate can end the drag while it is asked about the destination.
    updateDrop(dropDestinationAt(viewportPoint));
    if (!m_drag) {
        return; // the delegate ended the drag
    }
    if (edgeScrollStep(viewportPoint.y(), viewportSize().height()) == 0.0) {
        m_drag->edgeScroll.stop();
    } else if (!m_drag->edgeScroll.isActive()) {
        m_drag->edgeScroll.start();
    }
}

void TableView::scrollTowardsEdge()
{
    // The pointer is always set here, since only dragMovedTo starts the timer and sets it first.
    const double step = edgeScrollStep(m_drag->pointer->y(), viewportSize().height());
    const int pixels = int(step < 0.0 ? std::floor(step) : std::ceil(step)); // at least a pixel
    // The new value scrolls the rows, and scrollContentsBy then moves the drag to the same pointer
    // over them; at either end of the range the value stays clamped.
    verticalScrollBar()->setValue(verticalScrollBar()->value() + pixels);
}

void TableView::layoutDrag()
{
    // The source row's cell is dimmed at every layout.
    if (TableViewCell* cell = cellForRow(*m_drag->item.sourceIndexPath); cell && Views::alpha(cell) != draggedRowAlpha) {
        Views::setAlpha(cell, draggedRowAlpha); // also when the row comes back on screen in another cell
    }
    InsertionMark* mark = m_drag->mark.get();
    // No drop here means no mark.
    mark->setVisible(m_drag->markY.has_value());
    if (m_drag->markY) {
        const double y = *m_drag->markY - verticalScrollBar()->value();
        // The mark spans the row less 8 points at each side, centred on the drop line.
        mark->setFrame(QRectF(sideInset() + InsertionMark::inset, y - InsertionMark::height / 2.0,
                              std::max(0.0, rowWidth() - 2.0 * InsertionMark::inset), InsertionMark::height));
    }
    // Raised last, above the cells and the headers layoutHeaders just raised.
    mark->raise();
    if (m_drag->lift) {
        m_drag->lift->stackUnder(mark); // the pointer holds the row over the place it marks
    }
}

void TableView::endDrag()
{
    if (!m_drag) {
        return;
    }
    // The Escape filter is no longer needed.
    qApp->removeEventFilter(this);
    if (TableViewCell* cell = cellForRow(*m_drag->item.sourceIndexPath)) {
        // Only the source row's cell on screen gets its alpha back; layoutVisible resets any other
        // cell that still carries one.
        Views::setAlpha(cell, 1.0);
    }
    // Resetting destroys the lifted row, the mark and the timer with the drag.
    m_drag.reset();
}

void TableView::cancelDrag()
{
    endDrag();
    m_pressed.reset(); // the release that follows selects nothing
}

View* TableView::liftedRowView() const
{
    return m_drag ? m_drag->lift.get() : nullptr;
}

View* TableView::insertionMarkView() const
{
    return m_drag ? m_drag->mark.get() : nullptr;
}

int TableView::draggedRowIn(int section) const
{
    // -1 when there is no drag, the drag came from another section, or the source row no longer
    // exists there.
    if (!m_drag || m_drag->item.sourceIndexPath->section != section) {
        return -1;
    }
    const int row = m_drag->item.sourceIndexPath->row;
    return row < numberOfRows(section) ? row : -1;
}

int TableView::rowsAboveForDrop(int section, double contentY) const
{
    const Section& s = m_sections[size_t(section)];
    const double y = contentY - s.top;
    // Counts the rows that start at or above y, in section-relative coordinates.
    int rows = int(std::upper_bound(s.rowTops.begin(), s.rowTops.end(), y) - s.rowTops.begin());
    // The row the point lies in counts once the point is past its middle.
    if (rows > 0 && y <= s.rowTops[size_t(rows - 1)] + s.heights[size_t(rows - 1)] / 2.0) {
        --rows;
    }
    const int dragged = draggedRowIn(section);
    // The dragged row is not counted among the rows above the drop, so the result indexes the rows
    // without it.
    return dragged >= 0 && dragged < rows ? rows - 1 : rows;
}

std::optional<IndexPath> TableView::dropDestinationAt(const QPointF& viewportPoint) const
{
    const double y = viewportPoint.y() + verticalScrollBar()->value();
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& section = m_sections[size_t(s)];
        // A point in a section's header or in the gap before it falls to that section; below the
        // last section, no destination means after the last row.
        if (y < section.top + section.height) {
            return IndexPath{s, rowsAboveForDrop(s, y)};
        }
    }
    return std::nullopt;
}

std::optional<double> TableView::insertionY(const std::optional<IndexPath>& destination) const
{
    if (!destination) { // after the last section's last row
        return m_sections.empty() ? std::nullopt : std::optional(m_sections.back().top + m_sections.back().height);
    }
    if (destination->section < 0 || destination->section >= numberOfSections()) {
        return std::nullopt;
    }
    const Section& section = m_sections[size_t(destination->section)];
    // Rows are counted without the dragged one. The mark lies midway between the rows the
    // drop falls between: on their border, or across the dragged row's own place when the
    // drop would leave it where it is.
    const int dragged = draggedRowIn(destination->section);
    const int rows = int(section.heights.size()) - (dragged >= 0 ? 1 : 0);
    const int d = std::clamp(destination->row, 0, rows);
    const auto row = [dragged](int i) { return size_t(dragged >= 0 && i >= dragged ? i + 1 : i); };
    // With a section at 20, a 30-point header, and rows at 30 (44 tall) and 74 (60 tall),
    // destination row 1 without a drag lies at 20 + (74 + 74)/2 = 94.
    const double above = d == 0 ? section.headerHeight : section.rowTops[row(d - 1)] + section.heights[row(d - 1)];
    // Dragging row 0 to row 0 gives above = 30 and below = 74, the top of row 1, so the mark sits
    // at 20 + 52 = 72, across the dragged row's place.
    const double below = d == rows ? section.height : section.rowTops[row(d)];
    return section.top + (above + below) / 2.0;
}

DropProposal TableView::updateDrop(const std::optional<IndexPath>& destination)
{
    if (!m_drag || !m_delegate) {
        return {};
    }
    // The delegate is asked first; its answer decides whether the mark shows.
    const DropProposal proposal = m_delegate->dropSessionDidUpdate(*this, destination);
    // Checked again because the delegate may have ended the drag.
    if (m_drag) {
        m_drag->markY = takesDrop(proposal) ? insertionY(destination) : std::nullopt;
        layoutDrag();
    }
    return proposal;
}

void TableView::performDrop(const std::optional<IndexPath>& destination)
{
    if (!m_drag || !m_delegate) {
        endDrag();
        return;
    }
    // The delegate is asked once more for the final destination.
    const DropProposal proposal = m_delegate->dropSessionDidUpdate(*this, destination);
    // The item is copied before endDrag destroys the drag.
    const DropCoordinator coordinator{destination, {m_drag->item}};
    // The drag ends before the drop is performed, so the delegate sees the table with no drag and
    // with the source row's alpha restored.
    endDrag();
    if (takesDrop(proposal)) {
        m_delegate->performDrop(*this, coordinator);
    }
}

void TableView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // While dirty, the rebuild in layoutVisible sets the range; otherwise the range is updated for
    // the new viewport height.
    if (!m_dirty) {
        updateScrollRange();
    }
    // A new width is picked up there: rows are measured again and headers made again.
    layoutVisible();
}

void TableView::scrollContentsBy(int, int)
{
    // The offsets are ignored: layoutVisible places everything from the scroll value.
    layoutVisible();
    if (m_drag && m_drag->pointer) {
        // The pointer has not moved, but the destination under it has.
        dragMovedTo(*m_drag->pointer); // the rows moved under the held row
    }
    Views::contentMovedUnderPointer(m_viewport);
    if (m_delegate) {
        m_delegate->didScroll(*this);
    }
    // The delegate hears of the scroll before the signal does.
    emit didScroll();
}

bool TableView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A left press is remembered and consumed; other buttons go on to the base class.
            m_pressPoint = mouse->position();
            // A press on a pinned header or outside any row remembers no row, so it neither
            // selects nor drags.
            m_pressed = indexPathForRow(mouse->position());
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A drag begins after more than 8 pixels of movement; a refused drag clears the press, so
        // later moves do not try again and the release selects nothing.
        if (m_pressed && !isDragging() && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->position() - m_pressPoint).manhattanLength() > 8) {
            if (!beginDrag(*m_pressed)) {
                m_pressed.reset();
            }
        }
        if (isDragging()) {
            dragMovedTo(mouse->position());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            break;
        }
        const auto released = indexPathForRow(mouse->position());
        if (isDragging()) {
            performDrop(dropDestinationAt(mouse->position()));
        } else if (m_pressed && released == m_pressed) {
            selectRow(*released);
            if (m_delegate) {
                m_delegate->didSelectRow(*this, *released);
            }
        }
        // Every left release ends the press, whether it dropped, selected or did nothing.
        m_pressed.reset();
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool TableView::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the application only during a drag, so Escape cancels it whichever widget has
    // focus, and the key is consumed; other events pass on.
    if (m_drag && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelDrag();
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}
