#include "Episodes/ModalShell.h"

#include "platform/ui/Colors.h"
#include "platform/ui/NavigationController.h"

void styleModalNavigationBar(ViewControllerBase* screen)
{
    NavigationController* navigation = screen->navigationController();
    if (!navigation) {
        return;
    }
    NavigationBar* bar = navigation->navigationBar();
    bar->setBackgroundImageEmpty(true);
    bar->setBackgroundColor(Colors::background());
    bar->setShadowHidden(true);
    bar->setTintColor(Colors::label().withAlphaComponent(0.5));
}
