#pragma once
// A shown window whose screen presents the screens under test the way the main screen
// presents its modal screens: each as the root of a new navigation controller.
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewControllerBase.h"
#include "support/Pointer.h"

#include <QTest>
#include <gtest/gtest.h>

struct ScreenHost {
    ScreenHost()
    {
        root.view()->resize(900, 700);
        root.view()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root.view()));
    }

    // Presents the screen and waits until its sheet takes clicks.
    NavigationController* presentInNavigationController(ViewControllerBase* screen)
    {
        auto* navigation = new NavigationController(screen);
        root.present(navigation, true);
        EXPECT_TRUE(Pointer::waitUntilPresented(navigation->sheetWindow()));
        return navigation;
    }

    bool isPresenting() const { return root.presentedViewController() != nullptr; }

    ViewControllerBase root;
};
