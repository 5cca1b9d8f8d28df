#pragma once
// Visible texts: looked up by their English text (which is also the fallback).
#include <QCoreApplication>
#include <QString>

namespace Localization {

inline QString tr(const char* english)
{
    return QCoreApplication::translate("Velloraph", english);
}

} // namespace Localization
