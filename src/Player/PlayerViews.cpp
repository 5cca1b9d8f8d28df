/*
 * Paints a vertical linear gradient for GradientLayer and drives the audio route picker. Clicking
 * the picker opens a menu built from its player's output devices, and choosing an entry switches
 * the player to that device. The symbol is redrawn in the active tint while the menu is open or
 * while a named device other than "auto" is chosen. The player and the open menu are held through
 * QPointer, so either one going away leaves its field null.
 */
#include "Player/PlayerViews.h"

#include "platform/media/AudioPlayer.h"
#include "platform/ui/Colors.h"

#include <QLinearGradient>
#include <QMenu>
#include <QPainter>

GradientLayer::GradientLayer(QWidget* parent)
    : View(parent)
{
    // Mouse events pass through the gradient to the views beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GradientLayer::setColors(const QList<Color>& colors)
{
    m_colors = colors;
    update();
}

void GradientLayer::paintContent(QPainter& painter, const QRectF& bounds)
{
    if (m_colors.isEmpty()) {
        return;
    }
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    const int last = int(m_colors.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        // The stops are spread evenly. Three colours go at 0, 0.5 and 1, while a single colour is
        // set at 0 alone and fills the whole rect.
        gradient.setColorAt(last == 0 ? 0.0 : double(i) / last, m_colors[i].resolved());
    }
    painter.fillRect(bounds, gradient);
}

namespace {

constexpr SymbolConfiguration routeSymbolConfiguration{24, SymbolWeight::Regular};
const QString defaultDevice = QStringLiteral("auto"); // the engine's own choice of output

Image routeSymbol()
{
    return Image::systemSymbol(QStringLiteral("speaker.wave.2"), routeSymbolConfiguration);
}

} // namespace

RoutePickerView::RoutePickerView(QWidget* parent)
    : Button(parent)
    , m_activeTint(Colors::label())
{
    setImage(routeSymbol());
    addAction([this] { showDeviceMenu(); });
}

void RoutePickerView::setPlayer(AudioPlayer* player)
{
    if (m_player) {
        // Drops every connection from the former player to this picker, so that player's route
        // changes no longer redraw the symbol.
        disconnect(m_player, nullptr, this, nullptr);
    }
    m_player = player;
    if (player) {
        connect(player, &AudioPlayer::routeChanged, this, &RoutePickerView::updateSymbol);
    }
    // Runs even for a null player, leaving the symbol active only while a menu is open.
    updateSymbol();
}

void RoutePickerView::setActiveTintColor(const Color& color)
{
    m_activeTint = color;
    updateSymbol();
}

bool RoutePickerView::isActive() const
{
    const QString device = m_player ? m_player->audioDevice() : QString();
    // Example: device "auto" or an empty name counts as inactive unless the menu is up.
    return m_menu || (!device.isEmpty() && device != defaultDevice);
}

void RoutePickerView::updateSymbol()
{
    // Inactive, the symbol is a template in the view's tint.
    setImage(isActive() ? routeSymbol().tinted(m_activeTint) : routeSymbol());
}

Menu RoutePickerView::deviceMenu() const
{
    Menu menu;
    if (!m_player) {
        return menu;
    }
    const QString current = m_player->audioDevice();
    for (const AudioOutputDevice& device : m_player->audioDevices()) {
        const QString name = device.name;
        // Each entry holds its own guarded copy of the player, so choosing it after the player is
        // gone does nothing.
        QPointer<AudioPlayer> player = m_player;
        menu.children.append({device.description.isEmpty() ? name : device.description, Image(), false, name == current,
                              [player, name] {
                                  if (player) {
                                      player->setAudioDevice(name);
                                  }
                              }});
    }
    return menu;
}

QMenu* RoutePickerView::showDeviceMenu()
{
    // A second click while the menu is up returns the open menu instead of building another one.
    if (m_menu) {
        return m_menu;
    }
    m_menu = ContextMenuInteraction::buildMenu(deviceMenu(), this);
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        m_menu = nullptr; // it deletes itself once closed
        updateSymbol();
    });
    // This runs after m_menu is set, so isActive is true and the symbol shows the active tint
    // while the menu is open.
    updateSymbol();
    // The menu pops up at the picker's bottom left corner, mapped to screen coordinates.
    m_menu->popup(mapToGlobal(QPoint(0, height())));
    return m_menu;
}
