// The turntable disc: the label's rotation (one turn in 2.4 s on the label's layer timing,
// paused by speed 0 and resumed where it stood) and scratching the record with the pointer.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "Player/DiscStackView.h"
#include "Player/PlayerLooks.h"
#include "platform/media/QueuedAudioPlayer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Gestures.h"

#include <cmath>
#include <limits>

namespace {

const QString kRotationKey = QStringLiteral("rotationanimationkey");
constexpr double kScratchArmAngle = 0.07139983303613166;

} // namespace

void ViewController::setupRotation()
{
    LayerTiming& layer = playingArtworkShadow->labelLayer();
    layer.removeAllAnimations();
    if (!layer.animation(kRotationKey)) {
        // 2π as the single-precision value the animation was made with.
        layer.addAnimation(kRotationKey, {QStringLiteral("transform.rotation"), 0.0, double(6.2831855f), 2.4,
                                          std::numeric_limits<double>::infinity()});
    }
    if (!GlobalStruct::isPlaying) {
        pauseRotation();
    }
}

void ViewController::pauseRotation()
{
    LayerTiming& layer = playingArtworkShadow->labelLayer();
    const double pausedTime = layer.currentTime();
    layer.setSpeed(0.0);
    layer.setTimeOffset(pausedTime);
}

void ViewController::resumeRotation()
{
    LayerTiming& layer = playingArtworkShadow->labelLayer();
    const double pausedTime = layer.timeOffset();
    layer.setSpeed(1.0);
    layer.setTimeOffset(0.0);
    layer.setBeginTime(0.0);
    layer.setBeginTime(layer.currentTime() - pausedTime);
}

void ViewController::draggedView(PanGestureRecognizer* sender)
{
    if (isList || !GlobalStruct::scratchTurntableEnabled || !GlobalStruct::isPlaying) {
        return;
    }
    const QSizeF armSize = playerArm->frame().size();
    switch (sender->state()) {
    case GestureRecognizer::State::Began: {
        LayerTiming& layer = playingArtworkShadow->labelLayer();
        layer.setTimeOffset(layer.currentTime());
        Animation::animate(0.4, 0.0, {}, [&] {
            playingArtworkShadow->setRecordTransform(Transform::scale(0.91, 0.91));
            playerArm->setTransform(PlayerLooks::turnedAboutTopRight(armSize, kScratchArmAngle));
        });
        break;
    }
    case GestureRecognizer::State::Changed: {
        // The label's centre and the pointer, both in the main view's coordinates.
        const QPointF pointer = sender->location(view());
        const QPointF centre = playingArtworkShadow->frame().topLeft() + playingArtworkImage->center();
        const double angle = std::atan2(centre.y() - pointer.y(), centre.x() - pointer.x());
        playingArtworkShadow->labelLayer().setTimeOffset(2 * angle);
        break;
    }
    case GestureRecognizer::State::Ended: {
        const double vx = sender->velocity(view()).x();
        LayerTiming& layer = playingArtworkShadow->labelLayer();
        layer.setSpeed(1.0);
        layer.setTimeOffset(0.0);
        Animation::animate(0.4, 0.0, {}, [&] {
            playingArtworkShadow->setRecordTransform(Transform::identity());
            playerArm->setTransform(Transform::identity());
        });
        const double now = player->wrapper().currentTime();
        player->seek((std::isnan(now) ? 0.0 : now) + vx / -60.0);
        break;
    }
    default:
        // A cancelled drag leaves the shrink and the offset until the next drag.
        break;
    }
}
