// The end of the program: leaving the event loop (the window closed) ends the database thread
// before exec() returns, so the exit handlers (OpenSSL's among them) never run beside a thread
// still decrypting pages.

#include "database/open/open_fixture.h"

#include <QFuture>
#include <QTimer>

using namespace kp;
using namespace kp::db;
using namespace kp::test;

TEST(AppQuit, LeavingTheEventLoopEndsTheDatabaseThreadFirst)
{
    OpenFixture f;
    std::shared_ptr<DbOpenGate> gate = f.makeGate();
    ASSERT_TRUE(drive(gate->open(), f.clock).isSuccess());
    DbOpenGate::setInstance(gate);
    gate->database().runSync([](SqliteConnection &c) {
        inTransaction(c, [&] {
            for (int i = 0; i < 500; ++i)
                c.execute(QStringLiteral("INSERT INTO customers VALUES (?, 'Ayşe')"), { i });
        });
    });

    // Work in flight when the window closes: a count like the backup status's, and more behind.
    QList<QFuture<int>> inFlight;
    for (int i = 0; i < 20; ++i)
        inFlight << gate->database().executor().run([](SqliteConnection &c) {
            return c
                .scalar(QStringLiteral("SELECT COUNT(*) FROM customers a, customers b "
                                       "WHERE a.id < b.id"))
                .toInt();
        });
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();

    for (const QFuture<int> &job : inFlight)
        EXPECT_TRUE(job.isFinished()) << "every job ended (done or refused) before exec returned";
    EXPECT_THROW(gate->database().runSync([](SqliteConnection &) { return 1; }), DbError)
        << "the database thread is gone";
    DbOpenGate::setInstance(nullptr);
}
