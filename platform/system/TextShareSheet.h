#pragma once
// The share sheet for a text (a link, an address): "Copy" puts it on the clipboard, "Open"
// hands it to the web browser when it is a web address, and "Dismiss".
#include "platform/ui/AlertController.h"

class TextShareSheet : public AlertController {
    Q_OBJECT
public:
    explicit TextShareSheet(QString text, QObject* parent = nullptr);

    QString text() const { return m_text; }

private:
    QString m_text;
};
