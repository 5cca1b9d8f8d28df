#pragma once
// A grid of cells in one section laid out by a flow layout: items fill rows from left to
// right with the minimum spacing between them, rows run top to bottom inside the section
// insets. The item size comes from the delegate, else from the layout. Grids here are
// small (a few dozen items), so every cell exists while shown.
#include "platform/ui/CellReuse.h"
#include "platform/ui/TableView.h"

#include <QMarginsF>

class CollectionView;

class CollectionViewCell : public TableViewCell {
    Q_OBJECT
public:
    using TableViewCell::TableViewCell;
};

class CollectionViewFlowLayout {
public:
    virtual ~CollectionViewFlowLayout() = default;
    // Called before each layout pass (subclasses set their item size here).
    virtual void prepareLayout() {}

    QSizeF itemSize{50, 50};
    double minimumInteritemSpacing = 10.0;
    double minimumLineSpacing = 10.0;
    QMarginsF sectionInset;
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfItems(CollectionView& view, int section) = 0;
    virtual CollectionViewCell* cellForItem(CollectionView& view, const IndexPath& indexPath) = 0;
};

class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;
    // The item's size; nullopt takes the layout's itemSize.
    virtual std::optional<QSizeF> sizeForItem(CollectionView&, const IndexPath&) { return std::nullopt; }
    virtual void didSelectItem(CollectionView&, const IndexPath&) {}
};

class CollectionView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CollectionView(std::unique_ptr<CollectionViewFlowLayout> layout, QWidget* parent = nullptr);

    CollectionViewFlowLayout& layout() const { return *m_layout; }
    void setDataSource(CollectionViewDataSource* dataSource) { m_dataSource = dataSource; }
    void setDelegate(CollectionViewDelegate* delegate) { m_delegate = delegate; }
    void setBackgroundColor(const Color& color);
    void setShowsVerticalScrollIndicator(bool shows);

    QRectF frame() const { return Views::frame(this); }
    void setFrame(const QRectF& frame) { Views::setFrame(this, frame); }

    using CellFactory = CellReuse<CollectionViewCell>::Factory;
    void registerCell(const QString& reuseIdentifier, CellFactory factory) { m_reuse.registerCell(reuseIdentifier, std::move(factory)); }
    template <typename Cell>
    void registerClass(const QString& reuseIdentifier)
    {
        registerCell(reuseIdentifier, [](const QString& id) { return new Cell(id); });
    }
    CollectionViewCell* dequeueReusableCell(const QString& reuseIdentifier, const IndexPath& indexPath);

    void reloadData();

    int numberOfItems() const { return int(m_frames.size()); }
    // Item frames in content coordinates, and the cells shown.
    QRectF frameForItem(int item) const;
    CollectionViewCell* cellForItem(int item) const;
    std::optional<IndexPath> indexPathForItem(const QPointF& viewportPoint) const;
    double contentHeight() const { return m_contentHeight; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    // The viewport's size, also before the first showing has laid the viewport out.
    QSize viewportSize() const { return m_viewport->isVisible() ? m_viewport->size() : maximumViewportSize(); }
    void computeFrames();
    void placeCells();

    std::unique_ptr<CollectionViewFlowLayout> m_layout;
    View* m_viewport;
    CollectionViewDataSource* m_dataSource = nullptr;
    CollectionViewDelegate* m_delegate = nullptr;
    CellReuse<CollectionViewCell> m_reuse;
    std::vector<QRectF> m_frames;
    std::vector<CollectionViewCell*> m_cells;
    double m_contentHeight = 0.0;
    std::optional<int> m_pressed;
};
