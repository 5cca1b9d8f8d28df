#pragma once
// Action sheets and alerts: an optional title (centred in the headline font, or in a font
// and alignment of its own), an optional message (paragraphs split by blank lines,
// left-aligned on request) and entries with a title, symbol, style and
// handler. Presented, it opens as a popup anchored to a source view (or centred in the
// presenter's window). It is at least 300 points wide and as wide as its longest entry needs
// within the application's window, past which that entry's font shrinks until it fits; it
// never reaches past the window, and entries that do not fit scroll under the cancel entry.
// It takes no click until its presentation has finished (see Presentation). Choosing an
// entry closes it, then runs the entry's handler; closing it from outside runs the cancel
// entry's handler.
#include "platform/ui/Image.h"
#include "platform/ui/ViewControllerBase.h"

#include <QFont>
#include <functional>

struct AlertAction {
    enum class Style { Default, Cancel, Destructive };

    AlertAction(QString title, Style style, std::function<void()> handler, Image image = {},
                Qt::Alignment titleAlignment = Qt::AlignHCenter)
        : title(std::move(title))
        , style(style)
        , handler(std::move(handler))
        , image(std::move(image))
        , titleAlignment(titleAlignment)
    {
    }

    QString title;
    Style style = Style::Default;
    std::function<void()> handler;
    Image image;                              // the entry's symbol (none for most cancel entries)
    Qt::Alignment titleAlignment = Qt::AlignHCenter;
};

class AlertController : public ViewControllerBase {
    Q_OBJECT
public:
    enum class Style { ActionSheet, Alert };

    AlertController(std::optional<QString> title, std::optional<QString> message, Style style,
                    QObject* parent = nullptr);
    ~AlertController() override;

    std::optional<QString> alertTitle() const { return m_title; }
    std::optional<QString> message() const { return m_message; }
    Style style() const { return m_style; }
    Qt::Alignment messageAlignment() const { return m_messageAlignment; }
    void setMessageAlignment(Qt::Alignment alignment) { m_messageAlignment = alignment; }
    QFont titleFont() const { return m_titleFont; }
    Qt::Alignment titleAlignment() const { return m_titleAlignment; }
    // The title's own look, in place of the centred headline.
    void setTitleLook(const QFont& font, Qt::Alignment alignment);

    void addAction(const AlertAction& action);
    const QList<AlertAction>& actions() const { return m_actions; }
    // The index of the first entry with this title, or -1.
    int indexOf(const QString& title) const;

    // A view shown between the texts and the entries (a picker wheel), `height` points high.
    // The sheet takes it over.
    void setContentView(QWidget* view, double height);
    QWidget* contentView() const { return m_contentView; }

    // Where a popover hangs from: a view and a rectangle in its coordinates.
    void setSourceView(QWidget* view, const QRectF& sourceRect);
    QWidget* sourceView() const { return m_sourceView; }
    QRectF sourceRect() const { return m_sourceRect; }

    // Chooses entry `index` as a click would: closes the sheet (when shown), then runs the handler.
    void select(int index);

    // The popup on screen, if shown.
    QWidget* popup() const { return m_popup; }

protected:
    bool showPresented(ViewControllerBase* presenter) override;
    void presentationClosed() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildPopup(QWidget* parentWindow, double widthAvailable);
    QWidget* buildEntryRow(int index, double width, bool lineAbove);
    static void fitPopupHeight(QWidget* popup, int height);

    std::optional<QString> m_title;
    std::optional<QString> m_message;
    Style m_style;
    Qt::Alignment m_messageAlignment = Qt::AlignHCenter;
    QFont m_titleFont;
    Qt::Alignment m_titleAlignment = Qt::AlignHCenter;
    QList<AlertAction> m_actions;
    QPointer<QWidget> m_contentView;
    double m_contentHeight = 0.0;
    QPointer<QWidget> m_sourceView;
    QRectF m_sourceRect;
    QPointer<QWidget> m_popup;
    bool m_chosen = false;
};
