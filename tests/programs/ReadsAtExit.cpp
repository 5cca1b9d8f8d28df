// A program that ends while reads are on their way, for the HTTP client tests. It starts a read
// of its argument on each of the two clients and runs until a line arrives on its standard input
// (the test sends it once the server holds both requests); then, with its application gone, it
// prints the names of the threads it still has, one a line.
#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QUrl>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    {
        QCoreApplication app(argc, argv);
        const QUrl url(QCoreApplication::arguments().value(1));
        HttpClient::shared().get(url, [](const HttpClient::Response&) {});
        HttpClient::transfers().get(url, [](const HttpClient::Response&) {});
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
    const QDir threads(QStringLiteral("/proc/self/task"));
    for (const QString& thread : threads.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(threads.filePath(thread) + QStringLiteral("/comm"));
        if (name.open(QIODevice::ReadOnly)) {
            std::fputs(name.readAll().constData(), stdout);
        }
    }
    return 0;
}
