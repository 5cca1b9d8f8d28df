#include "platform/net/TransferQueue.h"

#include <QHash>
#include <QList>
#include <algorithm>

struct TransferQueue::State : std::enable_shared_from_this<State> {
    struct Waiting {
        QString host;
        Transfer transfer;
    };

    int perHost;
    int total;
    int running = 0;
    QHash<QString, int> runningByHost;
    QList<Waiting> waiting;

    // Starts every waiting transfer that has a slot, oldest first. A transfer may finish
    // synchronously and so re-enter here; each round takes its transfer out of the list first.
    void startWaiting()
    {
        while (running < total) {
            const auto next = std::find_if(waiting.begin(), waiting.end(),
                                           [this](const Waiting& w) { return runningByHost.value(w.host) < perHost; });
            if (next == waiting.end()) {
                return;
            }
            Waiting started = std::move(*next);
            waiting.erase(next);
            ++running;
            ++runningByHost[started.host];
            started.transfer(finishedCallback(started.host));
        }
    }

    Finished finishedCallback(const QString& host)
    {
        return [weak = weak_from_this(), host, called = std::make_shared<bool>(false)] {
            const std::shared_ptr<State> state = weak.lock();
            if (!state || *called) {
                return;
            }
            *called = true;
            --state->running;
            if (--state->runningByHost[host] == 0) {
                state->runningByHost.remove(host);
            }
            state->startWaiting();
        };
    }
};

TransferQueue::TransferQueue(int perHost, int total)
    : m_state(std::make_shared<State>())
{
    m_state->perHost = perHost;
    m_state->total = total;
}

TransferQueue::~TransferQueue() = default;

void TransferQueue::enqueue(const QUrl& url, Transfer transfer)
{
    m_state->waiting.append({url.host(), std::move(transfer)});
    m_state->startWaiting();
}

void TransferQueue::clearWaiting()
{
    m_state->waiting.clear();
}
