#pragma once
// A virtualised table: sections of rows from a data source, cells made by registered
// factories and reused by identifier, so only the cells on screen (and a few kept for
// reuse) exist however long the list is. Rows are self-sizing (a cell's height for the
// row width) unless the delegate gives a fixed height; sections may have header views,
// which a plain list keeps pinned at its top while their section scrolls under them.
// Selection, a per-row context menu and drag-to-reorder hooks (callable without a real
// drag) go to the delegate.
#include "platform/ui/CellReuse.h"
#include "platform/ui/ContextMenu.h"
#include "platform/ui/View.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QVariant>
#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;
class TableView;

struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
};

class TableViewCell : public View {
    Q_OBJECT
public:
    explicit TableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    // Where the cell's own views go; it fills the cell.
    View* contentView() const { return m_contentView; }
    View* selectedBackgroundView() const { return m_selectedBackground; }
    void setSelectedBackgroundView(View* view);
    // A control at the row's right end (a switch, a button) at its size hint; the content
    // view takes the rest of the row. The cell shows it as its child (and deletes it with
    // itself); the view it replaces is hidden and left without a parent for its maker to keep
    // (a screen's switch moves on to the cell that shows its row after a reload).
    // (None once another cell has taken it over.)
    QWidget* accessoryView() const { return m_accessory && m_accessory->parentWidget() == this ? m_accessory : nullptr; }
    void setAccessoryView(QWidget* view);

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    // Called before a reused cell is handed out again.
    virtual void prepareForReuse() {}

    // The cell's height for a row width: the content view's layout, else its size hint.
    double heightForWidthF(double width) const override;

protected:
    void layoutSubviews() override;

private:
    // The content view's width in a row of this width.
    double contentWidth(double width) const;

    QString m_reuseIdentifier;
    View* m_contentView;
    View* m_selectedBackground = nullptr;
    QPointer<QWidget> m_accessory;
    bool m_selected = false;
};

enum class TableViewStyle { Plain, InsetGrouped };
enum class RowAnimation { None, Fade };
enum class ScrollPosition { Top, Middle, Bottom };

struct DragItem {
    QVariant localObject;
    std::optional<IndexPath> sourceIndexPath;
};

enum class DropOperation { Cancel, Forbidden, Copy, Move };
enum class DropIntent { Unspecified, InsertAtDestinationIndexPath, InsertIntoDestinationIndexPath };

struct DropProposal {
    DropOperation operation = DropOperation::Cancel;
    DropIntent intent = DropIntent::Unspecified;
};

struct DropCoordinator {
    std::optional<IndexPath> destinationIndexPath;
    QList<DragItem> items;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView& table, int section) = 0;
    virtual TableViewCell* cellForRow(TableView& table, const IndexPath& indexPath) = 0;
};

class TableViewDelegate {
public:
    static constexpr double automaticDimension = -1.0;

    virtual ~TableViewDelegate() = default;
    virtual double heightForRow(TableView&, const IndexPath&) { return automaticDimension; }
    // A header view for the section (owned by the table once returned), or none.
    virtual View* viewForHeader(TableView&, int) { return nullptr; }
    // 0 shows no header.
    virtual double heightForHeader(TableView&, int) { return 0.0; }
    virtual void didSelectRow(TableView&, const IndexPath&) {}
    virtual std::optional<Menu> contextMenuForRow(TableView&, const IndexPath&, const QPointF&) { return std::nullopt; }
    virtual void didScroll(TableView&) {}

    // Drag and drop: the item a drag of the row carries (none: no drag starts), the
    // proposal while it moves over a destination, and the drop.
    virtual std::optional<DragItem> itemForBeginningDrag(TableView&, const IndexPath&) { return std::nullopt; }
    virtual DropProposal dropSessionDidUpdate(TableView&, const std::optional<IndexPath>&) { return {}; }
    virtual void performDrop(TableView&, const DropCoordinator&) {}
};

class TableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TableView(TableViewStyle style = TableViewStyle::Plain, QWidget* parent = nullptr);
    ~TableView() override;

    TableViewStyle style() const { return m_style; }
    void setDataSource(TableViewDataSource* dataSource) { m_dataSource = dataSource; }
    void setDelegate(TableViewDelegate* delegate) { m_delegate = delegate; }

    // Cells: a factory per reuse identifier; dequeueing reuses a cell that left the screen or,
    // in a reload, the cell that showed the row before it.
    using CellFactory = CellReuse<TableViewCell>::Factory;
    void registerCell(const QString& reuseIdentifier, CellFactory factory) { m_reuse.registerCell(reuseIdentifier, std::move(factory)); }
    template <typename Cell>
    void registerClass(const QString& reuseIdentifier)
    {
        registerCell(reuseIdentifier, [](const QString& id) { return new Cell(id); });
    }
    TableViewCell* dequeueReusableCell(const QString& reuseIdentifier, const IndexPath& indexPath);

    // The height a self-sizing row has until it is measured; automaticDimension (or any
    // value not above 0) keeps the default estimate.
    void setEstimatedRowHeight(double height) { m_estimatedRowHeight = height > 0.0 ? height : defaultEstimatedRowHeight; }
    void setBackgroundColor(const Color& color);
    void setShowsVerticalScrollIndicator(bool shows);
    View* viewportView() const { return m_viewport; }

    // Frame in points, as for every view of the kit.
    QRectF frame() const { return Views::frame(this); }
    void setFrame(const QRectF& frame) { Views::setFrame(this, frame); }

    // Asks the data source for everything again. A row still on screen is handed the cell that
    // showed it when that cell has the identifier asked for, so that a row that did not change
    // is neither hidden nor drawn again.
    void reloadData();
    void reloadSections(const QList<int>& sections, RowAnimation animation);

    int numberOfSections() const { return int(m_sections.size()); }
    int numberOfRows(int section) const;

    // Content geometry (content coordinates: 0 is the top of the first section).
    QPointF contentOffset() const;
    void setContentOffset(const QPointF& offset, bool animated = false);
    double contentHeight() const;
    QRectF rectForRow(const IndexPath& indexPath) const;
    QRectF rectForHeader(int section) const;
    void scrollToRow(const IndexPath& indexPath, ScrollPosition position, bool animated);

    // What is on screen.
    std::optional<IndexPath> indexPathForRow(const QPointF& viewportPoint) const;
    TableViewCell* cellForRow(const IndexPath& indexPath) const;
    QList<TableViewCell*> visibleCells() const;
    QList<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    View* headerView(int section) const;
    // Every cell the table has made so far (shown or waiting for reuse).
    int cellCount() const;

    // Selection: selecting reports nothing; a click reports didSelectRow.
    void selectRow(const IndexPath& indexPath);
    void deselectRow(const IndexPath& indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }

    // Drag and drop, also driven by the mouse: a press on a row moved by more than a few
    // points starts a drag when the delegate gives an item. While it is on, the row is drawn
    // lifted (under the pointer, a little larger, over a shadow), a mark shows where a drop
    // would put it, the list scrolls while the pointer is near its top or bottom edge, and
    // Escape cancels it. The rows themselves move only when the delegate handles the drop.
    bool beginDrag(const IndexPath& indexPath);
    DropProposal updateDrop(const std::optional<IndexPath>& destination);
    void performDrop(const std::optional<IndexPath>& destination);
    void cancelDrag();
    bool isDragging() const { return m_drag != nullptr; }
    // Where a drop at a viewport point puts the dragged row: its index in the section under
    // the point once the row has left its old place (none below the last section).
    std::optional<IndexPath> dropDestinationAt(const QPointF& viewportPoint) const;
    // The lifted row and the insertion mark while a drag is on (the mark hidden until a
    // destination that takes a drop has been proposed).
    View* liftedRowView() const;
    View* insertionMarkView() const;
    // The colour of the insertion mark (none: the table's tint colour).
    void setInsertionMarkColor(std::optional<Color> color) { m_insertionMarkColor = std::move(color); }

    ContextMenuInteraction* contextMenuInteraction() const { return m_contextMenu; }

signals:
    void didScroll();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Drag;

    // The viewport's size, also before the first showing has laid the viewport out.
    QSize viewportSize() const { return m_viewport->isVisible() ? m_viewport->size() : maximumViewportSize(); }
    struct Section {
        double headerHeight = 0.0;
        std::vector<double> heights;   // row heights (estimated until measured)
        std::vector<char> measured;    // automatic rows measured at the current width
        std::vector<char> automatic;
        std::vector<double> rowTops;   // prefix sums within the section
        double top = 0.0;              // content y of the section (its header)
        double height = 0.0;           // header + rows
    };

    void rebuild();
    void recomputeOffsets();
    void layoutVisible();
    void updateScrollRange();
    void enqueue(TableViewCell* cell);
    double rowWidth() const;
    double sideInset() const;
    double sectionGap() const;
    QList<IndexPath> rowsIn(double top, double bottom) const;
    void styleCell(TableViewCell* cell, const IndexPath& indexPath) const;
    // The header's rectangle where it shows now: pinned to the top edge in a plain list.
    QRectF shownHeaderRect(int section) const;
    void layoutHeaders();

    // Drag feedback.
    void liftRow(const IndexPath& indexPath);
    void dragMovedTo(const QPointF& viewportPoint);
    void layoutDrag();
    void scrollTowardsEdge();
    void endDrag();
    int draggedRowIn(int section) const;
    int rowsAboveForDrop(int section, double contentY) const;
    std::optional<double> insertionY(const std::optional<IndexPath>& destination) const;

    TableViewStyle m_style;
    View* m_viewport;
    TableViewDataSource* m_dataSource = nullptr;
    TableViewDelegate* m_delegate = nullptr;
    CellReuse<TableViewCell> m_reuse;
    std::map<IndexPath, TableViewCell*> m_visible;
    std::map<IndexPath, TableViewCell*> m_reloading; // the cells on screen when a reload began, until it has shown its rows
    std::map<int, View*> m_headers;
    std::vector<Section> m_sections;
    bool m_dirty = true;
    static constexpr double defaultEstimatedRowHeight = 44.0;
    double m_estimatedRowHeight = defaultEstimatedRowHeight;
    double m_measuredWidth = -1.0;
    int m_cellCount = 0;
    std::optional<IndexPath> m_selected;
    QList<int> m_fadeSections;
    QVariantAnimation* m_scrollAnimation = nullptr;
    ContextMenuInteraction* m_contextMenu = nullptr;
    bool m_inLayout = false;

    std::optional<IndexPath> m_pressed;
    QPointF m_pressPoint;
    std::unique_ptr<Drag> m_drag;
    std::optional<Color> m_insertionMarkColor;
};
