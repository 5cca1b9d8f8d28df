#pragma once
// The document picker: a file dialog that opens when the picker is presented. Choosing a
// file closes the picker and hands its address to `didPickDocuments`; cancelling hands the
// decision to `wasCancelled`, which closes the picker itself (by dismissing it); without one
// the picker closes on its own.
#include "platform/ui/ViewControllerBase.h"

#include <QFileDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>

class DocumentPicker : public ViewControllerBase {
    Q_OBJECT
public:
    // `nameFilters` as the file dialog takes them ("OPML (*.opml *.xml)"); one file is picked.
    explicit DocumentPicker(QStringList nameFilters, QObject* parent = nullptr);

    std::function<void(const QList<QUrl>& urls)> didPickDocuments;
    std::function<void()> wasCancelled;

    QStringList nameFilters() const { return m_nameFilters; }
    // The dialog on screen, once presented.
    QFileDialog* dialog() const { return m_dialog; }

    // What choosing files and cancelling do (the dialog calls these; tests may too).
    void pick(const QList<QUrl>& urls);
    void cancel();

protected:
    bool showPresented(ViewControllerBase* presenter) override;
    void presentationClosed() override;

private:
    QStringList m_nameFilters;
    QPointer<QFileDialog> m_dialog;
    bool m_answered = false;
};
