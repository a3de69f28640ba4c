#pragma once

// Requests written byte for byte on one connection, for the tests of framing and limits and of
// callers at other addresses: the answer's status line, headers and body as they came.

#include <QByteArray>
#include <QHostAddress>
#include <QString>

namespace kpb::test {

struct RawAnswer
{
    int status = 0;
    QByteArray head {};
    QByteArray body {};

    /// A header's value (the name in any case); empty when absent.
    QByteArray header(const QByteArray &name) const;
};

/// Sends bytes as they are to the gateway on port, from the local address from (any loopback
/// address, so that a test can be another client), and reads the first answer. Waits for the
/// answer or a closed connection.
RawAnswer exchange(quint16 port, const QByteArray &bytes,
    const QHostAddress &from = QHostAddress(QHostAddress::LocalHost));

/// Files the process pid (0: this one) holds open inside folder.
int openFilesIn(qint64 pid, const QString &folder);

} // namespace kpb::test
