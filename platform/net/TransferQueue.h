#pragma once
// Network transfers with bounded parallelism, so that a burst of requests (every feed of the
// library, every new episode) does not get the program banned by a host: at most `perHost`
// transfers run at a time to one host and `total` in all; the rest wait in the order they
// came and start as slots free up. GUI thread only.
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class TransferQueue {
public:
    // Called by a transfer exactly once, when it has ended (however it ended). It may outlive
    // the queue.
    using Finished = std::function<void()>;
    using Transfer = std::function<void(Finished finished)>;

    TransferQueue(int perHost, int total);
    ~TransferQueue();
    TransferQueue(const TransferQueue&) = delete;
    TransferQueue& operator=(const TransferQueue&) = delete;

    // Starts the transfer at once when the url's host and the queue have a free slot, else
    // when they get one.
    void enqueue(const QUrl& url, Transfer transfer);
    // Forgets the transfers that have not started yet; running ones go on.
    void clearWaiting();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
