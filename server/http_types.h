#pragma once

// The gateway's own view of one HTTP exchange, independent of the server library, so that
// handlers run on worker threads and can be tested without sockets.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace kpb {

struct HttpRequest
{
    QByteArray method {};
    QString path {};
    /// Query items, fully decoded, in order (a name may repeat).
    QList<QPair<QString, QString>> query {};
    /// Header names in lower case.
    QHash<QByteArray, QByteArray> headers {};
    QByteArray body {};
    /// Keeps the bytes body refers to alive when they are not its own (a body received into
    /// a file is a view into its mapping): copies of body must not outlive the request.
    std::shared_ptr<const void> bodyOwner {};
    QHostAddress remote {};

    QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
};

struct HttpReply
{
    int status = 200;
    QByteArray body {};
    QByteArray contentType = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers {};
    /// Close the connection without answering (fault injection).
    bool drop = false;
};

} // namespace kpb
