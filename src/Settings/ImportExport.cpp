// OPML import from the document picker and export of the subscriptions.
#include "Player/ViewController.h"

void ViewController::importLibrary()
{
}

void ViewController::exportLibrary()
{
}

void ViewController::documentPickerDidPickDocuments(const QList<QUrl>&)
{
}

void ViewController::documentPickerWasCancelled()
{
}
