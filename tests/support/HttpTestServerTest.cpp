/*
 * Checks the test server through Qt's own network stack: each case fetches with a fresh
 * QNetworkAccessManager, waits for the reply's finished signal, and compares status, body, error
 * or Content-Range with what the route asked for. The gated cases start a request, wait until the
 * server has it, show that the reply does not finish while the gate is shut, then open the gate
 * and see the whole body arrive.
 */
#include "support/HttpTestServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {
struct Fetched {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray contentRange;
};

// Blocks for up to five seconds; a timeout only fails the expectation, so the reply's fields are
// still read and returned. The redirect policy lets a plain http-to-http redirect be followed.
Fetched fetch(const QUrl& url, const QByteArray& range = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!range.isEmpty()) {
        request.setRawHeader("Range", range);
    }
    QNetworkReply* reply = manager.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    EXPECT_TRUE(finished.wait(5000));
    Fetched result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->error(),
                   reply->rawHeader("Content-Range")};
    reply->deleteLater();
    return result;
}
} // namespace

TEST(HttpTestServer, ServesRoutesRangesRedirectsAndRecordsRequests)
{
    HttpTestServer server;
    HttpTestServer::Response response;
    response.body = "0123456789";
    server.route(QStringLiteral("/data"), response);
    server.redirect(QStringLiteral("/moved"), server.url(QStringLiteral("/data")).toString());

    EXPECT_EQ(fetch(server.url(QStringLiteral("/data"))).body, QByteArray("0123456789"));
    // The range is inclusive at both ends: bytes 2 to 4 of "0123456789" are "234", and the
    // Content-Range ends with the whole size, 10.
    const Fetched partial = fetch(server.url(QStringLiteral("/data")), "bytes=2-4");
    EXPECT_EQ(partial.status, 206);
    EXPECT_EQ(partial.body, QByteArray("234"));
    EXPECT_EQ(partial.contentRange, QByteArray("bytes 2-4/10"));
    // The redirect matches by path alone, so the query does not stop it, and the client follows
    // the 302 to /data.
    EXPECT_EQ(fetch(server.url(QStringLiteral("/moved?x=1"))).body, QByteArray("0123456789"));
    EXPECT_EQ(fetch(server.url(QStringLiteral("/missing"))).status, 404);

    const QList<HttpTestServer::Request> requests = server.requests();
    ASSERT_GE(requests.size(), 4);
    // Requests so far are /data, /data with a range, /moved, the followed /data and /missing, so
    // index 2 is the redirect.
    EXPECT_EQ(requests[2].path, QStringLiteral("/moved"));
    EXPECT_EQ(requests[2].query.queryItemValue(QStringLiteral("x")), QStringLiteral("1"));
}

TEST(HttpTestServer, WithoutRangeSupportTruncatedAndRefused)
{
    HttpTestServer server;
    HttpTestServer::Response whole;
    whole.body = "abcdef";
    whole.acceptRanges = false;
    server.route(QStringLiteral("/whole"), whole);
    HttpTestServer::Response cut = whole;
    cut.truncateAfter = 3;
    server.route(QStringLiteral("/cut"), cut);

    // With acceptRanges false the Range header is ignored: status 200 and all six bytes.
    const Fetched ignoredRange = fetch(server.url(QStringLiteral("/whole")), "bytes=2-3");
    EXPECT_EQ(ignoredRange.status, 200);
    EXPECT_EQ(ignoredRange.body, QByteArray("abcdef"));
    // The connection closes after "abc" while Content-Length still says 6, so the client sees an
    // incomplete body as an error.
    EXPECT_NE(fetch(server.url(QStringLiteral("/cut"))).error, QNetworkReply::NoError);
    EXPECT_EQ(fetch(HttpTestServer::refusedUrl(QStringLiteral("/x"))).error, QNetworkReply::ConnectionRefusedError);
}

TEST(HttpTestServer, AGatedAnswerComesOnlyOnceTheGateIsOpen)
{
    HttpTestServer server;
    HttpTestServer::Response held;
    held.body = "late";
    held.gate = std::make_shared<HttpTestServer::Gate>();
    server.route(QStringLiteral("/held"), held);
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(server.url(QStringLiteral("/held"))));
    QSignalSpy finished(reply, &QNetworkReply::finished);

    // Waiting until the server has recorded the request makes the shut-gate check below
    // meaningful.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));
    // The request is in and the gate is shut: nothing may come however long one looks, so the
    // look lasts a moment only.
    EXPECT_FALSE(finished.wait(300));
    held.gate->open();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(reply->readAll(), QByteArray("late"));
    reply->deleteLater();
}

TEST(HttpTestServer, AnAnswerGatedPartWaySendsItsStartAndTheRestOnceTheGateIsOpen)
{
    HttpTestServer server;
    HttpTestServer::Response held;
    held.body = "early late";
    held.gate = std::make_shared<HttpTestServer::Gate>();
    // The head and "early " (six bytes, with its space) go at once; "late" waits for the gate.
    held.gateAfter = 6;
    server.route(QStringLiteral("/held"), held);
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(server.url(QStringLiteral("/held"))));
    QSignalSpy finished(reply, &QNetworkReply::finished);

    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->bytesAvailable() == 6; }, 5000));
    EXPECT_FALSE(finished.wait(300));
    // Still six bytes after the wait: nothing past gateAfter was sent.
    EXPECT_EQ(reply->bytesAvailable(), 6);
    held.gate->open();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(reply->readAll(), QByteArray("early late"));
    reply->deleteLater();
}
