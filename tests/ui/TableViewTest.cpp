/*
 * Checks TableView through a Source that is both data source and delegate over a list of string
 * lists, and TextCell rows whose height follows a wrapping label. Fixture builds a shown 320 by
 * 400 table, registers "cell", attaches the source and reloads. Tests then drive it either with
 * real mouse, key and wheel events or by calling the drag hooks directly, and check row and header
 * geometry, cell reuse across reloads, selection, context menus, drag reordering, pinned headers,
 * hover, inset styling and accessory views. The menu action and performDrop change source.sections
 * in place, so tests read the new order back from there.
 */
#include "platform/ui/Label.h"
#include "platform/ui/SmallViews.h"
#include "platform/ui/TableView.h"
#include "support/PaintCounts.h"

#include <QCursor>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// A row whose height follows its text, as the list cells do (10 + label + 10).
class TextCell : public TableViewCell {
public:
    explicit TextCell(const QString& id)
        : TableViewCell(id)
        , label(new Label)
    {
        // Zero lines lets the label wrap without limit, so a long text gives a taller row when
        // rows size themselves.
        label->setNumberOfLines(0);
        // The hover test reads contentView()->isHovered(), which depends on this pointer
        // interaction being on.
        contentView()->setPointerInteraction(true);
        auto* layout = new QVBoxLayout(contentView());
        // The 10-point top and bottom margins make a self-sized row 10 + label height + 10 tall.
        layout->setContentsMargins(20, 10, 20, 10);
        layout->addWidget(label);
    }
    Label* label;
};

// Sections of texts; every section but the first has a header of 40 when it has rows.
class Source : public TableViewDataSource, public TableViewDelegate {
public:
    QList<QStringList> sections;
    // A text listed here is dequeued under "other", which a test must register first or the
    // dequeue has no class for it.
    QStringList otherCells; // texts shown in cells of the identifier "other", not "cell"
    // Unset means rows ask for automaticDimension and size themselves from their content; set,
    // every row gets that height.
    std::optional<double> fixedHeight;
    // Each index path the delegate was told was selected, in order.
    QList<IndexPath> selected;
    // Counts how many header views the delegate has made.
    int headersMade = 0;

    int numberOfSections(TableView&) override { return int(sections.size()); }
    int numberOfRows(TableView&, int section) override { return int(sections[section].size()); }
    TableViewCell* cellForRow(TableView& table, const IndexPath& indexPath) override
    {
        const QString text = sections[indexPath.section][indexPath.row];
        const QString identifier = otherCells.contains(text) ? QStringLiteral("other") : QStringLiteral("cell");
        // The static_cast assumes both identifiers were registered with TextCell.
        auto* cell = static_cast<TextCell*>(table.dequeueReusableCell(identifier, indexPath));
        cell->label->setText(text);
        return cell;
    }
    double heightForRow(TableView&, const IndexPath&) override { return fixedHeight.value_or(automaticDimension); }
    double heightForHeader(TableView&, int section) override
    {
        // Section 0 never gets a header, and neither does an empty section, so section 2 in a
        // {rows, rows, {}} list has height 0.
        return section > 0 && !sections[section].isEmpty() ? 40.0 : 0.0;
    }
    View* viewForHeader(TableView&, int section) override
    {
        ++headersMade;
        auto* header = new Label;
        header->setText(QStringLiteral("Section %1").arg(section));
        return header;
    }
    void didSelectRow(TableView& table, const IndexPath& indexPath) override
    {
        selected.append(indexPath);
        // Deselecting inside the callback leaves the table with no selected row afterwards, which
        // the click test checks.
        table.deselectRow(indexPath, true);
    }
    std::optional<Menu> contextMenuForRow(TableView&, const IndexPath& indexPath, const QPointF&) override
    {
        // Only section 1 gets a menu; a right click anywhere else gives none.
        if (indexPath.section != 1) {
            return std::nullopt;
        }
        Menu menu;
        menu.children.append({QStringLiteral("Remove from Playlist"), Image::systemSymbol(QStringLiteral("xmark")), false,
                              false, [this, indexPath] { sections[1].removeAt(indexPath.row); }});
        return menu;
    }
    // Only rows of section 1 drag; drops move within it.
    std::optional<DragItem> itemForBeginningDrag(TableView&, const IndexPath& indexPath) override
    {
        if (indexPath.section != 1) {
            return std::nullopt;
        }
        // The row's text travels as the local object, and performDrop puts it back into the list
        // from there.
        return DragItem{QVariant(sections[1][indexPath.row]), std::nullopt};
    }
    DropProposal dropSessionDidUpdate(TableView&, const std::optional<IndexPath>&) override
    {
        // Every update gets the same move-and-insert proposal, whatever the destination.
        return {DropOperation::Move, DropIntent::InsertAtDestinationIndexPath};
    }
    void performDrop(TableView& table, const DropCoordinator& coordinator) override
    {
        for (const DragItem& item : coordinator.items) {
            // sourceIndexPath is dereferenced here, so the drop relies on the table filling it in;
            // the delegate leaves it empty.
            const int from = item.sourceIndexPath->row;
            const int to = coordinator.destinationIndexPath ? coordinator.destinationIndexPath->row : 0;
            // Removing before inserting shifts later rows up. For example, 5 rows with row 1
            // dropped at 3 become [0, 2, 3, 4], then "Queued 1" goes in at 3, giving 0, 2, 3, 1,
            // 4.
            sections[1].removeAt(from);
            // The clamp turns a destination past the shortened end into an append. With no
            // destination, the row goes to the top.
            sections[1].insert(std::min(to, int(sections[1].size())), item.localObject.toString());
        }
        // Reloading makes the table show the new order it cannot learn of otherwise.
        table.reloadData();
    }
};

// For example, numbered(3, "Queued") gives "Queued 0", "Queued 1" and "Queued 2".
QStringList numbered(int count, const QString& prefix = QStringLiteral("Row"))
{
    QStringList rows;
    for (int i = 0; i < count; ++i) {
        rows.append(prefix + QLatin1Char(' ') + QString::number(i));
    }
    return rows;
}

struct Fixture {
    explicit Fixture(QList<QStringList> sections, TableViewStyle style = TableViewStyle::Plain)
        : table(style)
    {
        source.sections = std::move(sections);
        // Only "cell" is registered here; a test that uses otherCells registers "other" itself.
        table.registerClass<TextCell>(QStringLiteral("cell"));
        table.setDataSource(&source);
        table.setDelegate(&source);
        table.setShowsVerticalScrollIndicator(false);
        table.resize(320, 400);
        table.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&table));
        // The reload happens once the window is exposed at 320 by 400, so row layout uses that
        // width.
        table.reloadData();
    }
    QPoint pointOf(const IndexPath& indexPath) const
    {
        // rectForRow is in content coordinates, so subtracting the scroll offset gives the row's
        // centre in the viewport.
        return table.rectForRow(indexPath).translated(0, -table.contentOffset().y()).center().toPoint();
    }
    // A mouse move with the left button held, as during a drag.
    void dragTo(const QPoint& point)
    {
        // The event reports no changed button but the left button held, which is a move during a
        // press; sendEvent delivers it synchronously.
        QMouseEvent move(QEvent::MouseMove, QPointF(point), table.viewport()->mapToGlobal(QPointF(point)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table.viewport(), &move);
    }
    Source source;
    TableView table;
};

} // namespace

TEST(TableViewTest, TenThousandRowsScrollWithOnlyTheCellsOnScreen)
{
    Fixture f({numbered(10000)});
    f.source.fixedHeight = 44.0;
    f.table.reloadData();
    // 400 / 44 is 9 in integer division, plus 2 for rows cut at the top and bottom, so at most 11
    // cells may be on screen.
    const int fit = 400 / 44 + 2;
    int most = 0;
    // Sampling every 97 points across the whole range finds the most cells ever on screen at once.
    for (int y = 0; y <= f.table.verticalScrollBar()->maximum(); y += 97) {
        f.table.verticalScrollBar()->setValue(y);
        most = std::max(most, int(f.table.visibleCells().size()));
    }
    f.table.verticalScrollBar()->setValue(f.table.verticalScrollBar()->maximum());
    EXPECT_LE(most, fit);
    // The table may keep at most 3 cells beyond those on screen, so 10000 rows never make 10000
    // cells.
    EXPECT_LE(f.table.cellCount(), fit + 3);
    EXPECT_TRUE(f.table.cellForRow({0, 9999}) != nullptr);
    // 10000 rows of 44 points give 440000 points of content.
    EXPECT_DOUBLE_EQ(f.table.contentHeight(), 440000.0);
    auto* last = static_cast<TextCell*>(f.table.cellForRow({0, 9999}));
    EXPECT_EQ(last->label->text(), QStringLiteral("Row 9999"));
}

TEST(TableViewTest, SelfSizingRowsAndSectionHeaders)
{
    const QString longText = QStringLiteral("A long description that wraps over several lines in a narrow row of the list");
    Fixture f({{QStringLiteral("short"), longText}, {QStringLiteral("queued")}, {}});
    const QRectF shortRow = f.table.rectForRow({0, 0});
    const QRectF longRow = f.table.rectForRow({0, 1});
    // The wrapping text makes its self-sized row taller than the one-line row.
    EXPECT_GT(longRow.height(), shortRow.height());
    EXPECT_EQ(longRow.top(), shortRow.bottom());
    // Section 1 starts with its 40-point header; the empty section 2 has none.
    EXPECT_EQ(f.table.rectForHeader(1).height(), 40.0);
    // Section 1 has a row, so its 40-point header sits between the long row and its first row.
    EXPECT_EQ(f.table.rectForRow({1, 0}).top(), longRow.bottom() + 40.0);
    ASSERT_NE(f.table.headerView(1), nullptr);
    // Sections whose header height is 0 get no header view.
    EXPECT_EQ(f.table.headerView(0), nullptr);
    EXPECT_EQ(f.table.headerView(2), nullptr);
    EXPECT_EQ(f.table.numberOfRows(2), 0);
}

TEST(TableViewTest, ClickSelectsAndTheDelegateDeselectsAtOnce)
{
    Fixture f({numbered(5), numbered(3, QStringLiteral("Queued"))});
    QTest::mouseClick(f.table.viewport(), Qt::LeftButton, {}, f.pointOf({1, 2}));
    EXPECT_EQ(f.source.selected, (QList<IndexPath>{IndexPath{1, 2}}));
    EXPECT_FALSE(f.table.indexPathForSelectedRow().has_value());
    // The delegate deselected at once, so neither the table nor the cell shows a selection.
    EXPECT_FALSE(f.table.cellForRow({1, 2})->isSelected());
    // Clicks on a label inside the cell reach the table too.
    auto* cell = static_cast<TextCell*>(f.table.cellForRow({0, 1}));
    // The click is sent to the label itself, not to the viewport.
    QTest::mouseClick(cell->label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.source.selected.last(), (IndexPath{0, 1}));
}

TEST(TableViewTest, ReloadKeepsTheScrollOffsetAndFadesAReloadedSection)
{
    Fixture f({numbered(200)});
    f.table.setContentOffset(QPointF(0, 1000));
    f.source.sections[0][30] = QStringLiteral("changed");
    f.table.reloadData();
    // A full reload keeps the 1000-point scroll offset.
    EXPECT_EQ(f.table.contentOffset().y(), 1000.0);

    f.table.reloadSections({0}, RowAnimation::Fade);
    EXPECT_EQ(f.table.contentOffset().y(), 1000.0);
    TableViewCell* cell = f.table.visibleCells().first();
    // Right after a fade reload the cell is partly transparent; within 2 seconds it returns to
    // full alpha.
    EXPECT_LT(Views::presentationAlpha(cell), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Views::presentationAlpha(cell) == 1.0; }, 2000));
}

TEST(TableViewTest, AReloadKeepsEachRowOnScreenInItsCellAndDrawsOnlyTheRowThatChanged)
{
    PaintCounts events;
    Fixture f({numbered(30)});
    // Drawing the first frame now keeps its paints out of the counts taken after the reload.
    f.table.repaint(); // the first frame, drawn now
    QCoreApplication::processEvents();
    const QList<IndexPath> rows = f.table.indexPathsForVisibleRows();
    ASSERT_GE(rows.size(), 8);
    std::map<IndexPath, TableViewCell*> before;
    for (const IndexPath& row : rows) {
        before[row] = f.table.cellForRow(row);
        before[row]->installEventFilter(&events);
    }

    f.source.sections[0][2] = QStringLiteral("Changed");
    f.table.reloadData();
    // Waits until the changed row has painted, so the counts below include the reload's paints.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.paints[before[{0, 2}]] > 0; }, 2000));
    EXPECT_EQ(f.table.indexPathsForVisibleRows(), rows);
    for (const IndexPath& row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(f.table.cellForRow(row), before[row]);
        EXPECT_EQ(events.hides[before[row]], 0);
        // Every row keeps its cell and none is hidden, and only row 2 paints, exactly once.
        EXPECT_EQ(events.paints[before[row]], row.row == 2 ? 1 : 0);
    }
    EXPECT_EQ(static_cast<TextCell*>(before[{0, 2}])->label->text(), QStringLiteral("Changed"));
}

TEST(TableViewTest, AReloadHandsARowOnlyACellOfItsIdentifierAndHidesTheCellsOfRowsThatWent)
{
    Fixture f({numbered(30)});
    f.table.registerClass<TextCell>(QStringLiteral("other"));
    f.source.otherCells = {QStringLiteral("Row 1")};
    f.table.reloadData();
    EXPECT_EQ(f.table.cellForRow({0, 0})->reuseIdentifier(), QStringLiteral("cell"));
    // Only row 1, whose text is in otherCells, gets a cell of "other"; its neighbours keep "cell".
    EXPECT_EQ(f.table.cellForRow({0, 1})->reuseIdentifier(), QStringLiteral("other"));
    EXPECT_EQ(f.table.cellForRow({0, 2})->reuseIdentifier(), QStringLiteral("cell"));

    f.source.sections = {numbered(2)};
    f.table.reloadData();
    QList<TableViewCell*> drawn;
    // Cells are direct children of the viewport view, so this collects every cell the table holds,
    // visible or not.
    for (TableViewCell* cell : f.table.viewportView()->findChildren<TableViewCell*>(Qt::FindDirectChildrenOnly)) {
        if (cell->isVisible()) {
            drawn.append(cell);
        }
    }
    // Both lists are sorted by pointer so they compare as sets: after shrinking to two rows, only
    // those rows' cells stay visible.
    std::sort(drawn.begin(), drawn.end());
    QList<TableViewCell*> rows = {f.table.cellForRow({0, 0}), f.table.cellForRow({0, 1})};
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(drawn, rows);
    // "Row 1" is still in otherCells, so after the shrink its row still shows the right text.
    EXPECT_EQ(static_cast<TextCell*>(f.table.cellForRow({0, 1}))->label->text(), QStringLiteral("Row 1"));
}

TEST(TableViewTest, AReloadLeavesTheSameRowAtTheTopOfTallSelfSizingRows)
{
    Fixture f({numbered(200, QStringLiteral("A description that wraps over several lines in a narrow row, number"))});
    f.table.scrollToRow({0, 100}, ScrollPosition::Top, false);
    // A point 1 below the viewport's top finds the row at the top edge.
    ASSERT_EQ(f.table.indexPathForRow(QPointF(10, 1)), (IndexPath{0, 100}));
    // Rows over 60 high make a reload that re-estimates row heights likely to shift the rows.
    ASSERT_GT(f.table.rectForRow({0, 100}).height(), 60.0);
    f.table.reloadData();
    EXPECT_EQ(f.table.indexPathForRow(QPointF(10, 1)), (IndexPath{0, 100}));
}

TEST(TableViewTest, AnimatedScrollToRowAndScrollNotifications)
{
    Fixture f({numbered(300)});
    QSignalSpy scrolled(&f.table, &TableView::didScroll);
    f.table.scrollToRow({0, 150}, ScrollPosition::Top, true);
    // An animated scroll has not moved yet when the call returns.
    EXPECT_EQ(f.table.contentOffset().y(), 0.0); // on its way
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.table.contentOffset().y() == f.table.rectForRow({0, 150}).top(); }, 2000));
    // More than two didScroll signals show the offset changed in steps along the way.
    EXPECT_GT(scrolled.count(), 2);
    EXPECT_NE(f.table.cellForRow({0, 150}), nullptr);
}

TEST(TableViewTest, RowContextMenuComesFromTheDelegate)
{
    Fixture f({numbered(3), numbered(3, QStringLiteral("Queued"))});
    ContextMenuInteraction* menus = f.table.contextMenuInteraction();
    // Section 0 gets no menu from the delegate, so menuAt has no value there.
    EXPECT_FALSE(menus->menuAt(f.pointOf({0, 1})).has_value());
    const auto menu = menus->menuAt(f.pointOf({1, 1}));
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->children.first().title, QStringLiteral("Remove from Playlist"));

    // A right click shows the menu; triggering its first action runs the delegate's closure, which
    // removes "Queued 1".
    QTest::mouseClick(f.table.viewport(), Qt::RightButton, {}, f.pointOf({1, 1}));
    ASSERT_NE(menus->shownMenu(), nullptr);
    menus->shownMenu()->actions().first()->trigger();
    EXPECT_EQ(f.source.sections[1], (QStringList{QStringLiteral("Queued 0"), QStringLiteral("Queued 2")}));
}

TEST(TableViewTest, DragHooksReorderWithoutARealDrag)
{
    Fixture f({numbered(2), numbered(3, QStringLiteral("Queued"))});
    // The delegate gives no drag item for section 0, so beginDrag returns false and no drag is
    // under way.
    EXPECT_FALSE(f.table.beginDrag({0, 1})); // not a draggable row: no drag starts
    EXPECT_FALSE(f.table.isDragging());

    ASSERT_TRUE(f.table.beginDrag({1, 2}));
    // updateDrop hands back the delegate's proposal unchanged.
    const DropProposal proposal = f.table.updateDrop(IndexPath{1, 0});
    EXPECT_EQ(proposal.operation, DropOperation::Move);
    EXPECT_EQ(proposal.intent, DropIntent::InsertAtDestinationIndexPath);
    f.table.performDrop(IndexPath{1, 0});
    // Row 2 removed, then inserted at 0, puts "Queued 2" first.
    EXPECT_EQ(f.source.sections[1].first(), QStringLiteral("Queued 2"));
    EXPECT_FALSE(f.table.isDragging());
}

TEST(TableViewTest, MouseDragReordersThroughTheSameHooks)
{
    Fixture f({numbered(2), numbered(3, QStringLiteral("Queued"))});
    const QPoint from = f.pointOf({1, 2});
    const QPoint to = f.pointOf({1, 0});
    QTest::mousePress(f.table.viewport(), Qt::LeftButton, {}, from);
    f.dragTo(to);
    EXPECT_TRUE(f.table.isDragging());
    QTest::mouseRelease(f.table.viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(f.source.sections[1].first(), QStringLiteral("Queued 2"));
    // The press and release of a drag must not count as a click that selects a row.
    EXPECT_TRUE(f.source.selected.isEmpty());
}

// Rows of 44 in a list 400 high, 320 wide: the second section's header lies at 88 to 128,
// its rows from 128 on.
struct DragFixture : Fixture {
    explicit DragFixture(int queued)
        : Fixture({numbered(2), numbered(queued, QStringLiteral("Queued"))})
    {
        source.fixedHeight = 44.0;
        // Reloading applies the fixed 44-point height.
        table.reloadData();
    }
};

TEST(TableViewDragTest, TheRowLiftsUnderThePointerAndAMarkShowsWhereItWillLand)
{
    DragFixture f(5);
    // 128 + 44 + 22 = 194, the middle of "Queued 1".
    QTest::mousePress(f.table.viewport(), Qt::LeftButton, {}, QPoint(160, 194)); // 22 into "Queued 1"
    // "Queued 3" spans 260 to 304 with its middle at 282, so 290 lies in its lower half.
    f.dragTo(QPoint(160, 290)); // past the middle of "Queued 3"
    ASSERT_TRUE(f.table.isDragging());
    ASSERT_NE(f.table.liftedRowView(), nullptr);
    EXPECT_TRUE(f.table.liftedRowView()->isVisible());
    // The row's top left 22 above the pointer, in a frame with room for the shadow.
    EXPECT_EQ(f.table.liftedRowView()->frame(), QRectF(-24, 268 - 24, 320 + 48, 44 + 48));
    // The row's own cell stays in place, dimmed to 0.35, while the lifted copy moves.
    EXPECT_EQ(Views::alpha(f.table.cellForRow({1, 1})), 0.35);
    EXPECT_EQ(f.table.dropDestinationAt(QPointF(160, 290)), (IndexPath{1, 3}));
    ASSERT_TRUE(f.table.insertionMarkView()->isVisible());
    // The 10-point mark is centred on 304, the bottom of "Queued 3". It starts at 8 and is 304
    // wide, leaving 8 on each side of 320.
    EXPECT_EQ(f.table.insertionMarkView()->frame(), QRectF(8, 304 - 5, 304, 10)); // between "Queued 3" and "Queued 4"
    EXPECT_EQ(f.source.sections[1], numbered(5, QStringLiteral("Queued"))); // nothing moves before the drop

    f.dragTo(QPoint(160, 140)); // above the middle of "Queued 0"
    // 140 is above the middle of "Queued 0" (150), so the mark sits at its top, 128.
    EXPECT_EQ(f.table.insertionMarkView()->frame(), QRectF(8, 128 - 5, 304, 10));
    f.dragTo(QPoint(160, 200)); // over its own place: the mark lies across it
    // Over its own row, 172 to 216, the mark lies across the middle at 194.
    EXPECT_EQ(f.table.insertionMarkView()->frame(), QRectF(8, 194 - 5, 304, 10));

    f.dragTo(QPoint(160, 290));
    QTest::mouseRelease(f.table.viewport(), Qt::LeftButton, {}, QPoint(160, 290));
    EXPECT_FALSE(f.table.isDragging());
    EXPECT_EQ(f.table.liftedRowView(), nullptr);
    // "Queued 1" moves to index 3, behind "Queued 3".
    EXPECT_EQ(f.source.sections[1], (QStringList{QStringLiteral("Queued 0"), QStringLiteral("Queued 2"),
                                                 QStringLiteral("Queued 3"), QStringLiteral("Queued 1"),
                                                 QStringLiteral("Queued 4")}));
    // The moved row, now at {1, 3}, is back to full alpha once the drag ends.
    EXPECT_EQ(Views::alpha(f.table.cellForRow({1, 3})), 1.0);
}

TEST(TableViewDragTest, AMouseDropLandsWhereTheMarkShowsNotOnTheRowUnderThePointer)
{
    // "Queued n" lies from 128 + 44n to 172 + 44n in the viewport.
    struct Case {
        const char* drag;
        int from;
        int pointerY;
        double markY;
        const char* order;
    };
    // In case 1, 270 lies in the upper half of "Queued 3" (260 to 282), so the mark is at 260. In
    // case 2, 160 lies in the lower half of "Queued 0" (150 to 172), so the mark is at 172. In
    // case 3, 290 is past the middle of "Queued 3", so the mark is at 304.
    const Case cases[] = {
        {"down into the upper half of a row", 1, 270, 260, "Queued 0, Queued 2, Queued 1, Queued 3, Queued 4"},
        {"up into the lower half of a row", 3, 160, 172, "Queued 0, Queued 3, Queued 1, Queued 2, Queued 4"},
        {"down past the middle of a row", 1, 290, 304, "Queued 0, Queued 2, Queued 3, Queued 1, Queued 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drag);
        // Each case gets a fresh fixture, because a drop changes the source's order.
        DragFixture f(5);
        QTest::mousePress(f.table.viewport(), Qt::LeftButton, {}, f.pointOf({1, c.from}));
        // The pointer reaches its last position through a move from 10 above it, so the mark
        // reflects a drag that is under way.
        f.dragTo(QPoint(160, c.pointerY - 10));
        f.dragTo(QPoint(160, c.pointerY));
        ASSERT_TRUE(f.table.insertionMarkView()->isVisible());
        EXPECT_EQ(f.table.insertionMarkView()->frame().center().y(), c.markY);
        QTest::mouseRelease(f.table.viewport(), Qt::LeftButton, {}, QPoint(160, c.pointerY));
        EXPECT_EQ(f.source.sections[1].join(QStringLiteral(", ")).toStdString(), c.order);
    }
}

TEST(TableViewDragTest, EscapeCancelsTheDragAndNothingMoves)
{
    DragFixture f(5);
    QTest::mousePress(f.table.viewport(), Qt::LeftButton, {}, f.pointOf({1, 1}));
    f.dragTo(f.pointOf({1, 4}));
    ASSERT_TRUE(f.table.isDragging());
    // After Escape, later moves and the release neither reorder nor select anything, and the
    // source row's alpha is restored.
    QTest::keyClick(&f.table, Qt::Key_Escape);
    EXPECT_FALSE(f.table.isDragging());
    f.dragTo(f.pointOf({1, 3}));
    QTest::mouseRelease(f.table.viewport(), Qt::LeftButton, {}, f.pointOf({1, 3}));
    EXPECT_EQ(f.source.sections[1], numbered(5, QStringLiteral("Queued")));
    EXPECT_TRUE(f.source.selected.isEmpty());
    EXPECT_EQ(Views::alpha(f.table.cellForRow({1, 1})), 1.0);
}

TEST(TableViewDragTest, APointerNearTheBottomEdgeScrollsTheListUntilItMovesAway)
{
    DragFixture f(200);
    QTest::mousePress(f.table.viewport(), Qt::LeftButton, {}, f.pointOf({1, 0}));
    // 395 is 5 above the bottom of the 400-high viewport, inside the edge zone that scrolls the
    // list.
    f.dragTo(QPoint(160, 395));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.table.contentOffset().y() > 600; }, 5000));
    f.dragTo(QPoint(160, 200));
    const double stopped = f.table.contentOffset().y();
    // Any scroll step already pending has had time to fire, so an unchanged offset shows scrolling
    // has stopped.
    QTest::qWait(100);
    QCoreApplication::processEvents(); // a scroll step still under way, due by now, has run
    EXPECT_EQ(f.table.contentOffset().y(), stopped);
    EXPECT_EQ(f.source.sections[1].first(), QStringLiteral("Queued 0")); // still in its place until the drop

    QTest::mouseRelease(f.table.viewport(), Qt::LeftButton, {}, QPoint(160, 200));
    // The drop happens at the scrolled-to position, so the row lands well past index 10.
    EXPECT_GT(f.source.sections[1].indexOf(QStringLiteral("Queued 0")), 10); // dropped far down the list
}

TEST(TableViewHeaderTest, APlainListPinsTheHeaderOfTheSectionAtItsTop)
{
    // Rows of 44: section 1's header at 220, its rows to 1580; section 2's header at 1580.
    struct Case {
        TableViewStyle style;
        int offset;
        std::optional<double> header1; // frame top in the viewport; none: not shown
        std::optional<double> header2;
    };
    // Section 0's five rows fill 0 to 220 and header 1 fills 220 to 260. Its 30 rows then run to
    // 1580, where header 2 begins. At 1560, header 2 is at 20, pushing header 1 up to 20 - 40 =
    // -20. At 2000, section 1 is off screen and gets no header view. In the inset grouped style,
    // header 1 lies at 260 in the content and scrolls with it.
    const Case cases[] = {
        {TableViewStyle::Plain, 0, 220, std::nullopt},
        {TableViewStyle::Plain, 600, 0, std::nullopt},          // pinned over its rows
        {TableViewStyle::Plain, 1560, -20, 20},                 // pushed up by the next section
        {TableViewStyle::Plain, 2000, std::nullopt, 0},
        {TableViewStyle::InsetGrouped, 280, 260 - 280, std::nullopt}, // grouped headers scroll away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Fixture f({numbered(5), numbered(30, QStringLiteral("Queued")), numbered(30, QStringLiteral("Subscribed"))}, c.style);
        f.source.fixedHeight = 44.0;
        f.table.reloadData();
        f.table.setContentOffset(QPointF(0, c.offset));
        // Each pair holds a section and its expected header top, so both headers are checked in
        // one loop.
        for (const auto& [section, top] : {std::pair{1, c.header1}, std::pair{2, c.header2}}) {
            View* header = f.table.headerView(section);
            // A header view exists exactly when the case expects it to be shown.
            ASSERT_EQ(header != nullptr, top.has_value()) << section;
            if (header) {
                EXPECT_EQ(header->frame().top(), *top) << section;
            }
        }
    }
}

TEST(TableViewHeaderTest, AClickOnAPinnedHeaderSelectsNoRowUnderIt)
{
    Fixture f({numbered(5), numbered(30, QStringLiteral("Queued"))});
    f.source.fixedHeight = 44.0;
    f.table.reloadData();
    f.table.setContentOffset(QPointF(0, 600));
    // y = 20 falls inside the header pinned at 0 to 40, so the click hits the header and selects
    // no row.
    QTest::mouseClick(f.table.viewport(), Qt::LeftButton, {}, QPoint(160, 20));
    EXPECT_TRUE(f.source.selected.isEmpty());
    QTest::mouseClick(f.table.viewport(), Qt::LeftButton, {}, QPoint(160, 60));
    EXPECT_EQ(f.source.selected, (QList<IndexPath>{IndexPath{1, 9}})); // (600 + 60 - 260) / 44
}

TEST(TableViewHoverTest, TheHoverFollowsThePointerWhenTheWheelScrollsTheList)
{
    Fixture f({numbered(100)});
    f.source.fixedHeight = 44.0;
    f.table.reloadData();
    const QPoint point(160, 110); // in row 2
    const QPoint global = f.table.viewport()->mapToGlobal(point);
    // The real cursor and a window-level move both go to the point, so the table sees the pointer
    // over row 2 (88 to 132).
    QCursor::setPos(global);
    QWindow* window = f.table.windowHandle();
    QTest::mouseMove(window, window->mapFromGlobal(global));
    TableViewCell* before = f.table.cellForRow({0, 2});
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->contentView()->isHovered(); }, 2000));

    // One notch scrolls three steps of 20: the pointer is over row 3 now.
    QWheelEvent wheel(QPointF(point), QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // A delta of -120 is one notch downward, which scrolls 60 points.
    QApplication::sendEvent(f.table.viewport(), &wheel);
    ASSERT_EQ(f.table.contentOffset().y(), 60.0);
    TableViewCell* after = f.table.cellForRow({0, 3});
    // The pointer now lies at 110 + 60 = 170 in the content, inside row 3 (132 to 176). The hover
    // must move there without the pointer moving.
    EXPECT_TRUE(QTest::qWaitFor([&] { return after->contentView()->isHovered(); }, 2000));
    EXPECT_FALSE(before->contentView()->isHovered());
}

TEST(TableViewTest, InsetGroupedRowsAreInsetAndRounded)
{
    Fixture f({numbered(3)}, TableViewStyle::InsetGrouped);
    const QRectF row = f.table.rectForRow({0, 0});
    // Inset grouped rows are inset 20 on each side of the 320-wide table.
    EXPECT_EQ(row.left(), 20.0);
    EXPECT_EQ(row.width(), 320.0 - 40.0);
    EXPECT_GT(row.top(), 0.0);
    // The first row gets a corner radius of 10; a middle row gets 0.
    EXPECT_EQ(f.table.cellForRow({0, 0})->cornerRadius(), 10.0);
    EXPECT_EQ(f.table.cellForRow({0, 1})->cornerRadius(), 0.0);
}

TEST(TableViewAccessoryTest, AccessorySitsAtTheRightAndMovesWithTheRowThatShowsIt)
{
    // A bare data source of three rows: rows 0 and 1 each get one of two switches, chosen by (row
    // + shift) % 2; row 2 gets none.
    struct Rows : TableViewDataSource {
        int numberOfRows(TableView&, int) override { return 3; }
        TableViewCell* cellForRow(TableView& table, const IndexPath& indexPath) override
        {
            TableViewCell* cell = table.dequeueReusableCell(QStringLiteral("cell"), indexPath);
            if (indexPath.row < 2) {
                cell->setAccessoryView(switches[(indexPath.row + shift) % 2]);
            }
            return cell;
        }
        Switch* switches[2] = {new Switch, new Switch};
        int shift = 0;
    } rows;
    TableView table;
    table.registerClass<TableViewCell>(QStringLiteral("cell"));
    table.setDataSource(&rows);
    table.resize(400, 300);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    table.reloadData();

    for (int pass = 0; pass < 2; ++pass) { // after a reload the two switches trade rows
        for (int row = 0; row < 2; ++row) {
            TableViewCell* cell = table.cellForRow({0, row});
            Switch* shown = rows.switches[(row + pass) % 2];
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->accessoryView(), shown);
            EXPECT_TRUE(shown->isVisible());
            // The switch is 51 by 31, sits 16 from the right edge and is centred vertically in the
            // row. The content view shrinks to 400 - 16 - 51 = 333.
            EXPECT_EQ(Views::frame(shown), QRectF(400 - 16 - 51, (cell->height() - 31) / 2.0, 51, 31));
            EXPECT_EQ(cell->contentView()->frame().width(), 400 - 16 - 51);
        }
        EXPECT_EQ(table.cellForRow({0, 2})->accessoryView(), nullptr);
        // Row 2 has no accessory, so its content spans the full 400.
        EXPECT_EQ(table.cellForRow({0, 2})->contentView()->frame().width(), 400);
        // Raising shift swaps which switch each row shows on the next reload; the next pass checks
        // that each switch moved with its row.
        rows.shift = pass + 1;
        table.reloadData();
    }
}
