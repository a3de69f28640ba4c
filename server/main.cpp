// kalvoren-backend: the backend the app syncs with, over PostgreSQL.
//
//   kalvoren-backend --data DIR [--port N] [--listen ADDR] [--control]
//   kalvoren-backend --database URL --secret-file FILE [--storage DIR] [--port N] [--control]
//   ... [--ai-url URL --ai-key-file FILE [--ai-chat-model NAME] [--ai-transcription-model NAME]
//        [--ai-transcription-service NAME] [--ai-transcription-location PLACE]
//        [--ai-reading-service NAME] [--ai-reading-location PLACE]]
//
// The smart-entry functions forward to the OpenAI-compatible API at --ai-url ("https://host/v1")
// with the key in --ai-key-file (mode 0600, one line); without them they answer 503. The users
// are told the service names and places given by the --ai-*-service and --ai-*-location options
// (the API's host name when no name is given) before they consent to send an entry.
// With --data the storage buckets keep their files in DIR/storage; with --database, in the
// folder --storage names (without it, storage answers 503).
//
// Connections are bounded (--head-timeout-ms, --body-timeout-ms, --idle-timeout-ms,
// --max-connections, --max-connections-per-client) and so are the bodies in flight
// (--body-budget); the open-file limit is raised to what the system allows at start. A body
// larger than --body-file-threshold is received into an unnamed file of --body-folder (default
// DIR/bodies with --data, a private temporary folder with --database), all such files at once
// within --body-file-budget; a body the disk has no room for is answered 507.
//
// Prints the URL on the first line and the anon key on the second, then serves until SIGINT or
// SIGTERM; a cluster it started is stopped on the way out, and by a watcher process should the
// gateway die without stopping it.

#include "gateway.h"
#include "migrations.h"
#include "pg.h"
#include "pg_cluster.h"
#include "tokens.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

int failWith(const QString &message)
{
    std::fprintf(stderr, "kalvoren-backend: %s\n", qPrintable(message));
    return 1;
}

// Raises the open-file limit as far as the system lets this process: every connection is an
// open file, and the usual 1,024 would cap the callers served far below what the machine holds.
void raiseOpenFileLimit()
{
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == files.rlim_max)
        return;
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
}

} // namespace

int main(int argc, char **argv)
{
    raiseOpenFileLimit();
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("kalvoren-backend"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Kalvoren Plus backend over PostgreSQL."));
    parser.addHelpOption();
    const QCommandLineOption dataOption(QStringLiteral("data"),
        QStringLiteral("Folder of a private database cluster and "
                       "the token secret."),
        QStringLiteral("DIR"));
    const QCommandLineOption databaseOption(QStringLiteral("database"),
        QStringLiteral("Use this PostgreSQL instead."), QStringLiteral("URL"));
    const QCommandLineOption secretOption(QStringLiteral("secret-file"),
        QStringLiteral("Token secret file (default DIR/jwt_secret)."), QStringLiteral("FILE"));
    const QCommandLineOption storageOption(QStringLiteral("storage"),
        QStringLiteral("Folder of the storage buckets (default DIR/storage)."),
        QStringLiteral("DIR"));
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Port; 0 picks a free one."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption listenOption(QStringLiteral("listen"),
        QStringLiteral("Address to listen on."), QStringLiteral("ADDR"),
        QStringLiteral("127.0.0.1"));
    const QCommandLineOption workersOption(QStringLiteral("workers"),
        QStringLiteral("Database connections."), QStringLiteral("N"), QStringLiteral("8"));
    const QCommandLineOption controlOption(QStringLiteral("control"),
        QStringLiteral("Serve /__control on loopback (tests "
                       "and development only)."));
    const QCommandLineOption maxBodyOption(QStringLiteral("max-body"),
        QStringLiteral("Largest request body in bytes."), QStringLiteral("BYTES"),
        QStringLiteral("8388608"));
    const QCommandLineOption maxLineOption(QStringLiteral("max-request-line"),
        QStringLiteral("Longest request line (address and query) in bytes."),
        QStringLiteral("BYTES"), QStringLiteral("262144"));
    const QCommandLineOption maxHeaderBytesOption(QStringLiteral("max-header-bytes"),
        QStringLiteral("Most bytes of all request headers."), QStringLiteral("BYTES"),
        QStringLiteral("65536"));
    const QCommandLineOption maxHeadersOption(QStringLiteral("max-headers"),
        QStringLiteral("Most request headers."), QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption headTimeoutOption(QStringLiteral("head-timeout-ms"),
        QStringLiteral("Longest time a request's head may take to arrive."), QStringLiteral("MS"),
        QString::number(kpb::ConnectionLimits {}.headMs));
    const QCommandLineOption bodyTimeoutOption(QStringLiteral("body-timeout-ms"),
        QStringLiteral("Longest pause inside a request's body."), QStringLiteral("MS"),
        QString::number(kpb::ConnectionLimits {}.bodyStallMs));
    const QCommandLineOption idleTimeoutOption(QStringLiteral("idle-timeout-ms"),
        QStringLiteral("Longest wait for a next request on an open connection."),
        QStringLiteral("MS"), QString::number(kpb::ConnectionLimits {}.idleMs));
    const QCommandLineOption maxConnectionsOption(QStringLiteral("max-connections"),
        QStringLiteral("Most open connections (kept under the open-file limit)."),
        QStringLiteral("N"), QString::number(kpb::ConnectionLimits {}.maxConnections));
    const QCommandLineOption maxPerClientOption(QStringLiteral("max-connections-per-client"),
        QStringLiteral("Most open connections of one address (IPv6: of one /64)."),
        QStringLiteral("N"), QString::number(kpb::ConnectionLimits {}.maxPerClient));
    const QCommandLineOption bodyBudgetOption(QStringLiteral("body-budget"),
        QStringLiteral("Most bytes of all request bodies held in memory at once."),
        QStringLiteral("BYTES"), QString::number(kpb::ConnectionLimits {}.bodyBudgetBytes));
    const QCommandLineOption bodyFolderOption(QStringLiteral("body-folder"),
        QStringLiteral("Folder of the files large bodies are received into."),
        QStringLiteral("DIR"));
    const QCommandLineOption bodyFileThresholdOption(QStringLiteral("body-file-threshold"),
        QStringLiteral("A body larger than this is received into a file."), QStringLiteral("BYTES"),
        QString::number(kpb::ConnectionLimits {}.spoolThresholdBytes));
    const QCommandLineOption bodyFileBudgetOption(QStringLiteral("body-file-budget"),
        QStringLiteral("Most bytes of all bodies in files at once."), QStringLiteral("BYTES"),
        QString::number(kpb::ConnectionLimits {}.spoolBudgetBytes));
    const QCommandLineOption aiUrlOption(QStringLiteral("ai-url"),
        QStringLiteral("Address of the OpenAI-compatible API of the smart-entry functions."),
        QStringLiteral("URL"));
    const QCommandLineOption aiKeyOption(QStringLiteral("ai-key-file"),
        QStringLiteral("File (mode 0600) with that API's key."), QStringLiteral("FILE"));
    const QCommandLineOption aiChatOption(QStringLiteral("ai-chat-model"),
        QStringLiteral("Model that reads sentences and photos."), QStringLiteral("NAME"),
        kpb::AiProviderSettings {}.chatModel);
    const QCommandLineOption aiSpeechOption(QStringLiteral("ai-transcription-model"),
        QStringLiteral("Model that turns speech into text."), QStringLiteral("NAME"),
        kpb::AiProviderSettings {}.transcriptionModel);
    const QCommandLineOption aiSpeechServiceOption(QStringLiteral("ai-transcription-service"),
        QStringLiteral("Name the users are shown for the service that turns speech into text."),
        QStringLiteral("NAME"));
    const QCommandLineOption aiSpeechPlaceOption(QStringLiteral("ai-transcription-location"),
        QStringLiteral("Where that service processes recordings, as the users are shown it."),
        QStringLiteral("PLACE"));
    const QCommandLineOption aiReadingServiceOption(QStringLiteral("ai-reading-service"),
        QStringLiteral("Name the users are shown for the service that reads text and photos."),
        QStringLiteral("NAME"));
    const QCommandLineOption aiReadingPlaceOption(QStringLiteral("ai-reading-location"),
        QStringLiteral("Where that service processes text and photos, as the users are shown it."),
        QStringLiteral("PLACE"));
    parser.addOptions({ bodyFolderOption, bodyFileThresholdOption, bodyFileBudgetOption });
    parser.addOptions({ aiSpeechServiceOption, aiSpeechPlaceOption, aiReadingServiceOption,
        aiReadingPlaceOption });
    parser.addOptions({ dataOption, databaseOption, secretOption, storageOption, portOption,
        listenOption, workersOption, controlOption, maxBodyOption, maxLineOption,
        maxHeaderBytesOption, maxHeadersOption, headTimeoutOption, bodyTimeoutOption,
        idleTimeoutOption, maxConnectionsOption, maxPerClientOption, bodyBudgetOption, aiUrlOption,
        aiKeyOption, aiChatOption, aiSpeechOption });
    parser.process(app);

    if (parser.isSet(dataOption) == parser.isSet(databaseOption))
        return failWith(QStringLiteral("give exactly one of --data DIR and --database URL"));
    QString secretPath = parser.value(secretOption);
    if (secretPath.isEmpty()) {
        if (!parser.isSet(dataOption))
            return failWith(QStringLiteral("--database needs --secret-file"));
        secretPath = QDir(parser.value(dataOption)).filePath(QStringLiteral("jwt_secret"));
    }
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535)
        return failWith(QStringLiteral("--port must be 0 to 65535"));
    QHostAddress address;
    if (!address.setAddress(parser.value(listenOption)))
        return failWith(QStringLiteral("--listen must be an IP address"));

    kpb::AiProviderSettings ai;
    if (parser.isSet(aiUrlOption) != parser.isSet(aiKeyOption))
        return failWith(QStringLiteral("--ai-url and --ai-key-file go together"));
    for (const QCommandLineOption *notice : { &aiSpeechServiceOption, &aiSpeechPlaceOption,
             &aiReadingServiceOption, &aiReadingPlaceOption })
        if (parser.isSet(*notice) && !parser.isSet(aiUrlOption))
            return failWith(QStringLiteral("--%1 goes with --ai-url").arg(notice->names().first()));
    if (parser.isSet(aiUrlOption)) {
        ai.baseUrl = QUrl(parser.value(aiUrlOption));
        if (!ai.baseUrl.isValid()
            || (ai.baseUrl.scheme() != QStringLiteral("https")
                && ai.baseUrl.scheme() != QStringLiteral("http")))
            return failWith(QStringLiteral("--ai-url must be an http or https address"));
        QString keyError;
        const auto key = kpb::AiProviderSettings::readKeyFile(parser.value(aiKeyOption), &keyError);
        if (!key)
            return failWith(keyError);
        ai.apiKey = *key;
        ai.chatModel = parser.value(aiChatOption);
        ai.transcriptionModel = parser.value(aiSpeechOption);
        ai.transcriptionService
            = { parser.value(aiSpeechServiceOption), parser.value(aiSpeechPlaceOption) };
        ai.readingService
            = { parser.value(aiReadingServiceOption), parser.value(aiReadingPlaceOption) };
    }

    kpb::PgCluster cluster;
    QString error;
    QString conninfo = parser.value(databaseOption);
    if (parser.isSet(dataOption)) {
        if (!QDir().mkpath(parser.value(dataOption)))
            return failWith(QStringLiteral("cannot create %1").arg(parser.value(dataOption)));
        if (!cluster.start(parser.value(dataOption), {}, &error))
            return failWith(error);
        if (cluster.tookOver())
            std::fprintf(stderr,
                "kalvoren-backend: the database server in %s was left running by a gateway that "
                "ended without stopping it; this gateway takes it over\n",
                qPrintable(parser.value(dataOption)));
        conninfo = cluster.conninfo();
    }
    const auto keys = kpb::TokenKeys::loadOrCreate(secretPath, &error);
    if (!keys)
        return failWith(error);
    {
        auto connection = kpb::PgConnection::open(conninfo, &error);
        if (!connection || !kpb::PgCluster::checkDatabase(*connection, &error)
            || !kpb::migrate(*connection, &error))
            return failWith(error);
    }
    QFile secretFile(secretPath);
    secretFile.open(QIODevice::ReadOnly);
    kpb::Gateway::Config config;
    config.conninfo = conninfo;
    // A limit that is not a number of at least 1 keeps its default.
    auto limit = [&parser](const QCommandLineOption &option, qint64 fallback) {
        bool ok = false;
        const qint64 value = parser.value(option).toLongLong(&ok);
        return ok && value >= 1 ? value : fallback;
    };
    config.maxBodyBytes = limit(maxBodyOption, config.maxBodyBytes);
    config.limits.maxRequestLineBytes = limit(maxLineOption, config.limits.maxRequestLineBytes);
    config.limits.maxHeaderBytes = limit(maxHeaderBytesOption, config.limits.maxHeaderBytes);
    config.limits.maxHeaderCount
        = int(qMin<qint64>(10000, limit(maxHeadersOption, config.limits.maxHeaderCount)));
    auto bounded = [&limit](const QCommandLineOption &option, int fallback) {
        return int(qMin<qint64>(1'000'000'000, limit(option, fallback)));
    };
    config.connections.headMs = bounded(headTimeoutOption, config.connections.headMs);
    config.connections.bodyStallMs = bounded(bodyTimeoutOption, config.connections.bodyStallMs);
    config.connections.idleMs = bounded(idleTimeoutOption, config.connections.idleMs);
    config.connections.maxConnections
        = bounded(maxConnectionsOption, config.connections.maxConnections);
    config.connections.maxPerClient = bounded(maxPerClientOption, config.connections.maxPerClient);
    config.connections.bodyBudgetBytes
        = limit(bodyBudgetOption, config.connections.bodyBudgetBytes);
    config.connections.spoolThresholdBytes
        = limit(bodyFileThresholdOption, config.connections.spoolThresholdBytes);
    config.connections.spoolBudgetBytes
        = limit(bodyFileBudgetOption, config.connections.spoolBudgetBytes);
    // The folder of received bodies: named, or under the data folder, or made for this run.
    std::optional<QTemporaryDir> runBodies;
    QString bodyFolder = parser.value(bodyFolderOption);
    if (bodyFolder.isEmpty() && parser.isSet(dataOption))
        bodyFolder = QDir(parser.value(dataOption)).filePath(QStringLiteral("bodies"));
    if (bodyFolder.isEmpty()) {
        runBodies.emplace(
            QDir(QDir::tempPath()).filePath(QStringLiteral("kalvoren-backend-XXXXXX")));
        if (!runBodies->isValid())
            return failWith(QStringLiteral("cannot create a folder for received bodies"));
        bodyFolder = runBodies->path();
    }
    if (!kpb::SpooledBody::prepareFolder(bodyFolder, &error))
        return failWith(error);
    config.connections.spoolFolder = bodyFolder;
    config.secret = secretFile.readAll().trimmed();
    config.control = parser.isSet(controlOption);
    config.workers = qBound(1, parser.value(workersOption).toInt(), 64);
    config.address = address;
    config.port = quint16(port);
    config.storageDir = parser.isSet(storageOption)
        ? parser.value(storageOption)
        : (parser.isSet(dataOption)
                ? QDir(parser.value(dataOption)).filePath(QStringLiteral("storage"))
                : QString());
    config.ai = ai;
    kpb::Gateway gateway(config);
    if (!gateway.start(&error))
        return failWith(error);

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return failWith(QStringLiteral("cannot set up signal handling"));
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // A file that reaches the file-size limit fails its write (answered 507) instead of
    // ending the gateway.
    std::signal(SIGXFSZ, SIG_IGN);

    std::printf("%s\n%s\n", qPrintable(gateway.url()), gateway.anonKey().constData());
    std::fflush(stdout);
    const int status = app.exec();
    cluster.stop();
    return status;
}
