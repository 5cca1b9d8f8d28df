#pragma once
// An image view: aspect fit, aspect fill, stretch or centre, inside the View's corner
// radius, border and clipping. Its layer timing can drive a repeating rotation of the
// content ("transform.rotation"), repainted while it runs.
#include "platform/ui/Image.h"
#include "platform/ui/LayerTiming.h"
#include "platform/ui/View.h"

#include <QTimer>

enum class ContentMode { ScaleToFill, AspectFit, AspectFill, Center };

class ImageView : public View {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    Image image() const { return m_image; }
    void setImage(const Image& image);
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);

    // The layer's timing and animations. Changing them through here keeps the view
    // repainting while an animation runs.
    LayerTiming& layer();
    const LayerTiming& layer() const { return m_layer; }
    // The rotation drawn now, in radians (the animation's value, else 0).
    double contentRotation() const;

    // Where the image lands inside the bounds for the content mode.
    QRectF imageRect(const QRectF& bounds) const;

protected:
    void paintContent(QPainter& painter, const QRectF& bounds) override;

private:
    Image m_image;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    LayerTiming m_layer;
    QTimer m_frameTimer;
};
