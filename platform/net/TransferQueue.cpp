#include "platform/net/TransferQueue.h"

#include <QHash>
#include <deque>
#include <map>

struct TransferQueue::State : std::enable_shared_from_this<State> {
    struct Waiting {
        quint64 arrival; // its place in the order in which the transfers came
        Transfer transfer;
    };

    int perHost;
    int total;
    int running = 0;
    quint64 arrivals = 0;
    QHash<QString, int> runningByHost;
    QHash<QString, std::deque<Waiting>> waitingByHost; // each host's, oldest first
    // The oldest waiting transfer of every host that has a free slot, by arrival: the first is
    // the oldest transfer that may start. Kept up to date at each change, so that neither a new
    // transfer nor an ended one looks through all that wait (a library's worth of feeds).
    std::map<quint64, QString> startable;

    // Lists the host's oldest waiting transfer as startable when the host has a free slot.
    void offer(const QString& host)
    {
        const auto queue = waitingByHost.constFind(host);
        if (queue != waitingByHost.cend() && runningByHost.value(host) < perHost) {
            startable.emplace(queue->front().arrival, host);
        }
    }

    // Starts every waiting transfer that has a slot, oldest first. A transfer may finish
    // synchronously and so re-enter here; each round takes its transfer out of the lists first.
    void startWaiting()
    {
        while (running < total && !startable.empty()) {
            const QString host = startable.begin()->second;
            startable.erase(startable.begin());
            std::deque<Waiting>& queue = waitingByHost[host];
            Transfer started = std::move(queue.front().transfer);
            queue.pop_front();
            if (queue.empty()) {
                waitingByHost.remove(host);
            }
            ++running;
            ++runningByHost[host];
            offer(host);
            started(finishedCallback(host));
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
            state->offer(host);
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
    const QString host = url.host();
    std::deque<State::Waiting>& queue = m_state->waitingByHost[host];
    queue.push_back({m_state->arrivals++, std::move(transfer)});
    if (queue.size() == 1) {
        m_state->offer(host);
    }
    m_state->startWaiting();
}

void TransferQueue::clearWaiting()
{
    m_state->waitingByHost.clear();
    m_state->startable.clear();
}
