/*
 * A KeyCommandDispatcher on a window takes its commands from a callback and handles keys typed in
 * that window's widgets before the widgets do. The first command whose key matches runs, and a key
 * with no command goes on. Menu items it adds show the key in their text without binding it, so
 * only the dispatcher acts on the key.
 */
#include "platform/ui/KeyCommands.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

TEST(KeyCommandsTest, FirstMatchRunsOnceAndTheResponderComesFirst)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    QStringList ran;
    const QKeySequence search(Qt::CTRL | Qt::Key_F);
    // Two commands share this key; only the first in the list, App Icon, runs.
    const QKeySequence importKey(Qt::CTRL | Qt::SHIFT | Qt::Key_I);
    KeyCommandDispatcher dispatcher(&window, [&] {
        return QList<KeyCommand>{
            {search, QStringLiteral("Search"), [&] { ran << QStringLiteral("search"); }},
            {importKey, QStringLiteral("App Icon"), [&] { ran << QStringLiteral("appIcon"); }},
            {importKey, QStringLiteral("Import Podcasts"), [&] { ran << QStringLiteral("import"); }},
        };
    });
    QMenu menu;
    QAction* item = dispatcher.addMenuItem(&menu, QStringLiteral("Search"), search, [&] { ran << QStringLiteral("menu"); });
    EXPECT_TRUE(item->text().startsWith(QStringLiteral("Search\t")));
    EXPECT_TRUE(item->shortcut().isEmpty()); // shown, not bound

    QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier); // no command: the key goes on
    EXPECT_EQ(ran, (QStringList{QStringLiteral("search"), QStringLiteral("appIcon")}));
    EXPECT_TRUE(field->text().isEmpty());

    item->trigger();
    EXPECT_EQ(ran.last(), QStringLiteral("menu"));

    // Keys of another window are not this dispatcher's.
    QWidget other;
    auto* otherField = new QLineEdit(&other);
    QTest::keyClick(otherField, Qt::Key_F, Qt::ControlModifier);
    // Still search, appIcon and the menu item: the other window's key ran nothing.
    EXPECT_EQ(ran.size(), 3);
}
