#pragma once
// Addresses as the program receives them in text (feeds, OPML files, settings).
#include <QString>
#include <QUrl>
#include <optional>

// The address a text forms: any well-formed URL reference (relative ones included),
// nullopt for an empty text or one that is not a URL (spaces, stray characters).
inline std::optional<QUrl> urlFromString(const QString& text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}
