#pragma once
// Two views of the main screen that the screen kit does not offer: a linear gradient
// (top to bottom) and the audio route picker, a button that lists the player's output
// devices and switches to the one chosen.
#include "platform/ui/Button.h"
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
    void setPlayer(AudioPlayer* player) { m_player = player; }
    // The tint of the symbol while the menu is open.
    Color activeTintColor() const { return m_activeTint; }
    void setActiveTintColor(const Color& color);

    // The device menu: one checkable entry per output device.
    void showDeviceMenu();

private:
    QPointer<AudioPlayer> m_player;
    Color m_activeTint;
};
