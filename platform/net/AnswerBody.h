#pragma once
// The body of an answer as it comes: counted as sent, for its Content-Length, and inflated when
// it came compressed; and, once the answer has finished, whether it came whole. Qt leaves the
// body as sent when the request names the encodings it takes: it would otherwise inflate it
// itself, drop the Content-Length, and take a compressed stream cut short for a whole one.
#include "platform/net/Inflater.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QNetworkReply;

class AnswerBody {
public:
    // Hands what the bytes stand for to `handOn`; false when the answer is to end, for `reason`
    // (empty when `handOn` stopped it).
    bool take(QNetworkReply* reply, const QByteArray& bytes, const Inflater::Take& handOn, QString* reason);

    // Why the finished answer failed, or empty when it is whole, whatever its status. A body
    // that the server's close cut short is named by what shows it cut; Qt names only the close.
    QString failure(QNetworkReply* reply) const;

private:
    bool startInflater(QNetworkReply* reply, QString* reason);

    qint64 m_sent = 0;
    std::unique_ptr<Inflater> m_inflater;
};
