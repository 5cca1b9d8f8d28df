#pragma once
// The cells of a scrolling list or grid: a factory per reuse identifier, and the cells that
// left the screen, kept to be handed out again instead of making new ones.
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

template <typename Cell>
class CellReuse {
public:
    using Factory = std::function<Cell*(const QString& reuseIdentifier)>;

    void registerCell(const QString& reuseIdentifier, Factory factory)
    {
        m_factories.insert(reuseIdentifier, std::move(factory));
    }

    // A kept cell prepared for reuse, or a new one from the identifier's factory (a plain
    // cell, with a warning, when none is registered). `made` tells which.
    Cell* dequeue(const QString& reuseIdentifier, bool* made = nullptr)
    {
        QList<Cell*>& pool = m_pool[reuseIdentifier];
        if (made) {
            *made = pool.isEmpty();
        }
        if (!pool.isEmpty()) {
            Cell* cell = pool.takeLast();
            cell->prepareForReuse();
            return cell;
        }
        if (const auto factory = m_factories.constFind(reuseIdentifier); factory != m_factories.constEnd()) {
            return (*factory)(reuseIdentifier);
        }
        qWarning("no cell registered for a reuse identifier");
        return new Cell(reuseIdentifier);
    }

    // Keeps a cell that left the screen.
    void keep(Cell* cell) { m_pool[cell->reuseIdentifier()].append(cell); }

private:
    QHash<QString, Factory> m_factories;
    QHash<QString, QList<Cell*>> m_pool;
};
