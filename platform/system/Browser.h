#pragma once
// Web pages open in the desktop's default browser, and only web pages: an address that is not
// an absolute http or https address is refused, so a link can never run a program, open a
// local file or reach another scheme's handler.
#include <QUrl>

namespace Browser {

// True when the address was handed to the browser.
bool open(const QUrl& address);

} // namespace Browser
