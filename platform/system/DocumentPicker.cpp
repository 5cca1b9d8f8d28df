/*
 * Builds a file dialog when presented and turns its outcome into one answer, a pick or a cancel.
 * m_answered lets only the first answer count, whether it comes from the dialog, a test or the
 * presentation closing.
 */
#include "platform/system/DocumentPicker.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

DocumentPicker::DocumentPicker(QStringList nameFilters, QObject* parent)
    : ViewControllerBase(parent)
    , m_nameFilters(std::move(nameFilters))
{
}

bool DocumentPicker::showPresented(ViewControllerBase* presenter)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Opens in the standard documents folder when it exists, else in the home folder, parented to
    // the presenter's window.
    m_dialog = new QFileDialog(presenter->view()->window(), QString(),
                               QDir(documents).exists() ? documents : QDir::homePath());
    // The dialog deletes itself on close, and the QPointer member then reads null.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setFileMode(QFileDialog::ExistingFile);
    m_dialog->setNameFilters(m_nameFilters);
    // filesSelected, not urlsSelected: Qt's own dialog sends only the former.
    connect(m_dialog, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
        QList<QUrl> urls;
        for (const QString& file : files) {
            urls.append(QUrl::fromLocalFile(file));
        }
        pick(urls);
    });
    connect(m_dialog, &QFileDialog::rejected, this, [this] { cancel(); });
    m_dialog->open();
    return true;
}

void DocumentPicker::pick(const QList<QUrl>& urls)
{
    if (m_answered) {
        return;
    }
    m_answered = true;
    // The picker closes before its delegate hears of the choice, so the delegate may
    // present something next.
    const auto handler = didPickDocuments;
    dismiss(true);
    if (handler) {
        handler(urls);
    }
}

void DocumentPicker::cancel()
{
    if (m_answered) {
        return;
    }
    m_answered = true;
    // A delegate that handles cancelling must dismiss the picker itself; without one the picker
    // dismisses here.
    if (wasCancelled) {
        wasCancelled();
    } else {
        dismiss(true);
    }
}

void DocumentPicker::presentationClosed()
{
    // Closing from outside counts as an answer, and disconnecting keeps signals from the closing
    // dialog away from pick and cancel.
    m_answered = true;
    if (m_dialog) {
        m_dialog->disconnect(this);
        m_dialog->close();
    }
}
