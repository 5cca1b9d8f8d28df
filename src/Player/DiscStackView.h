#pragma once
// The turntable record as one widget. It stands for the record's circular container and
// paints the whole stack itself: the drop shadow, the container's disc, the vinyl, the ring
// over its edge, the spinning label and the sheen over everything.
//
// The vinyl, ring and label stay ordinary image views inside it, so the rest of the screen
// sets their images, frames and borders as usual; they never paint themselves. Each part
// is prepared once into a picture (the shadow blurred once per size, the label scaled and
// cut round once per artwork) and a frame only draws those pictures, the label rotated.
//
// The label's rotation is the "transform.rotation" animation of `labelLayer()`, a layer
// timing model read from the clock on every frame, so the angle never drifts. While the
// label turns and the widget is shown, a frame is painted on every other frame of the screen
// (30 a second on an ordinary screen), in step with the kit's animations; only the part of
// the label that looks different at another angle is painted again, and while it turns that
// part is one of a turn's worth of pictures composed once and copied on later turns. On an X
// server those pictures are kept by the server and shown there with one copy request a frame
// (platform/ui/ServerFrames), with no paint here, unless a widget lies over the label; once
// a whole turn is there, the server's frames are sent from a thread of their own until the
// timing, the look or the place of the label changes. Two scales are composed
// here: the record's own (the shrink while scratching) over everything, and each part's
// own transform (the lift of the playing look) about the part's centre; both are animated
// by the kit's view animations.
#include "platform/ui/FrameTicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayerTiming.h"
#include "platform/ui/ServerFrames.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRegion>
#include <memory>
#include <vector>

class DiscStackView : public ImageView {
    Q_OBJECT
public:
    explicit DiscStackView(QWidget* parent = nullptr);
    ~DiscStackView() override;

    // The views painted here: the vinyl disc, the ring over it and the record label, all
    // children of this view, in that order from bottom to top. Their transforms are painted
    // here too, each about the view's centre.
    void setLayers(ImageView* vinyl, ImageView* ring, ImageView* label);
    // The view that holds the sheen; the sheen takes its transform. A sibling of the record is
    // put just under it, where it still takes the pointer over the record.
    void setSheenView(QWidget* view);

    // The label's layer timing. Changing it through the non-const accessor repaints the
    // label and starts the frame timer, which stops again by itself when the label stands.
    LayerTiming& labelLayer();
    const LayerTiming& labelLayer() const { return m_labelLayer; }
    // The angle at which the label is drawn now, in radians (0 without an animation).
    double labelRotation() const;

    // The record's transform (the shrink while scratching), animated inside Animation blocks.
    // The record paints it itself: the kit's view transform would draw the record through a
    // graphics effect into an extra picture on every frame.
    Transform recordTransform() const { return m_recordTransform; }
    void setRecordTransform(const Transform& transform);
    Transform shownRecordTransform() const { return m_shownRecordTransform; }

    // The record's drop shadow. It is kept here rather than as the view's layer shadow, which
    // the parent view would draw again under every frame; here it is blurred once per size.
    Shadow recordShadow() const { return m_recordShadow; }
    void setRecordShadow(const Shadow& shadow);

    // The sheen: gradient colours from top to bottom over the disc, at its full size (it does
    // not shrink with the record) with the transform of the sheen view.
    void setSheenColors(const QList<Color>& colors);
    QList<Color> sheenColors() const { return m_sheenColors; }

    bool isFrameTimerActive() const { return m_frameTicker.isActive(); }
    // Counters for measurements and tests: frames painted or shown, shadows blurred.
    int paintedFrames() const { return m_paintedFrames; }
    int shadowRenders() const { return m_shadowRenders; }

    // How far the painting reaches beyond the frame on every side (the shadow).
    static constexpr double kShadowReach = 120.0;
    // Height in pixels of the bands a frame is painted in.
    static constexpr int kBandLines = 48;
    // Frames painted per second while the label turns (at most the screen's).
    static constexpr double kTurningFramesPerSecond = 30.0;
    // The angles a turning label is shown at: 5 degrees apart, the turn of one frame at 30 frames
    // a second and one turn in 2.4 s, so a frame's angle is off its time by at most half a frame.
    static constexpr int kTurnSteps = 72;
    // The most the pictures of those steps may take; a larger label is composed on every frame.
    static constexpr qint64 kTurnFramesMaxBytes = 48ll << 20;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void appearanceChanged() override;

private:
    class LabelSurface;
    struct ViewLook; // what a child view shows, compared to know when to prepare again
    struct Keys;
    struct Placement; // where the parts are painted now

    Keys currentKeys(double ratio) const;
    bool isTurning() const;
    void frameTick();
    Placement placement(double labelAngle) const;
    void paintLayers(QPainter& painter, const Placement& placement) const;
    void paintBands(QPainter& painter, const QRegion& region, double labelAngle) const;
    void paintSurface(QWidget* surface, QPaintEvent* event) const;
    int turnStep() const;
    const QImage* turnFrame(const QWidget* surface) const;
    bool showFrameOnServer();
    void hideServerFrames();
    void startServerRun();
    void checkServerRun();
    void stopServerRun();
    void dropTurnFrames();
    bool wantsSurface() const;
    void updateSurface();
    void updateLabel();
    bool isOpaqueUnderLabel() const;
    void showRecordTransform(const Transform& transform);
    QRectF turningRect() const;
    bool isLayer(const QObject* object) const;
    void prepare(const Keys& keys, double ratio);
    QImage renderShadow(double ratio) const;
    QImage renderStatic(double ratio) const;
    QImage renderLabel(double ratio) const;
    QImage renderSheen(double ratio) const;

    QPointer<ImageView> m_vinyl;
    QPointer<ImageView> m_ring;
    QPointer<ImageView> m_label;
    QPointer<QWidget> m_sheenView;
    // An opaque child over the label while the record is at full size: a frame then repaints
    // only it, not the views under the record.
    QWidget* m_surface = nullptr;
    bool m_opaqueUnderLabel = false;
    LayerTiming m_labelLayer;
    QList<Color> m_sheenColors;
    Shadow m_recordShadow;
    Transform m_recordTransform;
    Transform m_shownRecordTransform;
    FrameTicker m_frameTicker;
    // While the server shows the turn by itself: looks a few times a second whether it may go on.
    FrameTicker m_checkTicker;

    std::unique_ptr<Keys> m_keys; // the keys the pictures below were prepared for
    QImage m_shadow;
    QImage m_static;
    QImage m_labelImage;
    QImage m_sheen;
    mutable std::vector<QImage> m_turnFrames; // the surface at each turn step, made as the label passes it
    // On an X server, the turn steps are shown by the server from copies it keeps.
    std::unique_ptr<ServerFrames> m_serverFrames;
    mutable int m_paintedFrames = 0;
    int m_shadowRenders = 0;
};
