#pragma once
// Feed-like text for compressed answers: `items` lines of it, which compress about as much as
// real feeds do (some 6 times).
#include <QByteArray>
#include <QRandomGenerator>

inline QByteArray feedText(int items)
{
    QRandomGenerator generator(5);
    QByteArray text;
    for (int i = 0; i < items; ++i) {
        text += "<item><title>Episode " + QByteArray::number(i) + "</title><guid>" + QByteArray::number(generator.generate(), 16) +
            "</guid><duration>" + QByteArray::number(generator.bounded(100000)) + "</duration></item>\n";
    }
    return text;
}
