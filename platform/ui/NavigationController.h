#pragma once
// A stack of screens under a navigation bar: the bar shows the top screen's title, its
// left item (or a back button when there is a screen below it) and its right item.
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewControllerBase.h"

class NavigationBar : public View {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent = nullptr);

    static constexpr double height = 50.0;

    // No hairline under the bar: with the screen's background colour the bar is flat.
    bool isShadowHidden() const { return m_shadowHidden; }
    void setShadowHidden(bool hidden);
    // The bar's background image left empty: the background colour alone shows.
    void setBackgroundImageEmpty(bool empty);
    bool isBackgroundImageEmpty() const { return m_backgroundImageEmpty; }

    Label* titleLabel() const { return m_title; }
    Button* backButton() const { return m_back; }

protected:
    void paintContent(QPainter& painter, const QRectF& bounds) override;

private:
    friend class NavigationController;
    Label* m_title;
    Button* m_back;
    bool m_shadowHidden = false;
    bool m_backgroundImageEmpty = false;
};

class NavigationController : public ViewControllerBase {
    Q_OBJECT
public:
    explicit NavigationController(ViewControllerBase* root, QObject* parent = nullptr);

    void pushViewController(ViewControllerBase* controller, bool animated);
    // Takes the top screen off (never the root) and returns it; it is deleted later.
    ViewControllerBase* popViewController(bool animated);
    void popToRootViewController(bool animated);
    QList<ViewControllerBase*> viewControllers() const;
    ViewControllerBase* topViewController() const;

    NavigationBar* navigationBar();

    // The top screen's commands come first.
    QList<KeyCommand> keyCommands() const override;

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // A closed presentation closes every screen of the stack with it.
    void presentationClosed() override;

private:
    void showTop();
    void refreshBar();

    QList<QPointer<ViewControllerBase>> m_stack;
    NavigationBar* m_bar = nullptr;
    QPointer<QWidget> m_shownLeft;
    QPointer<QWidget> m_shownRight;
};
