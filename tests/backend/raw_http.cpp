/*
 * Sends prepared bytes over one TCP connection and splits what comes back into status, head and
 * body, with no HTTP client in between to change or hide anything. The end of an answer is found
 * from its blank line and its Content-Length, and a closed connection, an error or 30 seconds ends
 * the wait too. Apart from that, it counts a process's open files below a folder through /proc.
 */
#include "raw_http.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

namespace kpb::test {

namespace {

/// The body's length from a head; 0 without Content-Length.
qint64 contentLength(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Lines still end in a carriage return after the split, which trimmed() removes. The
        // status line has no colon and is passed over.
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            return line.mid(colon + 1).trimmed().toLongLong();
    }
    return 0;
}

} // namespace

QByteArray RawAnswer::header(const QByteArray &name) const
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

RawAnswer exchange(quint16 port, const QByteArray &bytes, const QHostAddress &from)
{
    QTcpSocket socket;
    // Binding before connecting sets the source address the gateway sees.
    socket.bind(from);
    QByteArray received;
    QEventLoop loop;
    // With the blank line at 100 and a length of 20, the answer is complete at 124 bytes. Without
    // Content-Length it counts as complete once the head is in.
    auto complete = [&] {
        const qsizetype end = received.indexOf("\r\n\r\n");
        return end >= 0 && received.size() >= end + 4 + contentLength(received.left(end));
    };
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(bytes); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        received += socket.readAll();
        if (complete())
            loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit); // a stuck gateway fails, not hangs
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    loop.exec();
    received += socket.readAll();
    RawAnswer answer;
    const qsizetype end = received.indexOf("\r\n\r\n");
    // Without a blank line, what came is kept as the head, and status stays 0 if nothing came.
    answer.head = end < 0 ? received : received.left(end);
    answer.body = end < 0 ? QByteArray() : received.mid(end + 4);
    const QList<QByteArray> statusLine = answer.head.split(' ');
    if (statusLine.size() > 1)
        answer.status = statusLine[1].toInt();
    return answer;
}

int openFilesIn(qint64 pid, const QString &folder)
{
    // The links in /proc hold resolved paths, hence the canonical one here. The slash keeps
    // /tmp/ab from counting as inside /tmp/a.
    const QByteArray prefix = QFile::encodeName(QDir(folder).canonicalPath()) + '/';
    const QDir fds(
        pid == 0 ? QStringLiteral("/proc/self/fd") : QStringLiteral("/proc/%1/fd").arg(pid));
    int n = 0;
    for (const QString &fd :
        fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        // readlink adds no terminating zero, so the length it returns marks the end; a failed read
        // counts as no match.
        const ssize_t length
            = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        n += length > 0 && QByteArray(target, length).startsWith(prefix);
    }
    return n;
}

} // namespace kpb::test
