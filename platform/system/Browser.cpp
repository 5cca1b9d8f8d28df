/*
 * Lowercases the scheme, refuses invalid, non-http(s) or hostless addresses, and hands the rest to
 * QDesktopServices.
 */
#include "platform/system/Browser.h"

#include <QDesktopServices>

bool Browser::open(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) || address.host().isEmpty()) {
        return false;
    }
    return QDesktopServices::openUrl(address);
}
