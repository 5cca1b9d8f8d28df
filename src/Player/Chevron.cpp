// The pull-down chevron of the list panel. No pull-down is detected on the desktop, so nothing
// posts "chevronChange" or "chevronChange2"; the handlers give the feedback such a gesture would.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Haptics.h"

namespace {

constexpr SymbolConfiguration chevronSymbols{22, SymbolWeight::Semibold};

} // namespace

// The button a pull-down stands for and its symbol: search, or the chevron that hides the list.
std::pair<ExpandedTouchAreaButton*, Image> ViewController::pullDownTarget() const
{
    if (GlobalStruct::pullDownGesture == 1) {
        return {search, Image::systemSymbol(QStringLiteral("magnifyingglass"), chevronSymbols)};
    }
    return {dismissAffordance, Image::systemSymbol(QStringLiteral("chevron.up"), chevronSymbols)};
}

void ViewController::chevronChange()
{
    if (GlobalStruct::chevronHapticPending) {
        Haptics::selection();
        GlobalStruct::chevronHapticPending = false;
    }
    if (!isLandscape()) {
        const auto [button, symbol] = pullDownTarget();
        button->setImage(symbol.tinted(GlobalStruct::baseTint));
        isChevronTinted = true;
    }
}

void ViewController::chevronChange2()
{
    GlobalStruct::chevronHapticPending = true;
    const bool splitTablet = idiom() == UserInterfaceIdiom::Pad && isSplitScreen();
    if (!isLandscape() || splitTablet) {
        const auto [button, symbol] = pullDownTarget();
        button->setImage(symbol.tinted(Colors::label().withAlphaComponent(0.5)));
        isChevronTinted = false;
    }
}

void ViewController::scrollViewDidScroll()
{
}

void ViewController::scrollViewDidEndDragging(bool)
{
}

void ViewController::didScroll(TableView&)
{
    scrollViewDidScroll();
}
