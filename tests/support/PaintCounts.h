#pragma once
// Counts the paint and hide events of the widgets it is installed on: a list that redraws or
// hides a row it did not need to shows up here.
#include <QEvent>
#include <QObject>
#include <map>

struct PaintCounts : QObject {
    std::map<QObject*, int> paints;
    std::map<QObject*, int> hides;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        paints[watched] += event->type() == QEvent::Paint ? 1 : 0;
        hides[watched] += event->type() == QEvent::Hide ? 1 : 0;
        return false;
    }
};
