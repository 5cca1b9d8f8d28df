// A key held down across the right click that opens a row's menu, with the keys and the click
// made by the X server: its auto-repeats reach the menu as the server sends them, a release and
// a press each, which Qt marks as a repeat only when it has read both by the time it takes the
// release. Runs on an X display only (the test program is run once more under Xvfb for these);
// skipped elsewhere.
#include "Library/LibraryScreen.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "support/XInput.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace MainScreen;
using namespace LibraryScreen;

namespace {

constexpr xcb_keysym_t symbolDown = 0xff54;
constexpr xcb_keysym_t symbolReturn = 0xff0d;
constexpr xcb_keysym_t symbolEscape = 0xff1b;

// The presses of one key that reach the program's windows, as Qt reads them from the server.
class KeyPresses : public QObject {
public:
    explicit KeyPresses(Qt::Key key)
        : m_key(key)
    {
        qApp->installEventFilter(this); // the last installed sees events first
    }

    int count = 0;
    int unmarkedRepeats = 0; // presses after the first that Qt did not mark as repeats

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched->isWindowType() && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == m_key) {
            unmarkedRepeats += count > 0 && !static_cast<QKeyEvent*>(event)->isAutoRepeat() ? 1 : 0;
            ++count;
        }
        return false;
    }

private:
    Qt::Key m_key;
};

// A key held down on the X server until released, at the latest when the test ends.
class HeldKey {
public:
    explicit HeldKey(xcb_keysym_t symbol)
        : m_code(XInput::keycode(symbol))
    {
        XInput::fake(XCB_KEY_PRESS, m_code);
    }
    ~HeldKey() { release(); }

    void release()
    {
        if (m_down) {
            XInput::fake(XCB_KEY_RELEASE, m_code);
            m_down = false;
        }
    }

private:
    xcb_keycode_t m_code;
    bool m_down = true;
};

// Presses and releases a key; returns once the program has read the press.
bool typeKey(xcb_keysym_t symbol, Qt::Key key)
{
    KeyPresses presses(key);
    XInput::fake(XCB_KEY_PRESS, XInput::keycode(symbol));
    XInput::fake(XCB_KEY_RELEASE, XInput::keycode(symbol));
    return QTest::qWaitFor([&] { return presses.count > 0; }, 5000);
}

// Runs the event loop without a pause until `done`; false if that takes longer than `limitMs`.
bool whileBusy(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer since;
    since.start();
    while (!done()) {
        if (since.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents();
    }
    return true;
}

class HeldKeyTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!XInput::connection()) {
            GTEST_SKIP() << "needs an X display";
        }
        XInput::turnAutoRepeatOn();
    }
};

} // namespace

TEST_F(HeldKeyTest, AKeyHeldAcrossTheClickThatOpensSomethingNeitherWalksNorClosesIt)
{
    struct Case {
        const char* name;
        xcb_keysym_t symbol;
        Qt::Key key;
        uint8_t button; // the right one opens the row's menu, the left one its podcast page
    };
    const Case cases[] = {
        {"Down across the row menu", symbolDown, Qt::Key_Down, 3},
        {"Escape across the row menu", symbolEscape, Qt::Key_Escape, 3},
        {"Escape across the podcast page", symbolEscape, Qt::Key_Escape, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        seedLibrary({podcast(QStringLiteral("Sub"), QStringLiteral("http://127.0.0.1:9/sub.xml"))}, {});
        GlobalStruct::segmentIndex = 1;
        screen->view()->resize(1000, 700);
        screen->view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen->view()));
        screen->reloadTablesLibrary();
        QCoreApplication::processEvents();
        TableViewCell* row = screen->tableView->cellForRow({2, 0});
        ASSERT_TRUE(row);
        XInput::moveTo(row->mapToGlobal(row->rect().center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return row->underMouse(); }, 5000));

        // The key goes down over the list; the click opens the row's menu or page.
        KeyPresses held(c.key);
        HeldKey key(c.symbol);
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.count == 1; }, 5000));
        XInput::fake(XCB_BUTTON_PRESS, c.button);
        XInput::fake(XCB_BUTTON_RELEASE, c.button);
        ContextMenuInteraction* menus = screen->tableView->contextMenuInteraction();
        QPointer<QWidget> opened;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                auto* page = qobject_cast<NavigationController*>(screen->presentedViewController());
                opened = c.button == 3 ? static_cast<QWidget*>(menus->shownMenu()) : page ? page->sheetWindow() : nullptr;
                return opened && opened->isVisible();
            },
            5000));

        // Held past the server's repeat delay, the program busy meanwhile (it takes each event as
        // soon as Qt has read it, so Qt reads a repeat's release before the server has sent its
        // press more often), until Qt has read a repeat as a fresh press or many have come.
        ASSERT_TRUE(whileBusy([&] { return held.unmarkedRepeats > 0 || held.count > 400; }, 30000))
            << held.count << " presses";
        key.release();
        ASSERT_TRUE(typeKey(symbolReturn, Qt::Key_Return));
        QCoreApplication::processEvents();

        EXPECT_TRUE(opened && opened->isVisible()) << "what opened stays open";
        EXPECT_EQ(titles(GlobalStruct::bookmarkedPodcasts), texts({"Sub"})) << "no entry ran";

        // Keys pressed inside it act in it.
        ASSERT_TRUE(typeKey(symbolEscape, Qt::Key_Escape));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !opened || !opened->isVisible(); }, 5000));
    }
}
