#pragma once
// A picture of one colour, as PNG bytes, for the local server to answer with.
#include "support/HttpTestServer.h"

#include <QBuffer>
#include <QImage>

inline HttpTestServer::Response pngResponse(int width, int height, int delayMs = 0, const QColor& colour = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    HttpTestServer::Response response;
    QBuffer buffer(&response.body);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    response.contentType = "image/png";
    response.delayMs = delayMs;
    return response;
}
