#pragma once

// The stand-in tax portal (stand_in_portal.py) for a test: started on a free loopback port,
// stopped with the test. control() talks to its test-only endpoints.

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kp::test {

class StandInPortal
{
public:
    StandInPortal()
    {
        // The system's Python: a version manager's shim in the PATH reads the user's home,
        // which the tests move into their own folders.
        const QString system = QStringLiteral("/usr/bin/python3");
        m_process.setProgram(QFileInfo::exists(system) ? system : QStringLiteral("python3"));
        m_process.setArguments(
            { QStringLiteral(KP_SOURCE_DIR "/tests/features/einvoice/stand_in_portal.py") });
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        // The line may come in pieces: read it only once it is whole.
        while (m_port == 0 && (m_process.canReadLine() || m_process.waitForReadyRead(20000))) {
            if (!m_process.canReadLine())
                continue;
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("PORT "))
                m_port = line.mid(5).toInt();
        }
    }
    ~StandInPortal()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool isRunning() const { return m_port != 0; }
    /// What the portal wrote to its error output (for a failed start).
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }
    /// The portal's address on the given loopback host name (two names, two origins).
    QUrl url(const QString &path = QStringLiteral("/"),
        const QString &host = QStringLiteral("127.0.0.1")) const
    {
        return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(m_port).arg(path));
    }
    /// GET on a control endpoint; its JSON answer (empty on failure).
    QJsonObject control(const QString &pathAndQuery)
    {
        QNetworkRequest request(QUrl(url().toString(QUrl::RemovePath) + pathAndQuery));
        QNetworkReply *reply = m_network.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        EXPECT_TRUE(reply->isFinished()) << qPrintable(pathAndQuery);
        reply->deleteLater();
        return answer;
    }

private:
    QProcess m_process;
    QNetworkAccessManager m_network;
    int m_port = 0;
};

/// Qt WebEngine's sandbox refuses to start as root; tests that run as root (CI) turn it off for
/// their own process. The program never does.
inline void allowWebEngineAsRootInTests()
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace kp::test
