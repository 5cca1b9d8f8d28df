#include "platform/net/AnswerBody.h"
#include "support/HttpTestServer.h"

#include <QNetworkReply>
#include <gtest/gtest.h>

namespace {

// A finished answer of status 200 whose server's close Qt reported as its error, as it has been
// seen to do under load after a whole body; no server makes it do so on demand.
class ClosedAnswer : public QNetworkReply {
public:
    explicit ClosedAnswer(const QList<QPair<QByteArray, QByteArray>>& headers, bool withStatus = true)
    {
        if (withStatus) {
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        }
        for (const auto& [name, value] : headers) {
            setRawHeader(name, value);
        }
        open(ReadOnly);
        setError(RemoteHostClosedError, QStringLiteral("Connection closed"));
        setFinished(true);
    }
    void abort() override {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

QByteArray gzip(const QByteArray& bytes)
{
    HttpTestServer::Response response;
    response.body = bytes;
    return HttpTestServer::compressed(response, "gzip").body;
}

} // namespace

// The close ends a body that has no other end: without a Content-Length and not in chunks, it is
// whole when Qt reports the close as an error, compressed or not, once its stream has ended. A
// body that says where it ends and does not get there, or a close before any answer, fails.
TEST(AnswerBody, WhenQtReportsTheServersCloseTheBodyIsJudgedByItsFraming)
{
    const QByteArray feed = "<rss><channel><title>Closed</title></channel></rss>\n";
    const QByteArray gzipFeed = gzip(feed);
    const struct {
        const char* name;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray sent;
        std::string failure;
        bool withStatus = true;
    } cases[] = {
        {"no Content-Length", {}, feed, ""},
        {"no Content-Length, gzip whose stream ended", {{"Content-Encoding", "gzip"}}, gzipFeed, ""},
        {"no Content-Length, gzip whose stream did not end", {{"Content-Encoding", "gzip"}}, gzipFeed.left(20),
         "the answer ended before the end of its gzip stream"},
        {"in chunks", {{"Transfer-Encoding", "chunked"}}, feed, "Connection closed"},
        {"in chunks, named in capitals", {{"Transfer-Encoding", "Chunked"}}, feed, "Connection closed"},
        {"a Content-Length that arrived", {{"Content-Length", QByteArray::number(feed.size())}}, feed, "Connection closed"},
        {"a Content-Length that did not arrive", {{"Content-Length", "1000"}}, feed,
         QStringLiteral("the answer ended after %1 of the 1000 bytes its Content-Length announced").arg(feed.size()).toStdString()},
        {"closed before any answer", {}, {}, "Connection closed", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClosedAnswer reply(c.headers, c.withStatus);
        AnswerBody body;
        QByteArray taken;
        QString reason;
        ASSERT_TRUE(body.take(&reply, c.sent, [&](QByteArrayView bytes) {
            taken += bytes;
            return true;
        }, &reason));
        EXPECT_EQ(body.failure(&reply).toStdString(), c.failure);
        if (c.failure.empty()) {
            EXPECT_EQ(taken.toStdString(), feed.toStdString());
        }
    }
}
