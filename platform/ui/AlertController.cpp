#include "platform/ui/AlertController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Label.h"

#include <QEvent>
#include <algorithm>
#include <QPainterPath>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr double kWidth = 300.0;
constexpr double kRowHeight = 50.0;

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
Label* addTextRow(AlertCard* card, const QString& text, const QFont& font, Qt::Alignment alignment, double padding)
{
    auto* label = new Label;
    label->setText(text);
    label->setFont(font);
    label->setTextAlignment(alignment);
    label->setNumberOfLines(0);
    auto* holder = new View;
    label->setParent(holder);
    const double height = label->heightForWidthF(kWidth - 32);
    label->setFrame(QRectF(16, padding, kWidth - 32, height));
    card->addRow(holder, height + 2 * padding);
    return label;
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
    m_popup = buildPopup(window);
    const QSize size = m_popup->size();
    const QScreen* screen = m_sourceView ? m_sourceView->screen() : window->screen();
    const QRect screenArea = screen ? screen->availableGeometry() : QRect(QPoint(), size);
    QRect area(QPoint(), size);
    if (m_sourceView) {
        // Hang below the source rectangle, or above it when there is no room below; a sheet
        // that fits on neither side takes the roomier one and scrolls.
        const QRect source = QRectF(m_sourceView->mapToGlobal(m_sourceRect.topLeft()), m_sourceRect.size()).toRect();
        const int roomBelow = screenArea.bottom() - source.bottom() - 8;
        const int roomAbove = source.top() - 8 - screenArea.top();
        const bool below = size.height() <= roomBelow || (size.height() > roomAbove && roomBelow >= roomAbove);
        area.setHeight(std::min(size.height(), std::max(below ? roomBelow : roomAbove, int(kRowHeight))));
        area.moveLeft(source.center().x() - size.width() / 2);
        if (below) {
            area.moveTop(source.bottom() + 8);
        } else {
            area.moveBottom(source.top() - 8);
        }
    } else {
        area.setHeight(std::min(size.height(), screenArea.height()));
        area.moveCenter(window->mapToGlobal(window->rect().center()));
    }
    fitPopupHeight(m_popup, area.height());
    m_popup->move(area.topLeft());
    m_popup->installEventFilter(this);
    m_popup->show();
    if (m_contentView) {
        m_contentView->setFocus(); // the keys turn a picker wheel
    }
    return true;
}

QWidget* AlertController::buildPopup(QWidget* parentWindow)
{
    auto* popup = new QWidget(parentWindow, Qt::Popup | Qt::FramelessWindowHint);
    popup->setAttribute(Qt::WA_TranslucentBackground);
    auto* card = new AlertCard(popup);
    card->setBackgroundColor(Colors::tertiarySystemBackground());
    card->setCornerRadius(13);
    card->setMasksToBounds(true);

    if ((m_title && !m_title->isEmpty()) || (m_message && !m_message->isEmpty())) {
        if (m_title && !m_title->isEmpty()) {
            addTextRow(card, *m_title, m_titleFont, m_titleAlignment, 10);
        }
        if (m_message && !m_message->isEmpty()) {
            addTextRow(card, *m_message, Fonts::preferred(TextStyle::Footnote), m_messageAlignment, 8)
                ->setTextColor(Colors::secondaryLabel());
        }
    }
    if (m_contentView) {
        card->addRow(m_contentView, m_contentHeight);
    }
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
    for (int i : order) {
        const AlertAction& action = m_actions[i];
        auto* entry = new Button;
        entry->setTitle(action.title);
        entry->setImage(action.image);
        entry->setContentAlignment(action.titleAlignment | Qt::AlignVCenter);
        entry->setTitleFont(Fonts::system(17, action.style == AlertAction::Style::Cancel ? FontWeight::Semibold
                                                                                         : FontWeight::Regular));
        entry->setTitleColor(action.style == AlertAction::Style::Destructive ? *Color::system(QStringLiteral("systemRed"))
                                                                               : Colors::label());
        entry->setTintColor(action.style == AlertAction::Style::Destructive ? *Color::system(QStringLiteral("systemRed"))
                                                                              : Colors::label());
        entry->setPointerInteraction(true);
        auto* row = new View;
        entry->setParent(row);
        entry->setFrame(QRectF(16, 0, kWidth - 32, kRowHeight));
        row->setBackgroundColor(Colors::separator());
        auto* face = new View(row);
        face->setBackgroundColor(Colors::tertiarySystemBackground());
        face->setFrame(QRectF(0, 0.5, kWidth, kRowHeight - 0.5));
        face->lower();
        entry->setObjectName(QStringLiteral("alertEntry%1").arg(i));
        connect(entry, &Button::touchUpInside, this, [this, i] { select(i); });
        card->addRow(row, kRowHeight);
    }
    const double height = card->fittingHeight();
    card->setFrame(QRectF(0, 0, kWidth, height));
    // The card scrolls (by wheel, without a bar) when the popup is shorter than it.
    auto* scroller = new QScrollArea(popup);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->viewport()->setAutoFillBackground(false);
    scroller->setWidget(card);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller);
    fitPopupHeight(popup, int(height));
    return popup;
}

void AlertController::fitPopupHeight(QWidget* popup, int height)
{
    popup->resize(int(kWidth), height);
    // The rows would square off the card's corners: the window itself is rounded.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, kWidth, height), 13, 13);
    popup->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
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
