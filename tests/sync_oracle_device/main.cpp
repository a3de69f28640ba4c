// One computer of the oracle run (tests/sync_oracle_backend) as a program of its own, driven
// one command at a time: the run tells it what to write and when, takes it offline and back,
// asks for what it holds, and may kill it (SIGKILL) while it syncs, then start it again on the
// same ledger file. The program runs the app's whole sync engine (uploads, the action queue,
// downloads, live changes) on its own event loop between the commands.
//
// Each input line is one JSON command; each answer one line "ok <json>" or "error <text>":
//   {"op":"write","kind":…,"now":<seconds of this computer's clock>, …}
//       the write as the app's screens make it; answers the row as it stood just before
//       ("before", the columns that travel, as text), the id of a new row ("made"), the
//       movement a shelf count made ("movement") and, for a deletion of a customer or a
//       product, the records of it this computer held at that moment ("heldSales",
//       "heldRecords": sales with a line of the product and its own movements)
//   {"op":"offline"} / {"op":"online"}     the network goes away or comes back
//   {"op":"sync"}      one round of sending (retries brought forward) and its queue worked through
//   {"op":"upload"}    an upload started and left running (the run kills the program meanwhile)
//   {"op":"settle"}    everything sent and everything downloaded; answers the rows still waiting,
//                      and how often a download ended partial and was run again ("partial",
//                      the first such failure in "partialText")
//   {"op":"dump"}      every row the run compares, every open conflict
//   {"op":"resolve","conflict":…,"choice":"mine"|"theirs"|"bringBack"|"cancelRecord","now":…}
//       the conflicts screen's "keep mine" or its acknowledgement of one conflict, or, on a card
//       of a record written for a customer deleted elsewhere, "Müşteriyi geri getir" or "Kaydı
//       iptal et" (for a product: "Ürünü geri getir" or "Kaydı iptal et"), through the calls
//       the screen makes; answers the row just before and just after the choice's own write,
//       both read inside its transaction ("before", "after"), and for the last two the deleted
//       parent's too ("parentTable", "parentBefore", "parentAfter")
// "started" is printed once live sync runs.

#include "sync_live_backend/ledger_script.h"
#include "sync_live_backend/sync_device.h"

#include "features/ledger/transaction_repository.h"
#include "features/products/product_repository.h"
#include "support/settle.h"
#include "sync/deleted_parent_conflicts.h"
#include "sync/sync_conflict_repository.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

using namespace kp;
using namespace kp::test;

namespace {

void say(const QString &line)
{
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

/// The columns that travel of each compared table, as text, in the order the run reads them.
struct TableColumns
{
    QString table;
    QString select;
};

const QList<TableColumns> &comparedTables()
{
    static const QList<TableColumns> tables {
        { QStringLiteral("customers"),
            QStringLiteral("id, name, COALESCE(phone, ''), printf('%.2f', opening_balance), "
                           "printf('%.2f', balance), deleted_at IS NOT NULL, needs_sync") },
        { QStringLiteral("products"),
            QStringLiteral("id, name, printf('%.2f', sale_price), printf('%.3f', "
                           "stock_quantity), deleted_at IS NOT NULL, needs_sync") },
        { QStringLiteral("sales"),
            QStringLiteral("id, customer_id, sale_type, printf('%.2f', total_amount), status, "
                           "COALESCE(notes, ''), deleted_at IS NOT NULL, needs_sync") },
        { QStringLiteral("stock_movements"),
            QStringLiteral("id, product_id, movement_type, printf('%.3f', converted_quantity), "
                           "deleted_at IS NOT NULL, needs_sync") },
    };
    return tables;
}

/// The table's rows (those `where` picks) on this connection, as text.
QJsonArray rowsIn(db::SqliteConnection &c, const TableColumns &t, const QString &where = {},
    const QVariantList &args = {})
{
    const QVector<db::Row> rows = c.query(QStringLiteral("SELECT ") + t.select
            + QStringLiteral(" FROM ") + t.table + where + QStringLiteral(" ORDER BY id"),
        args);
    QJsonArray out;
    for (const db::Row &r : rows) {
        QJsonArray values;
        for (const QVariant &v : r.values())
            values.append(v.isNull() ? QString() : v.toString());
        out.append(values);
    }
    return out;
}

QJsonArray rowsOf(
    Device &d, const TableColumns &t, const QString &where = {}, const QVariantList &args = {})
{
    return d.ledger.sync([&](db::SqliteConnection &c) { return rowsIn(c, t, where, args); });
}

QJsonObject dump(Device &d)
{
    QJsonObject out;
    for (const TableColumns &t : comparedTables())
        out.insert(t.table, rowsOf(d, t));
    const QVector<db::Row> conflicts = d.ledger.sync([](db::SqliteConnection &c) {
        return c.query(QStringLiteral("SELECT table_name, record_id, local_data, id FROM "
                                      "sync_conflicts WHERE resolution IS NULL ORDER BY id"));
    });
    // Each open conflict: its table, its row's id, the local version it kept, its own id, the
    // columns this computer's edit changed (none known: every column) and, for a record
    // written for a customer or product deleted elsewhere, that parent's id and table (else
    // empty).
    QJsonArray open;
    for (const db::Row &r : conflicts) {
        const QJsonObject local = QJsonDocument::fromJson(r.at(2).toString().toUtf8()).object();
        open.append(QJsonArray { r.at(0).toString(), r.at(1).toString(),
            local.value(QStringLiteral("row")).toObject(), r.at(3).toString(),
            local.value(QStringLiteral("columns")).toArray(),
            sync::deletedParentOf(r.at(2).toString()).id,
            sync::deletedParentOf(r.at(2).toString()).table });
    }
    out.insert(QStringLiteral("conflicts"), open);
    return out;
}

int waiting(Device &d)
{
    int n = 0;
    for (const TableColumns &t : comparedTables())
        n += d.ledger.count(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE needs_sync = 1").arg(t.table));
    n += d.ledger.count(QStringLiteral("SELECT COUNT(*) FROM sale_items WHERE needs_sync = 1"));
    n += d.ledger.count(QStringLiteral("SELECT COUNT(*) FROM credits WHERE needs_sync = 1"));
    return n;
}

class Computer
{
public:
    Computer(Device &device, QString owner)
        : m_d(device)
        , m_owner(std::move(owner))
    { }

    QJsonObject write(const QJsonObject &command)
    {
        const QString kind = command.value(QStringLiteral("kind")).toString();
        FakeClock clock(QDateTime::fromSecsSinceEpoch(
            command.value(QStringLiteral("now")).toInteger(), Qt::UTC));
        const qint64 now = clock.now().toSecsSinceEpoch();
        const QString id = command.value(QStringLiteral("id")).toString();
        const QString text = command.value(QStringLiteral("value")).toString();
        const double amount = command.value(QStringLiteral("amount")).toDouble();
        TransactionRepository ledger(m_d.ledger.handle(), clock, IdSource::system());
        ledger.setSignedInUser([owner = m_owner] { return std::optional<QString>(owner); });
        ProductRepository products(m_d.ledger.handle(), clock, IdSource::system());

        QJsonObject answer;
        const QString table = kind == QLatin1String("rename") || kind == QLatin1String("phone")
                || kind == QLatin1String("deleteCustomer")
            ? QStringLiteral("customers")
            : kind == QLatin1String("price") || kind == QLatin1String("count")
                || kind == QLatin1String("deleteProduct")
            ? QStringLiteral("products")
            : kind == QLatin1String("note") || kind == QLatin1String("cancel")
                || kind == QLatin1String("deleteSale")
            ? QStringLiteral("sales")
            : QString();
        // A sale is written only for a customer or product this computer holds live (the
        // screens offer no other).
        const bool forCustomer
            = kind == QLatin1String("credit") || kind == QLatin1String("payment");
        const bool forProduct = kind == QLatin1String("till");
        if ((forCustomer || forProduct)
            && m_d.ledger.count(
                   QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = ? AND "
                                  "deleted_at IS NULL")
                       .arg(forCustomer ? QStringLiteral("customers") : QStringLiteral("products")),
                   { id })
                == 0) {
            answer.insert(QStringLiteral("skipped"), true);
            return answer;
        }
        if (!table.isEmpty()) {
            for (const TableColumns &t : comparedTables())
                if (t.table == table) {
                    const QJsonArray rows = rowsOf(m_d, t, QStringLiteral(" WHERE id = ?"), { id });
                    // An edit of a row this computer no longer holds live is not made.
                    if (rows.isEmpty()
                        || rows.first().toArray().at(rows.first().toArray().size() - 2)
                            == QLatin1String("1")) {
                        answer.insert(QStringLiteral("skipped"), true);
                        return answer;
                    }
                    answer.insert(QStringLiteral("before"), rows.first());
                }
        }
        Result<> done = Success();
        const auto made = [&](const Result<QString> &r) {
            if (r.isSuccess())
                answer.insert(QStringLiteral("made"), r.value());
            else
                done = Failure(r.failure());
        };
        if (kind == QLatin1String("newCustomer")) {
            m_d.ledger.exec(
                QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, needs_sync, "
                               "created_at, updated_at) VALUES (?, ?, 'B', ?, 1, ?, ?)"),
                { id, m_owner, text, now, now });
            answer.insert(QStringLiteral("made"), id);
        } else if (kind == QLatin1String("rename") || kind == QLatin1String("phone")) {
            // Written as the customer's edit screen writes one column.
            m_d.ledger.exec(
                QStringLiteral("UPDATE customers SET %1 = ?, updated_at = ?, needs_sync "
                               "= 1 WHERE id = ?")
                    .arg(kind == QLatin1String("rename") ? QStringLiteral("name")
                                                         : QStringLiteral("phone")),
                { text, now, id });
        } else if (kind == QLatin1String("deleteCustomer")) {
            QJsonArray held;
            for (const db::Row &r : m_d.ledger.sync([&](db::SqliteConnection &c) {
                     return c.query(
                         QStringLiteral("SELECT id FROM sales WHERE customer_id = ?"), { id });
                 }))
                held.append(r.at(0).toString());
            answer.insert(QStringLiteral("heldSales"), held);
            m_d.ledger.exec(QStringLiteral("UPDATE customers SET deleted_at = ?, updated_at = ?, "
                                           "is_active = 0, needs_sync = 1 WHERE id = ?"),
                { now, now, id });
        } else if (kind == QLatin1String("newProduct")) {
            made(awaitTask(products.createProduct(NewProduct { .businessId = "B",
                .userId = m_owner,
                .name = text,
                .salePrice = amount,
                .stockQuantity = command.value(QStringLiteral("stock")).toDouble() })));
        } else if (kind == QLatin1String("price")) {
            m_d.ledger.exec(QStringLiteral("UPDATE products SET sale_price = ?, updated_at = ?, "
                                           "needs_sync = 1 WHERE id = ?"),
                { amount, now, id });
        } else if (kind == QLatin1String("count")) {
            const qint64 last = m_d.ledger
                                    .scalar(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM "
                                                           "stock_movements"))
                                    .toLongLong();
            done = awaitTask(products.updateStockQuantity(id, amount, m_owner));
            const QString movement
                = m_d.ledger
                      .scalar(QStringLiteral("SELECT id FROM stock_movements WHERE product_id = "
                                             "? AND rowid > ?"),
                          { id, last })
                      .toString();
            if (!movement.isEmpty())
                answer.insert(QStringLiteral("movement"), movement);
        } else if (kind == QLatin1String("deleteProduct")) {
            QJsonArray held;
            for (const db::Row &r : m_d.ledger.sync([&](db::SqliteConnection &c) {
                     return c.query(
                         QStringLiteral("SELECT DISTINCT sale_id FROM sale_items WHERE "
                                        "product_id = ?1 UNION SELECT id FROM stock_movements "
                                        "WHERE product_id = ?1 AND COALESCE(reference_type, '') "
                                        "NOT IN ('sale', 'sale_cancel')"),
                         { id });
                 }))
                held.append(r.at(0).toString());
            answer.insert(QStringLiteral("heldRecords"), held);
            done = awaitTask(products.deleteProduct(id));
        } else if (kind == QLatin1String("till")) {
            made(awaitTask(ledger.createCashSale(CashSaleInput { .businessId = "B",
                .lines = { SaleLineInput {
                    .productId = id, .productName = text, .quantity = amount, .unitPrice = 25 } },
                .paymentMethod = QStringLiteral("cash"),
                .userId = m_owner })));
        } else if (kind == QLatin1String("credit")) {
            made(awaitTask(ledger.createCreditSale(CreditSaleInput { .businessId = "B",
                .customerId = id,
                .lines = { SaleLineInput {
                    .productName = QStringLiteral("Ekmek"), .quantity = 1, .unitPrice = amount } },
                .userId = m_owner })));
        } else if (kind == QLatin1String("payment")) {
            made(awaitTask(ledger.createPaymentSale(PaymentInput { .businessId = "B",
                .customerId = id,
                .paymentMethod = QStringLiteral("cash"),
                .userId = m_owner,
                .amount = amount })));
        } else if (kind == QLatin1String("note")) {
            done = awaitTask(ledger.updateSaleNote(id, text));
        } else if (kind == QLatin1String("cancel")) {
            done = awaitTask(ledger.cancelSale(id));
        } else if (kind == QLatin1String("deleteSale")) {
            done = awaitTask(ledger.deleteSale(id));
        } else {
            done = Failure(AppFailure(QStringLiteral("unknown write"), kind));
        }
        if (done.isFailure())
            answer.insert(QStringLiteral("refused"), done.failure().toString());
        return answer;
    }

    /// One conflict settled as its card on the conflicts screen settles it: "mine" writes this
    /// computer's version back (keep mine), "theirs" acknowledges the other version; on a card
    /// of a record written for a customer or product deleted elsewhere "bringBack" brings it
    /// back and "cancelRecord" cancels the record.
    QJsonObject resolve(const QJsonObject &command)
    {
        const QString conflictId = command.value(QStringLiteral("conflict")).toString();
        const QString choice = command.value(QStringLiteral("choice")).toString();
        const bool mine = choice == QLatin1String("mine");
        const bool bringBack = choice == QLatin1String("bringBack");
        const bool cancelRecord = choice == QLatin1String("cancelRecord");
        const QDateTime now = QDateTime::fromSecsSinceEpoch(
            command.value(QStringLiteral("now")).toInteger(), Qt::UTC);
        const QVector<db::Row> named = m_d.ledger.sync([&](db::SqliteConnection &c) {
            return c.query(
                QStringLiteral("SELECT table_name, record_id FROM sync_conflicts WHERE id = ?"),
                { conflictId });
        });
        QJsonObject answer;
        if (named.isEmpty()) {
            answer.insert(QStringLiteral("refused"), QStringLiteral("no such conflict"));
            return answer;
        }
        const QString table = named.first().at(0).toString();
        const QString id = named.first().at(1).toString();
        const auto rowIn
            = [](db::SqliteConnection &c, const QString &inTable, const QString &rowId) {
                  for (const TableColumns &t : comparedTables())
                      if (t.table == inTable) {
                          const QJsonArray rows
                              = rowsIn(c, t, QStringLiteral(" WHERE id = ?"), { rowId });
                          return rows.isEmpty() ? QJsonValue() : rows.first();
                      }
                  return QJsonValue();
              };
        // The customer or product a record for a deleted parent names: it comes back or stays
        // deleted.
        const sync::DeletedParent parent = bringBack || cancelRecord
            ? sync::deletedParentOf(m_d.ledger
                                        .sync([&](db::SqliteConnection &c) {
                                            return c.scalar(QStringLiteral("SELECT local_data "
                                                                           "FROM sync_conflicts "
                                                                           "WHERE id = ?"),
                                                { conflictId });
                                        })
                                        .toString())
            : sync::DeletedParent {};
        // The rows just before and just after are read inside the choice's own transaction: a
        // version downloaded or taken from the live path while the choice waits for the
        // database comes before or after both, never between them, so the judge sees what the
        // choice itself wrote.
        struct Rows
        {
            QJsonValue before, after, parentBefore, parentAfter;
        };
        auto rows = std::make_shared<Rows>();
        const auto readRows = [rows, table, id, parent, rowIn](db::SqliteConnection &c, bool done) {
            (done ? rows->after : rows->before) = rowIn(c, table, id);
            if (!parent.id.isEmpty())
                (done ? rows->parentAfter : rows->parentBefore) = rowIn(c, parent.table, parent.id);
        };
        FakeClock clock(now);
        auto writing = m_d.ledger.handle().transaction(
            [conflictId, now, mine, bringBack, cancelRecord, &clock, readRows](
                db::SqliteConnection &c) {
                readRows(c, false);
                if (bringBack)
                    sync::bringBackDeletedParent(c, conflictId, now);
                else if (cancelRecord)
                    sync::cancelDeletedParentRecord(c, conflictId, clock, IdSource::system());
                else if (mine)
                    sync::keepLocalVersion(c, conflictId, now);
                else
                    sync::acknowledgeConflict(c, conflictId, now);
                readRows(c, true);
            },
            { AppFailure(QStringLiteral("Değişiklik geri yazılamadı"),
                QStringLiteral("conflict_not_restorable")) });
        const Result<> written = awaitTask(std::move(writing));
        answer.insert(QStringLiteral("table"), table);
        answer.insert(QStringLiteral("id"), id);
        if (written.isFailure()) {
            // Nothing was written: the row stands as it was.
            answer.insert(QStringLiteral("refused"), written.failure().toString());
            rows->after = rows->before;
            rows->parentAfter = rows->parentBefore;
        }
        answer.insert(QStringLiteral("before"), rows->before);
        answer.insert(QStringLiteral("after"), rows->after);
        if (!parent.id.isEmpty()) {
            answer.insert(QStringLiteral("parentTable"), parent.table);
            answer.insert(QStringLiteral("parentBefore"), rows->parentBefore);
            answer.insert(QStringLiteral("parentAfter"), rows->parentAfter);
        }
        return answer;
    }

private:
    Device &m_d;
    QString m_owner;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption url(QStringLiteral("url"), {}, QStringLiteral("url"));
    const QCommandLineOption key(QStringLiteral("key"), {}, QStringLiteral("anon key"));
    const QCommandLineOption email(QStringLiteral("email"), {}, QStringLiteral("email"));
    const QCommandLineOption password(QStringLiteral("password"), {}, QStringLiteral("password"));
    const QCommandLineOption owner(QStringLiteral("owner"), {}, QStringLiteral("user id"));
    const QCommandLineOption ledger(QStringLiteral("ledger"), {}, QStringLiteral("file"));
    parser.addOptions({ url, key, email, password, owner, ledger });
    parser.process(app);

    Device d(parser.value(url), parser.value(key), parser.value(ledger));
    d.service->followConnectivity(d.network);
    const auto signedIn = awaitTask(
        d.http->signInWithPassword({ parser.value(email), {} }, parser.value(password)));
    if (!signedIn.isSuccess()) {
        say(QStringLiteral("error sign-in: ") + signedIn.failure().toString());
        return 2;
    }
    // The queue starts once a user is signed in: what a killed run left queued would otherwise
    // go out without one, be refused for lack of rights (42501) and be given up for good.
    d.queue->start();
    awaitTask(d.service->start(QStringLiteral("B")));
    if (d.service->status() != RealtimeSyncService::Status::connected) {
        say(QStringLiteral("error live sync did not connect"));
        return 3;
    }
    Computer computer(d, parser.value(owner));
    std::optional<QCoro::Task<Result<SyncReport>>> upload;
    say(QStringLiteral("started"));

    const auto settle = [&] { settleRounds(20, [&] { d.ledger.flush(); }); };
    QByteArray partial;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        partial.append(buffer, n);
        qsizetype end;
        while ((end = partial.indexOf('\n')) >= 0) {
            const QJsonObject command = QJsonDocument::fromJson(partial.left(end)).object();
            partial.remove(0, end + 1);
            const QString op = command.value(QStringLiteral("op")).toString();
            QJsonObject answer;
            if (op == QLatin1String("write")) {
                answer = computer.write(command);
            } else if (op == QLatin1String("offline") || op == QLatin1String("online")) {
                d.network.setKinds(op == QLatin1String("online")
                        ? QStringList { QStringLiteral("ethernet") }
                        : QStringList {});
                settle();
            } else if (op == QLatin1String("sync")) {
                d.sendRound(settle);
            } else if (op == QLatin1String("upload")) {
                upload.emplace(d.sync->uploadAllExclusive(QStringLiteral("B")));
            } else if (op == QLatin1String("settle")) {
                QElapsedTimer sending;
                sending.start();
                while (waiting(d) != 0 && sending.elapsed() < 60'000)
                    d.sendRound(settle);
                // A download that met a row before its parent (written elsewhere while the
                // download ran) keeps its cursor and is run again.
                // The run counts each such retry and judges when one may not happen.
                auto downloaded = d.downloadEverything(settle);
                for (int again = 0; again < 5 && downloaded.isFailure()
                     && downloaded.failure().code() == QStringLiteral("download_partial");
                     ++again) {
                    answer.insert(QStringLiteral("partial"), again + 1);
                    if (again == 0)
                        answer.insert(
                            QStringLiteral("partialText"), downloaded.failure().toString());
                    downloaded = d.downloadEverything(settle);
                }
                if (!downloaded.isSuccess())
                    answer.insert(QStringLiteral("failed"), downloaded.failure().toString());
                answer.insert(QStringLiteral("waiting"), waiting(d));
                answer.insert(QStringLiteral("report"), waitingReport(d.ledger));
                answer.insert(QStringLiteral("processing"), d.queue->isProcessing());
                // What a settle that ran out leaves to trace: whether an upload or download
                // run held the sync service, and each action's next try against the queue's
                // own clock (seconds from its now; dead ones far ahead).
                answer.insert(QStringLiteral("syncRunning"), d.sync->isRunning());
                QStringList tries;
                const qint64 queueNow = d.queueClock.now().toSecsSinceEpoch();
                for (const db::Row &r : d.ledger.sync([](db::SqliteConnection &c) {
                         return c.query(QStringLiteral(
                             "SELECT id, next_try_at, attempt_count FROM action_queue "
                             "ORDER BY next_try_at"));
                     }))
                    tries << QStringLiteral("%1:%2s:%3")
                                 .arg(r.at(0).toString())
                                 .arg(r.at(1).toLongLong() - queueNow)
                                 .arg(r.at(2).toLongLong());
                answer.insert(QStringLiteral("nextTries"), tries.join(QLatin1Char(' ')));
            } else if (op == QLatin1String("dump")) {
                answer = dump(d);
            } else if (op == QLatin1String("resolve")) {
                answer = computer.resolve(command);
            } else {
                say(QStringLiteral("error unknown command ") + op);
                continue;
            }
            say(QStringLiteral("ok ")
                + QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        }
    });
    return app.exec();
}
