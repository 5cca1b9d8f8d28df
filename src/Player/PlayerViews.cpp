#include "Player/PlayerViews.h"

#include "platform/media/AudioPlayer.h"
#include "platform/ui/Colors.h"

#include <QLinearGradient>
#include <QMenu>
#include <QPainter>

GradientLayer::GradientLayer(QWidget* parent)
    : View(parent)
{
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
        gradient.setColorAt(last == 0 ? 0.0 : double(i) / last, m_colors[i].resolved());
    }
    painter.fillRect(bounds, gradient);
}

RoutePickerView::RoutePickerView(QWidget* parent)
    : Button(parent)
    , m_activeTint(Colors::label())
{
    addAction([this] { showDeviceMenu(); });
}

void RoutePickerView::setActiveTintColor(const Color& color)
{
    m_activeTint = color;
    update();
}

void RoutePickerView::showDeviceMenu()
{
    if (!m_player) {
        return;
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const AudioOutputDevice& device : m_player->audioDevices()) {
        QAction* entry = menu->addAction(device.description.isEmpty() ? device.name : device.description);
        entry->setCheckable(true);
        entry->setChecked(device.name == m_player->audioDevice());
        const QString name = device.name;
        QPointer<AudioPlayer> player = m_player;
        connect(entry, &QAction::triggered, this, [player, name] {
            if (player) {
                player->setAudioDevice(name);
            }
        });
    }
    setTintColor(m_activeTint);
    connect(menu, &QMenu::aboutToHide, this, [this] { setTintColor(std::nullopt); });
    menu->popup(mapToGlobal(QPoint(0, height())));
}
