// A program that ends while reads are on their way, for the HTTP client tests. It starts a read
// of its first argument on each of the two clients and runs until a line arrives on its standard
// input (the test sends it once the server holds both requests). As the application ends, after
// the clients have closed, it asks for a read and a download (into the folder of its second
// argument) once more. Then, with its application gone, it prints the names of the threads it
// still has, one a line. A thread that was waited for may
// still be on its way out of the system's list for a moment: the list is taken once it holds
// this thread alone, or after ten seconds.
#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QUrl>
#include <cstdio>
#include <unistd.h>

namespace {

const QString tasks = QStringLiteral("/proc/self/task");

QStringList threadsNow()
{
    return QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

int main(int argc, char** argv)
{
    {
        QCoreApplication app(argc, argv);
        static const QUrl url(QCoreApplication::arguments().value(1));
        static const QString folder = QCoreApplication::arguments().value(2);
        // Added before the clients add theirs, so run after them.
        qAddPostRoutine([] {
            HttpClient::shared().get(url, [](const HttpClient::Response&) {});
            HttpClient::shared().download(url, folder + QStringLiteral("/episode.mp3"), [](const HttpClient::DownloadResult&) {});
        });
        HttpClient::shared().get(url, [](const HttpClient::Response&) {});
        HttpClient::transfers().get(url, [](const HttpClient::Response&) {});
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
    const QDeadlineTimer deadline(10000);
    while (threadsNow().size() > 1 && !deadline.hasExpired()) {
        QThread::msleep(10);
    }
    for (const QString& thread : threadsNow()) {
        QFile name(tasks + u'/' + thread + QStringLiteral("/comm"));
        if (name.open(QIODevice::ReadOnly)) {
            std::fputs(name.readAll().constData(), stdout);
        }
    }
    return 0;
}
