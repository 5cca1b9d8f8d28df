#include "platform/net/AnswerBody.h"

#include <QNetworkReply>
#include <optional>

namespace {

bool hasHttpStatus(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// The transport error of a reply (no connection, timeout, a body cut off), or empty when a
// whole HTTP answer arrived, whatever its status: the caller judges the status and body. An
// error after a success status is a failure too: the body did not arrive whole.
QString transportError(QNetworkReply* reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    const bool errorStatus = hasHttpStatus(reply) && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400;
    if (error == QNetworkReply::NoError || (errorStatus && error >= QNetworkReply::ContentAccessDenied)) {
        return {};
    }
    return reply->errorString();
}

// Why an answer is not whole: its body (`received` bytes as sent, compressed or not) is shorter
// than its Content-Length announced. Qt's HTTP/1 code can even report such an answer as whole:
// when the answer is already waiting on the socket as the request is written, Qt reads it
// without counting itself as reading, so the server's close looks to it like one that came
// before any answer. It then plans to send the request again, reports no error, and ends the
// body read so far as it ends a body sent without a length, at the close. A body in chunks cut
// short in that race ends the same way, and nothing that reaches the reply tells it from a whole
// one, unless it came compressed: its compressed stream has not ended.
QString cutShort(QNetworkReply* reply, qint64 received)
{
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!announced.isValid() || received >= announced.toLongLong()) {
        return {};
    }
    return QStringLiteral("the answer ended after %1 of the %2 bytes its Content-Length announced")
        .arg(received)
        .arg(announced.toLongLong());
}

// Whether the server's close is how the body ends: it has no Content-Length and does not come in
// chunks. Qt ends such a body at the close without an error, but under load it has been seen to
// report that close as its error ("Connection closed") once the whole body was in. What the
// framing says then holds; a compressed body must have ended its stream too.
bool endsAtClose(QNetworkReply* reply)
{
    return !reply->header(QNetworkRequest::ContentLengthHeader).isValid() &&
        !reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
}

} // namespace

bool AnswerBody::take(QNetworkReply* reply, const QByteArray& bytes, const Inflater::Take& handOn, QString* reason)
{
    if (bytes.isEmpty()) {
        return true;
    }
    if (m_sent == 0 && !startInflater(reply, reason)) {
        return false;
    }
    m_sent += bytes.size();
    if (!m_inflater) {
        return handOn(bytes);
    }
    if (!m_inflater->inflate(bytes, handOn)) {
        *reason = m_inflater->error();
        return false;
    }
    return true;
}

QString AnswerBody::failure(QNetworkReply* reply) const
{
    const QString error = transportError(reply);
    const bool closedInTheAnswer = reply->error() == QNetworkReply::RemoteHostClosedError && hasHttpStatus(reply);
    if (!error.isEmpty() && !closedInTheAnswer) {
        return error;
    }
    if (const QString cut = cutShort(reply, m_sent); !cut.isEmpty()) {
        return cut;
    }
    if (m_inflater && !m_inflater->ended()) {
        return QStringLiteral("the answer ended before the end of its %1 stream").arg(m_inflater->formatName());
    }
    return closedInTheAnswer && endsAtClose(reply) ? QString() : error;
}

bool AnswerBody::startInflater(QNetworkReply* reply, QString* reason)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed();
    if (encoding.isEmpty() || encoding.compare("identity", Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (const std::optional<Inflater::Format> format = Inflater::formatOf(encoding)) {
        m_inflater = std::make_unique<Inflater>(*format);
        return true;
    }
    *reason = QStringLiteral("the answer is compressed as \"%1\", which is not read").arg(QString::fromLatin1(encoding));
    return false;
}
