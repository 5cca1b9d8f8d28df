#include "platform/ui/AlertController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Label.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/ScrollIndicator.h"

#include <QEvent>
#include <algorithm>
#include <QPainterPath>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr double kWidth = 300.0; // the narrowest a sheet is
constexpr double kRowHeight = 50.0;
constexpr double kMargin = 8.0;  // between the sheet and what it hangs from or the window's edge
constexpr double kEntryInset = 16.0;
constexpr double kEntryFontSize = 17.0;
constexpr double kSmallestEntryFontSize = 9.0;

// The popup's card: a rounded panel that lays its rows out from top to bottom.
class AlertCard : public View {
public:
    using View::View;

    void addRow(QWidget* row, double height)
    {
        row->setParent(this);
        m_rows.append({row, height});
    }

    double fittingHeight() const
    {
        double height = 0.0;
        for (const auto& row : m_rows) {
            height += row.height;
        }
        return height;
    }

protected:
    void layoutSubviews() override
    {
        double y = 0.0;
        for (const auto& row : m_rows) {
            Views::setFrame(row.widget, QRectF(0, y, bounds().width(), row.height));
            y += row.height;
        }
    }

private:
    struct Row {
        QWidget* widget;
        double height;
    };
    QList<Row> m_rows;
};

// A row of wrapped text, 16 points in from the sides and `padding` above and below.
Label* addTextRow(AlertCard* card, double width, const QString& text, const QFont& font, Qt::Alignment alignment,
                  double padding)
{
    auto* label = new Label;
    label->setText(text);
    label->setFont(font);
    label->setTextAlignment(alignment);
    label->setNumberOfLines(0);
    auto* holder = new View;
    label->setParent(holder);
    const double height = label->heightForWidthF(width - 2 * kEntryInset);
    label->setFrame(QRectF(kEntryInset, padding, width - 2 * kEntryInset, height));
    card->addRow(holder, height + 2 * padding);
    return label;
}

QFont entryFont(const AlertAction& action)
{
    return Fonts::system(kEntryFontSize,
                         action.style == AlertAction::Style::Cancel ? FontWeight::Semibold : FontWeight::Regular);
}

// The width an entry's symbol and title take at its font.
double entryContentWidth(const AlertAction& action)
{
    Button measure;
    measure.setTitle(action.title);
    measure.setImage(action.image);
    measure.setTitleFont(entryFont(action));
    return measure.sizeHint().width();
}

// The entry's font, made smaller as far as needed for its title to fit `width`.
QFont fittingEntryFont(const AlertAction& action, double width)
{
    QFont font = entryFont(action);
    const double content = entryContentWidth(action);
    if (content <= width) {
        return font;
    }
    const double symbol = action.image.isNull() ? 0.0 : action.image.size().width() + 4.0;
    const double scale = std::max(0.0, width - symbol) / std::max(1.0, content - symbol);
    font.setPixelSize(int(std::max(kSmallestEntryFontSize, std::floor(kEntryFontSize * scale))));
    return font;
}

// A thin indicator over the right edge of a scrolling list that moves with it.
void addScrollIndicator(QWidget* popup, QScrollArea* scroller)
{
    auto* indicator = new ScrollIndicator(popup);
    QScrollBar* bar = scroller->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::rangeChanged, indicator, [indicator, bar](int min, int max) {
        indicator->setRange(min, max);
        indicator->setPageStep(bar->pageStep());
    });
    QObject::connect(bar, &QScrollBar::valueChanged, indicator, &QScrollBar::setValue);
    QObject::connect(indicator, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
}

} // namespace

AlertController::AlertController(std::optional<QString> title, std::optional<QString> message, Style style,
                                 QObject* parent)
    : ViewControllerBase(parent)
    , m_title(std::move(title))
    , m_message(std::move(message))
    , m_style(style)
    , m_titleFont(Fonts::preferred(TextStyle::Headline))
{
}

AlertController::~AlertController()
{
    if (m_contentView && !m_contentView->parent()) {
        delete m_contentView.data(); // never shown
    }
}

void AlertController::setContentView(QWidget* view, double height)
{
    m_contentView = view;
    m_contentHeight = height;
}

void AlertController::setTitleLook(const QFont& font, Qt::Alignment alignment)
{
    m_titleFont = font;
    m_titleAlignment = alignment;
}

void AlertController::addAction(const AlertAction& action)
{
    m_actions.append(action);
}

int AlertController::indexOf(const QString& title) const
{
    for (int i = 0; i < m_actions.size(); ++i) {
        if (m_actions[i].title == title) {
            return i;
        }
    }
    return -1;
}

void AlertController::setSourceView(QWidget* view, const QRectF& sourceRect)
{
    m_sourceView = view;
    m_sourceRect = sourceRect;
}

void AlertController::select(int index)
{
    if (index < 0 || index >= m_actions.size()) {
        return;
    }
    const auto handler = m_actions[index].handler;
    m_chosen = true;
    if (ViewControllerBase* presenter = presentingViewController()) {
        presenter->dismiss(true);
    }
    if (handler) {
        handler();
    }
}

bool AlertController::showPresented(ViewControllerBase* presenter)
{
    QWidget* window = presenter->view()->window();
    // The sheet stays inside the application window's content (and the screen), whichever
    // sheet presents it.
    const QScreen* screen = m_sourceView ? m_sourceView->screen() : window->screen();
    QRect area = screen ? screen->availableGeometry() : QRect(QPoint(), window->size());
    if (Presentation::applicationWindow(window)->isVisible()) {
        area &= Presentation::contentArea(window);
    }
    m_popup = buildPopup(window, area.width() - 2 * kMargin);
    const QSize size = m_popup->size();
    const int margin = int(kMargin);
    QRect frame(QPoint(), size);
    if (m_sourceView) {
        // Hang below the source rectangle, or above it when there is no room below; a sheet
        // that fits on neither side takes the roomier one and scrolls.
        const QRect source = QRectF(m_sourceView->mapToGlobal(m_sourceRect.topLeft()), m_sourceRect.size()).toRect();
        const int roomBelow = area.bottom() - source.bottom() - margin;
        const int roomAbove = source.top() - margin - area.top();
        const bool below = size.height() <= roomBelow || (size.height() > roomAbove && roomBelow >= roomAbove);
        frame.setHeight(std::min(size.height(), std::max(below ? roomBelow : roomAbove, int(kRowHeight))));
        frame.moveLeft(source.center().x() - size.width() / 2);
        if (below) {
            frame.moveTop(source.bottom() + margin);
        } else {
            frame.moveBottom(source.top() - margin);
        }
    } else {
        frame.setHeight(std::min(size.height(), area.height() - 2 * margin));
        frame.moveCenter(window->mapToGlobal(window->rect().center()));
        frame.moveTop(std::clamp(frame.top(), area.top() + margin, std::max(area.top() + margin, area.bottom() - margin - frame.height())));
    }
    frame.moveLeft(std::clamp(frame.left(), area.left() + margin, std::max(area.left() + margin, area.right() - margin - frame.width())));
    fitPopupHeight(m_popup, frame.height());
    m_popup->move(frame.topLeft());
    m_popup->installEventFilter(this);
    m_popup->show();
    Presentation::holdInput(m_popup);
    if (m_contentView) {
        m_contentView->setFocus(); // the keys turn a picker wheel
    }
    return true;
}

QWidget* AlertController::buildPopup(QWidget* parentWindow, double widthAvailable)
{
    // Entries in order, the cancel entry last.
    QList<int> order;
    for (int i = 0; i < m_actions.size(); ++i) {
        if (m_actions[i].style != AlertAction::Style::Cancel) {
            order.append(i);
        }
    }
    for (int i = 0; i < m_actions.size(); ++i) {
        if (m_actions[i].style == AlertAction::Style::Cancel) {
            order.append(i);
        }
    }
    // As wide as the longest entry needs, within the window; past that the entry's font shrinks.
    double widest = kWidth;
    for (int i : order) {
        widest = std::max(widest, entryContentWidth(m_actions[i]) + 2 * kEntryInset);
    }
    const double width = std::min(widest, std::max(kWidth, std::floor(widthAvailable)));

    auto* popup = new QWidget(parentWindow, Qt::Popup | Qt::FramelessWindowHint);
    popup->setAttribute(Qt::WA_TranslucentBackground);
    auto* card = new AlertCard(popup);
    card->setBackgroundColor(Colors::tertiarySystemBackground());

    if (m_title && !m_title->isEmpty()) {
        addTextRow(card, width, *m_title, m_titleFont, m_titleAlignment, 10);
    }
    if (m_message && !m_message->isEmpty()) {
        addTextRow(card, width, *m_message, Fonts::preferred(TextStyle::Footnote), m_messageAlignment, 8)
            ->setTextColor(Colors::secondaryLabel());
    }
    if (m_contentView) {
        card->addRow(m_contentView, m_contentHeight);
    }
    View* cancelRow = nullptr;
    for (int i : order) {
        // A line parts an entry from what lies above it; the card's top edge needs none.
        QWidget* row = buildEntryRow(i, width, card->fittingHeight() > 0.0);
        if (m_actions[i].style == AlertAction::Style::Cancel && !cancelRow) {
            // Stays in sight below the entries when they scroll, on the card's colour.
            cancelRow = new View;
            cancelRow->setBackgroundColor(Colors::tertiarySystemBackground());
            row->setParent(cancelRow);
            Views::setFrame(row, QRectF(0, 0, width, kRowHeight));
        } else {
            card->addRow(row, kRowHeight);
        }
    }
    const double cardHeight = card->fittingHeight();
    card->setFrame(QRectF(0, 0, width, cardHeight));
    // The card scrolls (by wheel or by its indicator) when the popup is shorter than it.
    auto* scroller = new QScrollArea(popup);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->viewport()->setAutoFillBackground(false);
    scroller->setWidget(card);
    // The entry now under a resting pointer takes the hover, as in the lists.
    connect(scroller->verticalScrollBar(), &QScrollBar::valueChanged, scroller,
            [scroller] { Views::contentMovedUnderPointer(scroller->viewport()); });
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroller);
    if (cancelRow) {
        cancelRow->setParent(popup);
        cancelRow->setFixedHeight(int(kRowHeight));
        layout->addWidget(cancelRow);
    }
    addScrollIndicator(popup, scroller);
    popup->resize(int(width), int(cardHeight + (cancelRow ? kRowHeight : 0.0)));
    fitPopupHeight(popup, popup->height());
    return popup;
}

QWidget* AlertController::buildEntryRow(int index, double width, bool lineAbove)
{
    const AlertAction& action = m_actions[index];
    const double titleWidth = width - 2 * kEntryInset;
    auto* entry = new Button;
    entry->setTitle(action.title);
    entry->setImage(action.image);
    entry->setContentAlignment(action.titleAlignment | Qt::AlignVCenter);
    entry->setTitleFont(fittingEntryFont(action, titleWidth));
    const Color colour = action.style == AlertAction::Style::Destructive ? *Color::system(QStringLiteral("systemRed"))
                                                                        : Colors::label();
    entry->setTitleColor(colour);
    entry->setTintColor(colour);
    entry->setPointerInteraction(true);
    auto* row = new View;
    entry->setParent(row);
    entry->setFrame(QRectF(kEntryInset, 0, titleWidth, kRowHeight));
    if (lineAbove) {
        // The row's colour shows as a hairline above its face.
        row->setBackgroundColor(Colors::separator());
        auto* face = new View(row);
        face->setBackgroundColor(Colors::tertiarySystemBackground());
        face->setFrame(QRectF(0, 0.5, width, kRowHeight - 0.5));
        face->lower();
    } else {
        row->setBackgroundColor(Colors::tertiarySystemBackground());
    }
    entry->setObjectName(QStringLiteral("alertEntry%1").arg(index));
    connect(entry, &Button::touchUpInside, this, [this, index] { select(index); });
    return row;
}

void AlertController::fitPopupHeight(QWidget* popup, int height)
{
    popup->resize(popup->width(), height);
    popup->layout()->activate();
    // The rows would square off the card's corners: the window itself is rounded.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(popup->rect()), 13, 13);
    popup->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    auto* scroller = popup->findChild<QScrollArea*>();
    auto* indicator = popup->findChild<ScrollIndicator*>();
    const int indicatorWidth = 10;
    indicator->setGeometry(scroller->geometry().right() + 1 - indicatorWidth, scroller->y(), indicatorWidth,
                           scroller->height());
    indicator->raise();
}

void AlertController::presentationClosed()
{
    m_chosen = true;
    if (m_popup) {
        m_popup->hide();
        m_popup->deleteLater();
    }
}

bool AlertController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popup && event->type() == QEvent::Hide && !m_chosen) {
        // Closed from outside (a click elsewhere, Escape): the cancel entry's handler runs.
        m_chosen = true;
        std::function<void()> cancel;
        for (const AlertAction& action : m_actions) {
            if (action.style == AlertAction::Style::Cancel) {
                cancel = action.handler;
                break;
            }
        }
        if (ViewControllerBase* presenter = presentingViewController()) {
            presenter->dismiss(true);
        }
        if (cancel) {
            cancel();
        }
    }
    return ViewControllerBase::eventFilter(watched, event);
}
