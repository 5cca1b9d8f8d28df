#pragma once
// Two views of the main screen that the screen kit does not offer: a linear gradient
// (top to bottom) and the audio route picker, a button with an output-device symbol that
// lists the player's output devices and switches to the one chosen.
#include "platform/ui/Button.h"
#include "platform/ui/ContextMenu.h"
#include "platform/ui/View.h"

#include <QList>
#include <QPointer>

class AudioPlayer;

class GradientLayer : public View {
    Q_OBJECT
public:
    explicit GradientLayer(QWidget* parent = nullptr);

    // Colours spread evenly from the top edge to the bottom edge.
    QList<Color> colors() const { return m_colors; }
    void setColors(const QList<Color>& colors);

protected:
    void paintContent(QPainter& painter, const QRectF& bounds) override;

private:
    QList<Color> m_colors;
};

class RoutePickerView : public Button {
    Q_OBJECT
public:
    explicit RoutePickerView(QWidget* parent = nullptr);

    // The player whose output devices the picker lists.
    void setPlayer(AudioPlayer* player);
    // The symbol takes the view's tint, and this one while the picker is active: while its
    // menu is open, or while the sound goes to a device chosen by name (not the default).
    Color activeTintColor() const { return m_activeTint; }
    void setActiveTintColor(const Color& color);
    bool isActive() const;

    // The device menu: one entry per output device, the current one checked; choosing one
    // switches the player's output to it.
    Menu deviceMenu() const;
    // Opens the device menu under the picker (what a click does).
    QMenu* showDeviceMenu();
    QMenu* shownMenu() const { return m_menu; }

private:
    void updateSymbol();

    QPointer<AudioPlayer> m_player;
    QPointer<QMenu> m_menu;
    Color m_activeTint;
};
