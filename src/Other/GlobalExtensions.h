#pragma once
// Small helpers several screens share: duplicate removal for the library lists, an image tint,
// the tint setting's colour, the duration text of episode rows, plain text from an episode
// description (whole, or as a row's subtitle), and a temporary audio file for clip sharing.
#include "platform/foundation/Color.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class UserDefaults;

// The first occurrence of each text stays, in order. Texts that are Unicode-equivalent
// (the same in normalisation form C) count as equal.
QStringList removingDuplicates(const QStringList& texts);

// The first occurrence of each record stays, in order. Records are equal only to themselves:
// two podcasts with the same contents made separately both stay.
template <typename T>
QList<std::shared_ptr<T>> removingDuplicates(const QList<std::shared_ptr<T>>& records)
{
    QList<std::shared_ptr<T>> result;
    QSet<const T*> seen;
    for (const std::shared_ptr<T>& record : records) {
        if (!seen.contains(record.get())) {
            seen.insert(record.get());
            result.append(record);
        }
    }
    return result;
}

// The image in one colour: the colour takes the image's shape and alpha. Size, device pixel
// ratio and transparent areas are kept. A null image gives a null image.
QImage tinted(const QImage& image, const Color& color);

// The colour archived under the key; nullopt when there is no data or it is not a colour.
std::optional<Color> colorForKey(const UserDefaults& defaults, const QString& key);

// "01h 02m 05s", "01m 05s" or "05s" for whole seconds (the fraction is cut off).
// A value that is not finite or does not fit a 64-bit integer gives "00s".
QString formatDuration(double seconds);

// Plain text from an episode's markup: paragraph breaks and line breaks become line feeds,
// every other tag is removed and seven common entities are replaced.
QString strippingHTML(const QString& html);

// The one-line subtitle form of an episode description (list rows): tags removed first, so a
// tag written with entities inside the text survives as text, then white space trimmed (a
// leading "&nbsp;" still gives a leading space), then only five entities decoded: "&#8217;",
// "&#8230;" (three full stops), "&nbsp;", "&lt;" and "&gt;". "&amp;" stays as it is.
QString plainDescription(const QString& description);

// Writes the bytes to a new "<uuid>.mp3" in the temporary folder and gives its file address.
// The file is not removed afterwards. When it cannot be written a console line says so and
// the address is given all the same.
QUrl makeTemporaryAudioAsset(const QByteArray& bytes);
