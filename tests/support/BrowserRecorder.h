#pragma once
// Stands in for the desktop's handlers of web and other addresses while it exists: every
// address handed to the system is recorded instead of opened.
#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class BrowserRecorder : public QObject {
    Q_OBJECT
public:
    BrowserRecorder()
    {
        for (const QString& scheme : schemes()) {
            QDesktopServices::setUrlHandler(scheme, this, "open");
        }
    }
    ~BrowserRecorder() override
    {
        for (const QString& scheme : schemes()) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& address) { opened.append(address); }

private:
    static QStringList schemes()
    {
        return {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"), QStringLiteral("file"),
                QStringLiteral("javascript"), QStringLiteral("mailto"), QStringLiteral("data")};
    }
};
