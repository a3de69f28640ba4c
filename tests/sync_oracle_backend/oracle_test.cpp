// Three computers of one shop (each a program of its own, tests/sync_oracle_device) write 200
// random changes against one real gateway: customers made, renamed, given a phone and deleted;
// products made, repriced and deleted; sales of one product on two tills; shelf counts; credit
// sales, payments, note edits, cancels and deletions of sales. Each computer's clock is up to ten
// minutes off, some edits fall in the same second, computers go offline and come back, the
// gateway answers 503, drops and delays calls, carries calls out twice and sends live changes
// twice and late, and one computer is killed (SIGKILL) while its upload waits on the gateway,
// then started again on the same ledger. Now and then a person settles one conflict card on
// the conflicts screen: "keep mine" (its computer's columns written back as a new edit) or the
// other version taken; on a card of a record written for a customer or product deleted
// elsewhere, "Müşteriyi geri getir" / "Ürünü geri getir" or "Kaydı iptal et".
//
// The judge here knows nothing of the app's order of edits. It keeps every edit each computer
// made and, from the row the computer held when it made it, which edits that computer had seen
// by then. When the network heals and every computer has sent and downloaded everything:
// every edit is in the final row, or was written over by an edit made after seeing it, or
// stands as an open conflict on the computer that made it, or was given up there by taking
// the other version of a conflict that names its column; every deletion and cancel holds;
// every row a computer made is on the server; every copy holds the server's rows; each stock
// is the sum of its movements and each balance the sum of its sales, on every copy and on the
// server; a customer or product brought back is live with its record, a cancelled record is
// deleted, and a record of a deleted customer or product (a sale, a till sale's line, a shelf
// count) that its deleter never held stands as a card on the computer that wrote it and on the
// deleter; each keep mine, once sent, left the other columns of the row it
// was written over as they were. A failure prints the seed and each lost edit with the row's
// history.

#include "client_fixture.h"

#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>

using namespace kp;
using namespace kp::test;

namespace {

const QString kEmail = QStringLiteral("uc-bilgisayar@example.com");

/// The compared columns of each table, by their place in a computer's and the server's rows
/// (tests/sync_oracle_device writes them in this order), and the columns an edit may change.
struct Layout
{
    QStringList columns; // the first is the id; "deleted" and "needs_sync" are flags
};
const std::map<QString, Layout> &layouts()
{
    static const std::map<QString, Layout> l {
        { QStringLiteral("customers"),
            { { "id", "name", "phone", "opening_balance", "balance", "deleted", "needs_sync" } } },
        { QStringLiteral("products"),
            { { "id", "name", "sale_price", "stock_quantity", "deleted", "needs_sync" } } },
        { QStringLiteral("sales"),
            { { "id", "customer_id", "sale_type", "total_amount", "status", "notes", "deleted",
                "needs_sync" } } },
        { QStringLiteral("stock_movements"),
            { { "id", "product_id", "movement_type", "converted_quantity", "deleted",
                "needs_sync" } } },
    };
    return l;
}
int columnAt(const QString &table, const QString &column)
{
    return int(layouts().at(table).columns.indexOf(column));
}

/// A row as text values in the layout's order.
using Row = QStringList;
/// A copy's rows of each table by id.
using Copy = std::map<QString, std::map<QString, Row>>;

QString numberText(double v, int places)
{
    return QString::number(v, 'f', places);
}

/// The server's rows in the same form (the schema owner's dump, every column).
Copy serverCopy(const std::function<QJsonArray(const QString &)> &dump)
{
    Copy out;
    for (const auto &[table, layout] : layouts()) {
        for (const QJsonValue &v : dump(table)) {
            const QJsonObject o = v.toObject();
            Row row;
            for (const QString &column : layout.columns) {
                if (column == QLatin1String("deleted"))
                    row << (o.value("deleted_at").isNull() ? "0" : "1");
                else if (column == QLatin1String("needs_sync"))
                    row << "0";
                else if (column == QLatin1String("stock_quantity")
                    || column == QLatin1String("converted_quantity"))
                    row << numberText(o.value(column).toVariant().toDouble(), 3);
                else if (column.endsWith(QLatin1String("balance"))
                    || column.endsWith(QLatin1String("price"))
                    || column == QLatin1String("total_amount"))
                    row << numberText(o.value(column).toVariant().toDouble(), 2);
                else
                    row << (o.value(column).isNull() ? QString() : o.value(column).toString());
            }
            if (o.value("business_id").toString() == QLatin1String("B"))
                out[table][row.first()] = row;
        }
    }
    return out;
}

/// A computer's rows from its "dump" answer.
Copy copyOf(const QJsonObject &dumped)
{
    Copy out;
    for (const auto &[table, layout] : layouts())
        for (const QJsonValue &v : dumped.value(table).toArray()) {
            Row row;
            for (const QJsonValue &cell : v.toArray())
                row << cell.toString();
            out[table][row.first()] = row;
        }
    return out;
}

/// Live customers whose balance is not the opening balance plus their live, uncancelled credit
/// sales less their payments; live products whose stock is not the sum of their live movements
/// (IN adds, any other type takes away). "table/id held rebuilt" each.
QStringList figuresOff(const Copy &copy)
{
    QStringList off;
    std::map<QString, double> owed, stock;
    for (const auto &[id, s] : copy.count("sales") ? copy.at("sales") : std::map<QString, Row> {}) {
        if (s[6] == "1" || s[4] == "cancelled")
            continue;
        const double amount = s[3].toDouble();
        owed[s[1]] += s[2] == "credit" ? amount : s[2] == "payment" ? -amount : 0.0;
    }
    for (const auto &[id, m] :
        copy.count("stock_movements") ? copy.at("stock_movements") : std::map<QString, Row> {})
        if (m[4] == "0")
            stock[m[1]] += (m[2] == "IN" ? 1 : -1) * m[3].toDouble();
    for (const auto &[id, c] :
        copy.count("customers") ? copy.at("customers") : std::map<QString, Row> {}) {
        const double rebuilt = c[3].toDouble() + owed[id];
        if (c[5] == "0" && std::abs(c[4].toDouble() - rebuilt) > 0.005)
            off << QStringLiteral("customers/%1 %2 %3").arg(id, c[4], numberText(rebuilt, 2));
    }
    for (const auto &[id, p] :
        copy.count("products") ? copy.at("products") : std::map<QString, Row> {})
        if (p[4] == "0" && std::abs(p[3].toDouble() - stock[id]) > 0.0005)
            off << QStringLiteral("products/%1 %2 %3").arg(id, p[3], numberText(stock[id], 3));
    return off;
}

/// One computer: the device program, its answers as they arrive.
class Computer
{
public:
    Computer(QString name, QString ledgerPath, QString logPath, qint64 offsetSeconds)
        : name(std::move(name))
        , offset(offsetSeconds)
        , m_ledger(std::move(ledgerPath))
        , m_log(std::move(logPath))
    { }
    ~Computer() { kill(); }

    const QString name;
    /// How far this computer's clock is off, in seconds.
    const qint64 offset;
    bool online = true;
    /// The rows it held at its last dump, and the ids it made itself since.
    Copy seen;
    /// Its open conflicts at its last dump, less those settled since.
    QJsonArray conflicts;

    bool start(const QStringList &arguments)
    {
        m_process = std::make_unique<QProcess>();
        m_process->setStandardErrorFile(m_log, QIODevice::Append);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kp.debug=true"));
        m_process->setProcessEnvironment(environment);
        m_process->start(QStringLiteral(KP_ORACLE_DEVICE_PROGRAM),
            arguments + QStringList { QStringLiteral("--ledger"), m_ledger });
        online = true;
        return !awaitLine(QStringLiteral("started"), 60'000).isEmpty();
    }
    bool running() const { return m_process && m_process->state() != QProcess::NotRunning; }
    /// SIGKILL: no clean-up of any kind in the program.
    void kill()
    {
        if (!running())
            return;
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    /// Sends a command and waits for its answer; an "error" answer or none fails the test.
    QJsonObject ask(const QJsonObject &command, int limitMs = 180'000)
    {
        m_process->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        const QString line = awaitLine(QStringLiteral("ok "), limitMs);
        EXPECT_FALSE(line.isEmpty())
            << name.toStdString() << " gave no answer to "
            << QJsonDocument(command).toJson().constData() << qPrintable(lastLines());
        return QJsonDocument::fromJson(line.mid(3).toUtf8()).object();
    }
    /// Writes a command the program starts on and answers at once (an upload left running).
    void tell(const QJsonObject &command) { ask(command); }
    QString lastLines() const
    {
        return m_lines.mid(std::max<qsizetype>(0, m_lines.size() - 5)).join('\n');
    }

private:
    /// The next line that starts with prefix (or an "error" line, which fails the test); the
    /// gateway and the other programs run meanwhile.
    QString awaitLine(const QString &prefix, int limitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < limitMs) {
            while (m_process->canReadLine()) {
                const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
                m_lines << line;
                if (line.startsWith(QLatin1String("error "))) {
                    ADD_FAILURE() << name.toStdString() << ": " << line.toStdString();
                    return {};
                }
                if (line.startsWith(prefix))
                    return line;
            }
            if (!running() && !m_process->canReadLine())
                return {};
            m_process->waitForReadyRead(20);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return {};
    }

    QString m_ledger;
    QString m_log;
    std::unique_ptr<QProcess> m_process;
    QStringList m_lines;
};

/// One edit some computer made, as the judge keeps it.
struct Edit
{
    int computer = 0;
    int step = 0;
    QString table;
    QString id;
    /// The column it set ("deleted" for a deletion, "status" for a cancel); empty for a new
    /// row, which sets them all.
    QString column;
    QString value;
    /// Every edit this computer had seen when it made this one (from the row it held).
    QSet<int> past;
    /// The app marked it synced: a dump of its computer showed the row no longer waiting with
    /// this edit's value.
    bool acknowledged = false;
    /// "Keep mine" wrote it back from the conflicts screen: the row it was made from (the
    /// edits of one card share it).
    bool keptMine = false;
    Row from {};
    /// "Müşteriyi geri getir" made the deleted customer live again (column "deleted", value
    /// "0"): made after seeing every deletion of it recorded before.
    bool bringBack = false;
};

/// Every edit made and who had seen what: the run's own record, judged by its own rules.
class EditRecord
{
public:
    /// The edit that wrote `value` into the column of the row (each edit writes a value of its
    /// own); the row's making when no edit of the column wrote it.
    std::optional<int> writerOf(
        const QString &table, const QString &id, const QString &column, const QString &value) const
    {
        const auto w = m_writers.find({ table + '/' + id, column });
        if (w != m_writers.end()) {
            const auto e = w->second.find(value);
            if (e != w->second.end())
                return e->second;
        }
        const auto made = m_made.find(table + '/' + id);
        return made == m_made.end() ? std::nullopt : std::optional<int>(made->second);
    }

    const Edit &edit(int i) const { return m_edits[i]; }

    /// Whether the computer itself wrote the value into the column of the row (an edit of its
    /// own or one of its "keep mine" cards).
    bool madeBy(int computer, const QString &table, const QString &id, const QString &column,
        const QString &value) const
    {
        return std::any_of(m_edits.begin(), m_edits.end(), [&](const Edit &e) {
            return e.computer == computer && e.table == table && e.id == id && e.column == column
                && e.value == value;
        });
    }

    /// Records an edit made from the row `before` (as its computer held it just before), on
    /// top of the edits it names as seen already.
    int add(Edit edit, const Row &before)
    {
        const int index = int(m_edits.size());
        if (!before.isEmpty()) {
            const QStringList &columns = layouts().at(edit.table).columns;
            for (int i = 1; i < columns.size(); ++i) {
                if (columns[i] == QLatin1String("needs_sync"))
                    continue;
                if (const auto w = writerOf(edit.table, edit.id, columns[i], before[i])) {
                    edit.past.insert(*w);
                    edit.past.unite(m_edits[*w].past);
                }
            }
        }
        const QString key = edit.table + '/' + edit.id;
        // A bring-back is not what a live row's later edits name as seen: a computer that never
        // heard of the deletion holds the row live too.
        if (edit.column.isEmpty())
            m_made.emplace(key, index);
        else if (!edit.bringBack)
            m_writers[{ key, edit.column }][edit.value] = index;
        m_edits.push_back(std::move(edit));
        return index;
    }

    /// Marks each edit of `computer` that its rows now hold, no longer waiting, as acknowledged.
    void acknowledge(int computer, const Copy &copy)
    {
        for (Edit &e : m_edits) {
            if (e.computer != computer || e.acknowledged || e.column.isEmpty())
                continue;
            const Row *row = rowIn(copy, e.table, e.id);
            if (row && row->value(columnAt(e.table, "needs_sync")) == QLatin1String("0")
                && holds(*row, e))
                e.acknowledged = true;
        }
    }

    static const Row *rowIn(const Copy &copy, const QString &table, const QString &id)
    {
        const auto t = copy.find(table);
        if (t == copy.end())
            return nullptr;
        const auto r = t->second.find(id);
        return r == t->second.end() ? nullptr : &r->second;
    }
    /// Whether the row holds the edit's value (a deletion: deleted; a cancel: cancelled).
    static bool holds(const Row &row, const Edit &e)
    {
        return row.value(columnAt(e.table, e.column)) == e.value;
    }

    /// How an edit stands at the end, judged against the final rows (the server's) and the open
    /// conflicts of its computer; empty when it is lost. An edit that a later edit of the same
    /// column was made after seeing stands as that edit does (a person wrote over it knowingly).
    QString standing(int i, const Copy &final, const std::function<QJsonArray(int)> &conflicts,
        std::map<int, QString> &known) const
    {
        if (const auto k = known.find(i); k != known.end())
            return k->second;
        known[i] = QString(); // an edit never stands on itself
        const Edit &e = m_edits[i];
        const Row *row = rowIn(final, e.table, e.id);
        const bool oneWay
            = e.column == QLatin1String("deleted") || e.column == QLatin1String("status");
        const bool rowDeleted = row && (*row)[columnAt(e.table, "deleted")] == QLatin1String("1");
        QString how;
        if (row && holds(*row, e))
            how = QStringLiteral("in the final row");
        else if (rowDeleted && e.column != QLatin1String("deleted"))
            how = QStringLiteral("with a row deleted");
        else if (standsAsConflict(e, conflicts(e.computer)))
            how = QStringLiteral("open conflicts");
        else if (const auto given = m_givenUp.find(e.computer);
                 given != m_givenUp.end() && standsAsConflict(e, given->second))
            how = QStringLiteral("given up on the conflicts screen");
        else if (e.bringBack && rowDeleted && deletedAgain(i))
            how = QStringLiteral("bring-backs undone by a deletion");
        else
            // A one-way state is written over only by a bring-back made after seeing it.
            for (int j = i + 1; j < int(m_edits.size()) && how.isEmpty(); ++j) {
                const Edit &o = m_edits[j];
                if (o.table == e.table && o.id == e.id && o.column == e.column && o.past.contains(i)
                    && (!oneWay || o.bringBack) && !standing(j, final, conflicts, known).isEmpty())
                    how = oneWay ? QStringLiteral("deletions undone by a bring-back that saw them")
                                 : QStringLiteral("written over by an edit that saw it");
            }
        known[i] = how;
        return how;
    }

    /// Each "keep mine" whose column's value stands in a final row made from its own version
    /// (every column holds a value of an edit it saw, of its own card or of an edit made after
    /// seeing it), while another column holds a value it had seen written over: a column the
    /// card did not name went back to an older value, and the edit of it is lost (however its
    /// computer was told).
    QStringList keptMineOverwrites(const Copy &final) const
    {
        QStringList out;
        for (int k = 0; k < int(m_edits.size()); ++k) {
            const Edit &kept = m_edits[k];
            const Row *row = kept.keptMine ? rowIn(final, kept.table, kept.id) : nullptr;
            if (!row || (*row)[columnAt(kept.table, "deleted")] == QLatin1String("1")
                || !holds(*row, kept))
                continue;
            const QStringList &columns = layouts().at(kept.table).columns;
            const auto judged = [](const QString &c) {
                return c != QLatin1String("id") && c != QLatin1String("needs_sync")
                    && c != QLatin1String("balance") && c != QLatin1String("stock_quantity")
                    && c != QLatin1String("deleted");
            };
            const auto sameCard = [&](int w) {
                const Edit &o = m_edits[w];
                return o.keptMine && o.computer == kept.computer && o.step == kept.step;
            };
            bool fromKept = true;
            for (int c = 0; c < columns.size() && fromKept; ++c) {
                if (!judged(columns[c]))
                    continue;
                const auto w = writerOf(kept.table, kept.id, columns[c], (*row)[c]);
                fromKept
                    = w && (sameCard(*w) || kept.past.contains(*w) || m_edits[*w].past.contains(k));
            }
            if (!fromKept)
                continue;
            for (int c = 0; c < columns.size(); ++c) {
                if (!judged(columns[c]) || (*row)[c] == kept.from.value(c))
                    continue;
                const auto w = writerOf(kept.table, kept.id, columns[c], (*row)[c]);
                if (w && kept.past.contains(*w) && !sameCard(*w))
                    out << QStringLiteral("#%1 keep mine of %2/%3 %4 on computer %5 at step %6 "
                                          "brought back %7=%8 (#%9) over %10")
                               .arg(k)
                               .arg(kept.table, kept.id, kept.column)
                               .arg(kept.computer)
                               .arg(kept.step)
                               .arg(columns[c], (*row)[c])
                               .arg(*w)
                               .arg(kept.from.value(c));
            }
        }
        return out;
    }

    /// Each edit that stands nowhere (standing), with the row's history. Counts the edits
    /// judged and how each stood.
    QStringList lost(const Copy &final, const std::function<QJsonArray(int)> &conflicts,
        std::map<QString, int> &counts) const
    {
        QStringList out;
        std::map<int, QString> known;
        for (int i = 0; i < int(m_edits.size()); ++i) {
            const Edit &e = m_edits[i];
            if (e.column.isEmpty())
                continue;
            ++counts[e.acknowledged ? "acknowledged edits" : "edits never acknowledged"];
            const QString how = standing(i, final, conflicts, known);
            if (!how.isEmpty()) {
                ++counts[how];
                continue;
            }
            const Row *row = rowIn(final, e.table, e.id);
            QStringList history;
            for (int j = 0; j < int(m_edits.size()); ++j) {
                const Edit &o = m_edits[j];
                if (o.table == e.table && o.id == e.id && !o.column.isEmpty())
                    history << QStringLiteral("#%1 %2@%3 %4=%5%6 saw{%7}")
                                   .arg(j)
                                   .arg(o.computer)
                                   .arg(o.step)
                                   .arg(o.column, o.value, o.acknowledged ? "" : " (unacked)")
                                   .arg(seenList(o.past));
            }
            out << QStringLiteral("#%1 on computer %2 at step %3: %4/%5 %6=%7 (final: %8)\n    %9")
                       .arg(i)
                       .arg(e.computer)
                       .arg(e.step)
                       .arg(e.table, e.id, e.column, e.value,
                           row ? row->join('|') : QStringLiteral("no row"),
                           history.join(QStringLiteral("\n    ")));
        }
        return out;
    }

    /// The deletions of the row recorded so far (edits of "deleted" to "1").
    QList<int> deletionsOf(const QString &table, const QString &id) const
    {
        QList<int> out;
        for (int j = 0; j < int(m_edits.size()); ++j) {
            const Edit &o = m_edits[j];
            if (o.table == table && o.id == id && o.column == QLatin1String("deleted")
                && o.value == QLatin1String("1"))
                out << j;
        }
        return out;
    }
    /// A bring-back's row was deleted again by a deletion it had not seen: one made after it,
    /// or one of two or more made before it (any of which may have reached the server only
    /// after the bring-back; a deletion always holds).
    bool deletedAgain(int bringBack) const
    {
        const Edit &b = m_edits[bringBack];
        const QList<int> deletions = deletionsOf(b.table, b.id);
        return deletions.size() > 1 || std::any_of(deletions.begin(), deletions.end(), [&](int d) {
            return d > bringBack;
        });
    }
    /// The computer that made a row, if one of them did.
    std::optional<int> makerOf(const QString &table, const QString &id) const
    {
        const auto made = m_made.find(table + '/' + id);
        return made == m_made.end() ? std::nullopt
                                    : std::optional<int>(m_edits[made->second].computer);
    }
    /// Whether any computer cancelled or deleted the record (a sale or a movement).
    bool endedAnywhere(const QString &table, const QString &id) const
    {
        return std::any_of(m_edits.begin(), m_edits.end(), [&](const Edit &o) {
            return o.table == table && o.id == id
                && (o.column == QLatin1String("deleted") || o.column == QLatin1String("status"));
        });
    }

    /// Whether the edit's computer was told it lost: a card of it is open (among `open`) or
    /// was settled by taking the other version.
    bool toldOf(int i, const QJsonArray &open) const
    {
        const Edit &e = m_edits[i];
        const auto given = m_givenUp.find(e.computer);
        return standsAsConflict(e, open)
            || (given != m_givenUp.end() && standsAsConflict(e, given->second));
    }

    /// Its computer's person acknowledged the conflict (took the other version): the edits it
    /// names were given up knowingly.
    void giveUp(int computer, const QJsonValue &conflict) { m_givenUp[computer].append(conflict); }

    /// The ids of the rows made by computers, by table.
    std::map<QString, QStringList> madeRows() const
    {
        std::map<QString, QStringList> out;
        for (const auto &[key, index] : m_made)
            out[key.section('/', 0, 0)] << key.section('/', 1);
        return out;
    }

    static bool standsAsConflict(const Edit &e, const QJsonArray &conflicts)
    {
        for (const QJsonValue &v : conflicts) {
            const QJsonArray c = v.toArray();
            if (c[0].toString() != e.table || c[1].toString() != e.id)
                continue;
            const QJsonObject kept = c[2].toObject();
            // A conflict that names the columns its computer's edit changed stands for edits of
            // those columns only: the card shows no other column as lost.
            const QJsonArray named = c[4].toArray();
            const QString serverColumn
                = e.column == QLatin1String("deleted") ? QStringLiteral("deleted_at") : e.column;
            if (!named.isEmpty() && !named.contains(serverColumn))
                continue;
            if (e.column == QLatin1String("deleted")) {
                // A deletion's card kept a deleted row; a bring-back's a live one.
                if (kept.contains("deleted_at")
                    && kept.value("deleted_at").isNull() == (e.value == QLatin1String("0")))
                    return true;
                continue;
            }
            const QJsonValue value = kept.value(e.column);
            const QString text
                = value.isDouble() ? numberText(value.toDouble(), 2) : value.toString();
            if (text == e.value)
                return true;
        }
        return false;
    }

private:
    static QString seenList(const QSet<int> &past)
    {
        QList<int> sorted(past.begin(), past.end());
        std::sort(sorted.begin(), sorted.end());
        QStringList out;
        for (int i : sorted)
            out << QString::number(i);
        return out.join(',');
    }
    std::vector<Edit> m_edits;
    std::map<std::pair<QString, QString>, std::map<QString, int>> m_writers;
    std::map<QString, int> m_made;
    std::map<int, QJsonArray> m_givenUp;
};

class SyncOracleTest : public ClientTest, public ::testing::WithParamInterface<unsigned>
{
protected:
    bool gatewayOnItsOwnThread() const override { return true; }

    QStringList arguments() const
    {
        return { QStringLiteral("--url"), m_gateway->url(), QStringLiteral("--key"),
            QString::fromLatin1(m_gateway->anonKey()), QStringLiteral("--email"), kEmail,
            QStringLiteral("--password"), kPassword, QStringLiteral("--owner"), m_owner };
    }

    void fault(std::mt19937 &rng)
    {
        const char *targets[] = { "table:customers", "table:sales", "table:credits",
            "table:products", "table:stock_movements", "table:sale_items" };
        const auto target = targets[rng() % 6];
        switch (rng() % 7) {
        case 0:
            addFault({ { "target", target }, { "status", 503 }, { "times", 2 } });
            break;
        case 1:
            addFault({ { "target", target }, { "drop", true } });
            break;
        case 2:
            addFault({ { "target", target }, { "delay_ms", 300 } });
            break;
        case 3:
            addFault({ { "target", target }, { "duplicate", true } });
            break;
        case 4:
            call("POST", "/__control/realtime", kpb::test::compact({ { "action", "drop" } }));
            break;
        default:
            // Live changes sent again, the copy late: a later change may come before it.
            call("POST", "/__control/realtime",
                kpb::test::compact({ { "action", "duplicate" }, { "count", 3 },
                    { "delay_ms", 100 + int(rng() % 600) } }));
            break;
        }
    }

    /// Computer i's log: in the test's folder, or where KP_ORACLE_LOG_DIR names (kept after
    /// the run, one file per seed and computer).
    QString logFile(int i) const
    {
        const QString kept = qEnvironmentVariable("KP_ORACLE_LOG_DIR");
        return kept.isEmpty()
            ? m_dir.file(QStringLiteral("gunluk-%1.txt").arg(i))
            : QStringLiteral("%1/seed-%2-%3.txt").arg(kept).arg(GetParam()).arg(i);
    }

    QString m_owner;
    TempDir m_dir;
};

} // namespace

TEST_P(SyncOracleTest, ThreeComputersLoseNoEditWithoutAConflict)
{
    const unsigned runSeed = GetParam();
    SCOPED_TRACE(testing::Message() << "seed " << runSeed);
    std::mt19937 rng(runSeed);
    std::mt19937 productDeletions(runSeed + 1000);
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    m_owner = account(kEmail);
    ASSERT_FALSE(m_owner.isEmpty());
    seed("businesses",
        { kpb::test::row({ { "id", "B" }, { "user_id", m_owner }, { "name", "Dükkan" },
            { "updated_at", "2025-01-01T09:00:00.000Z" } }) });

    // The clocks: one right, the others up to ten minutes off either way.
    std::unique_ptr<Computer> computers[3];
    for (int i = 0; i < 3; ++i) {
        const qint64 offset = i == 0 ? 0 : pick(1201) - 600;
        computers[i] = std::make_unique<Computer>(QString(QChar('a' + i)),
            m_dir.file(QStringLiteral("defter-%1.db").arg(i)), logFile(i), offset);
        ASSERT_TRUE(computers[i]->start(arguments()))
            << "computer " << i << " did not start: " << qPrintable(computers[i]->lastLines());
    }
    const auto logTail = [&] {
        QString out;
        for (int i = 0; i < 3; ++i) {
            QFile log(logFile(i));
            if (log.open(QIODevice::ReadOnly)) {
                const QByteArray all = log.readAll();
                out += QStringLiteral("\n--- computer %1 log tail ---\n").arg(i)
                    + QString::fromUtf8(all.right(3000));
            }
        }
        return out.toStdString();
    };

    // The gateway's last answered calls (what reached it, and how long each took).
    const auto gatewayTail = [&] {
        const QJsonArray calls = call("GET", "/__control/requests").json.array();
        QString out = QStringLiteral("\n--- the gateway's last answers ---");
        for (qsizetype k = std::max<qsizetype>(0, calls.size() - 40); k < calls.size(); ++k) {
            const QJsonObject o = calls[k].toObject();
            out += QStringLiteral("\n%1 %2 %3 %4 %5 ms%6")
                       .arg(o.value("at").toString(), o.value("method").toString(),
                           o.value("target").toString())
                       .arg(o.value("status").toInt())
                       .arg(o.value("duration_ms").toInteger())
                       .arg(o.value("faulted").toBool() ? QStringLiteral(" (fault)") : QString());
        }
        return out.toStdString();
    };

    EditRecord record;
    // The shop's time: well before the gateway's own clock, so no stamp lies in its future.
    qint64 shopTime = QDateTime::currentSecsSinceEpoch() - 20'000;
    qint64 lastStamp = shopTime;
    int made = 0;
    int step = 0;
    int sameSecond = 0;
    // Each keep mine waiting to be judged against the server's row it was written over: its
    // computer, step, row, the columns it wrote back (by place: the edit of each) and that row.
    struct PendingKeep
    {
        int computer;
        int step;
        QString table;
        QString id;
        std::map<int, int> kept;
        Row won;
    };
    std::vector<PendingKeep> pendingKeeps;
    std::function<void(int, bool)> judgeKeeps;
    const auto dumpOf = [&](int i) {
        Computer &c = *computers[i];
        const QJsonObject dumped = c.ask({ { "op", "dump" } });
        c.seen = copyOf(dumped);
        c.conflicts = dumped.value("conflicts").toArray();
        record.acknowledge(i, c.seen);
        if (judgeKeeps)
            judgeKeeps(i, false);
    };
    // The time of computer c's next write.
    const auto stampOn = [&](const Computer &c) {
        qint64 stamp = shopTime + c.offset;
        if (pick(6) == 0) {
            stamp = lastStamp; // the same second as the write before, whatever the clocks say
            ++sameSecond;
        }
        lastStamp = stamp;
        return stamp;
    };
    // The sales each customer's deletion was made holding, and the sales with a line of the
    // product and its own movements each product's deletion was made holding, by the
    // deletion's edit.
    std::map<int, QSet<QString>> heldAtDeletion;
    // The product of each till sale, and each shelf count's movement: its product and computer.
    std::map<QString, QString> saleProduct;
    struct CountMovement
    {
        QString product;
        int computer;
    };
    std::map<QString, CountMovement> countMovements;
    // One write on computer i: the judge records what it set and what the computer had seen.
    const auto write = [&](int i, QJsonObject command, const QString &table,
                           const QString &column) -> std::optional<QString> {
        Computer &c = *computers[i];
        command.insert("op", "write");
        command.insert("now", stampOn(c));
        const QJsonObject answer = c.ask(command);
        if (answer.contains("refused") || answer.contains("skipped"))
            return std::nullopt;
        Row before;
        for (const QJsonValue &v : answer.value("before").toArray())
            before << v.toString();
        const QString id = answer.contains("made") ? answer.value("made").toString()
                                                   : command.value("id").toString();
        if (!column.isEmpty() && (before.isEmpty() || before[columnAt(table, "deleted")] == "1"))
            return std::nullopt;
        const int index = record.add(
            Edit { .computer = i,
                .step = step,
                .table = table,
                .id = id,
                .column = column,
                .value = command.value(column == "deleted" ? "deletedMark" : "value").toString(),
                .past = {},
                .acknowledged = false },
            before);
        for (const char *held : { "heldSales", "heldRecords" })
            for (const QJsonValue &record : answer.value(held).toArray())
                heldAtDeletion[index].insert(record.toString());
        if (answer.contains("movement"))
            countMovements[answer.value("movement").toString()] = { id, i };
        if (answer.contains("made"))
            c.seen[table][id] = Row { id };
        return id;
    };
    // A person on computer i opens the conflicts screen and settles one card: "keep mine" two
    // times in three, else takes the other version. Keep mine is an edit of each column it
    // changed, made from the row as it stood and after seeing the edit it restores; taking the
    // other version gives up the edits the conflict names. A card of a record written for a
    // customer deleted elsewhere offers only "Müşteriyi geri getir" (an edit of the customer
    // made after seeing its deletion) and "Kaydı iptal et" (the record's deletion), each half
    // the time. False without an open conflict.
    int keptMine = 0;
    QStringList strays;
    int keptColumns = 0;
    int tookTheirs = 0;
    // Each keep mine judged against the server's row it was written over, once its computer
    // holds the row no longer waiting (or at the end): when the server holds every kept value, a
    // column the card did not name must not have gone back to a value the winning row's edit had
    // seen replaced. A keep mine the server answered otherwise is counted, and its edits stand
    // or fall with every other edit at the end.
    QStringList keptMineLandings;
    std::map<QString, int> keptOutcomes;
    struct Choice
    {
        int computer;
        int step;
        QString parentTable; // customers or products
        QString parent;
        QString recordTable; // sales or stock_movements
        QString record;
        int edit; // the bring-back's or the record's deletion, -1 when nothing was left to do
    };
    std::vector<Choice> broughtBack, cancelledRecords;
    const auto serverRow = [&](const QString &table, const QString &id) -> Row {
        const Copy rows
            = serverCopy([&](const QString &t) { return t == table ? dump(t) : QJsonArray {}; });
        const Row *row = EditRecord::rowIn(rows, table, id);
        return row ? *row : Row {};
    };
    const auto rowOfAnswer = [](const QJsonValue &v) {
        Row row;
        for (const QJsonValue &cell : v.toArray())
            row << cell.toString();
        return row;
    };
    const auto settleConflict = [&](int i) {
        Computer &c = *computers[i];
        if (c.conflicts.isEmpty())
            return false;
        const int k = pick(int(c.conflicts.size()));
        const QJsonArray conflict = c.conflicts.at(k).toArray();
        c.conflicts.removeAt(k);
        const QString parent = conflict.size() > 5 ? conflict[5].toString() : QString();
        const QString parentTable = conflict.size() > 6 ? conflict[6].toString() : QString();
        const bool mine = pick(3) != 0;
        const QString choice = !parent.isEmpty() ? (pick(2) == 0 ? "bringBack" : "cancelRecord")
            : mine                               ? "mine"
                                                 : "theirs";
        const QJsonObject answer = c.ask({ { "op", "resolve" }, { "conflict", conflict[3] },
            { "choice", choice }, { "now", stampOn(c) } });
        if (answer.contains("refused"))
            return true;
        const QString table = answer.value("table").toString();
        const QString id = answer.value("id").toString();
        const Row before = rowOfAnswer(answer.value("before"));
        const Row after = rowOfAnswer(answer.value("after"));
        if (choice == QLatin1String("bringBack")) {
            const Row parentBefore = rowOfAnswer(answer.value("parentBefore"));
            const Row parentAfter = rowOfAnswer(answer.value("parentAfter"));
            const int deleted = columnAt(parentTable, "deleted");
            int edit = -1;
            if (parentBefore.value(deleted) == "1" && parentAfter.value(deleted) == "0") {
                QSet<int> deletions;
                for (int d : record.deletionsOf(parentTable, parent))
                    deletions.insert(d);
                edit = record.add(Edit { .computer = i,
                                      .step = step,
                                      .table = parentTable,
                                      .id = parent,
                                      .column = "deleted",
                                      .value = "0",
                                      .past = deletions,
                                      .acknowledged = false,
                                      .keptMine = false,
                                      .from = {},
                                      .bringBack = true },
                    parentBefore);
            }
            broughtBack.push_back({ i, step, parentTable, parent, table, id, edit });
            return true;
        }
        if (choice == QLatin1String("cancelRecord")) {
            const int deleted = columnAt(table, "deleted");
            int edit = -1;
            if (before.value(deleted) == "0" && after.value(deleted) == "1")
                edit = record.add(Edit { .computer = i,
                                      .step = step,
                                      .table = table,
                                      .id = id,
                                      .column = "deleted",
                                      .value = "1",
                                      .past = {},
                                      .acknowledged = false },
                    before);
            cancelledRecords.push_back({ i, step, parentTable, parent, table, id, edit });
            return true;
        }
        if (!mine) {
            record.giveUp(i, conflict);
            ++tookTheirs;
            return true;
        }
        ++keptMine;
        if (before.size() != after.size() || before.isEmpty())
            return true;
        const QStringList &columns = layouts().at(table).columns;
        std::map<int, int> kept; // column: the keep mine's edit of it
        for (int col = 1; col < columns.size(); ++col) {
            const QString &name = columns[col];
            if (name == "needs_sync" || name == "balance" || name == "stock_quantity"
                || before[col] == after[col])
                continue;
            // The card restores this computer's own edits: a value it never wrote is another
            // computer's older one, put back over what this computer had seen.
            if (!record.madeBy(i, table, id, name, after[col])) {
                strays << QStringLiteral("keep mine on computer %1 at step %2 wrote %3/%4 %5 "
                                         "back from %6 to %7, a value it never wrote (the card: "
                                         "%8)")
                              .arg(i)
                              .arg(step)
                              .arg(table, id, name, before[col], after[col],
                                  QString::fromUtf8(
                                      QJsonDocument(conflict).toJson(QJsonDocument::Compact)));
                continue;
            }
            QSet<int> restored;
            if (const auto w = record.writerOf(table, id, name, after[col])) {
                restored.insert(*w);
                restored.unite(record.edit(*w).past);
            }
            ++keptColumns;
            kept[col] = record.add(Edit { .computer = i,
                                       .step = step,
                                       .table = table,
                                       .id = id,
                                       .column = name,
                                       .value = after[col],
                                       .past = restored,
                                       .acknowledged = false,
                                       .keptMine = true,
                                       .from = before },
                before);
        }
        if (kept.empty())
            return true;
        // The winning row on the server as the card was settled; judged once the computer
        // holds the row no longer waiting (a round of sending is tried at once when online).
        const Row won = serverRow(table, id);
        if (won.isEmpty() || std::all_of(kept.begin(), kept.end(), [&](const auto &k) {
                return won.value(k.first) == record.edit(k.second).value;
            })) {
            ++keptOutcomes["sent before the winning row was read"];
            return true;
        }
        pendingKeeps.push_back({ i, step, table, id, kept, won });
        if (c.online) {
            c.ask({ { "op", "sync" } });
            dumpOf(i);
        }
        return true;
    };
    judgeKeeps = [&](int i, bool atTheEnd) {
        Computer &c = *computers[i];
        for (auto p = pendingKeeps.begin(); p != pendingKeeps.end();) {
            const Row *held
                = p->computer == i ? EditRecord::rowIn(c.seen, p->table, p->id) : nullptr;
            if (!held || (!atTheEnd && held->value(columnAt(p->table, "needs_sync")) != "0")) {
                ++p;
                continue;
            }
            const PendingKeep k = *p;
            p = pendingKeeps.erase(p);
            const Row landed = serverRow(k.table, k.id);
            if (landed.size() != k.won.size())
                continue;
            const QStringList &columns = layouts().at(k.table).columns;
            const auto describe = [&](const QString &what) {
                return QStringLiteral("keep mine on computer %1 at step %2 of %3/%4: %5 (winning "
                                      "row %6, after %7)")
                    .arg(k.computer)
                    .arg(k.step)
                    .arg(k.table, k.id, what, k.won.join('|'), landed.join('|'));
            };
            if (std::all_of(k.kept.begin(), k.kept.end(), [&](const auto &e) {
                    return landed[e.first] == record.edit(e.second).value;
                })) {
                ++keptOutcomes["landed over the winning row"];
                for (int col = 1; col < columns.size(); ++col) {
                    const QString &name = columns[col];
                    if (k.kept.count(col) || name == "needs_sync" || name == "balance"
                        || name == "stock_quantity" || name == "deleted"
                        || landed[col] == k.won[col])
                        continue;
                    const auto older = record.writerOf(k.table, k.id, name, landed[col]);
                    const auto winner = record.writerOf(k.table, k.id, name, k.won[col]);
                    if (older && winner && record.edit(*winner).past.contains(*older))
                        keptMineLandings << describe(
                            QStringLiteral("%1 went back to %2, which the winning row had replaced")
                                .arg(name, landed[col]));
                }
                continue;
            }
            // The server kept a value the keep mine had replaced: its computer may learn it
            // later (a card from a later version); the edit is judged with every other at the
            // end.
            bool replaced = false;
            for (const auto &[col, e] : k.kept) {
                const Edit &keptEdit = record.edit(e);
                const auto w = record.writerOf(k.table, k.id, columns[col], landed[col]);
                replaced = replaced
                    || (landed[col] != keptEdit.value && w && keptEdit.past.contains(*w));
            }
            ++keptOutcomes[replaced ? "answered with the version it replaced, judged at the end"
                                    : "written over by a newer value or its row deleted"];
        }
    };
    // A live row of the table as the computer last saw it.
    const auto anyRow = [&](int i, const QString &table) -> QString {
        QStringList ids;
        for (const auto &[id, row] : computers[i]->seen[table])
            if (row.size() == 1 || row[columnAt(table, "deleted")] == "0")
                ids << id;
        return ids.isEmpty() ? QString() : ids[pick(int(ids.size()))];
    };

    // The shop as the first computer sets it up: customers and two products of 200.
    for (int k = 0; k < 4; ++k)
        write(0,
            { { "kind", "newCustomer" }, { "id", QStringLiteral("c%1-%2").arg(runSeed).arg(made) },
                { "value", QStringLiteral("Müşteri %1").arg(made++) } },
            "customers", {});
    QStringList products;
    for (int k = 0; k < 2; ++k)
        if (const auto p = write(0,
                { { "kind", "newProduct" }, { "value", QStringLiteral("Çay %1").arg(k) },
                    { "amount", 150 }, { "stock", 200 } },
                "products", {}))
            products << *p;
    ASSERT_EQ(products.size(), 2);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject settled = computers[i]->ask({ { "op", "settle" } });
        ASSERT_EQ(settled.value("waiting").toInt(), 0)
            << qPrintable(settled.value("report").toString());
    }
    for (int i = 0; i < 3; ++i)
        dumpOf(i);

    // The kill: computer c, while its upload waits on delayed answers; started again later.
    const int killAt = 50 + pick(80);
    const int restartAt = killAt + 15 + pick(20);
    int kills = 0;
    int offlineSpells = 0;
    int faults = 0;
    const int steps = 200;
    for (step = 0; step < steps; ++step) {
        shopTime += pick(3); // 0: the same second as the step before on every right clock
        if (step == killAt && computers[2]->running()) {
            for (const char *t : { "table:customers", "table:sales", "table:products",
                     "table:stock_movements", "table:credits" })
                addFault({ { "target", t }, { "delay_ms", 1500 }, { "times", 6 } });
            computers[2]->tell({ { "op", "upload" } });
            QThread::msleep(100 + pick(800)); // the moment of the kill, drawn by the seed
            computers[2]->kill();
            ++kills;
        }
        if (step == restartAt) {
            ASSERT_TRUE(computers[2]->start(arguments())) << "computer c did not start again";
            dumpOf(2);
        }
        std::vector<int> up;
        for (int i = 0; i < 3; ++i)
            if (computers[i]->running())
                up.push_back(i);
        const int i = up[pick(int(up.size()))];
        Computer &c = *computers[i];

        if (pick(25) == 0) {
            c.online = !c.online;
            c.ask({ { "op", c.online ? "online" : "offline" } });
            offlineSpells += c.online ? 0 : 1;
        }
        if (pick(10) == 0) {
            fault(rng);
            ++faults;
        }
        const int e = ++made;
        const QString customer = anyRow(i, "customers");
        const QString sale = anyRow(i, "sales");
        const QString product = products[pick(2)];
        switch (customer.isEmpty() ? 0 : pick(20)) {
        case 0:
            write(i,
                { { "kind", "newCustomer" }, { "id", QStringLiteral("c%1-%2").arg(runSeed).arg(e) },
                    { "value", QStringLiteral("Müşteri %1").arg(e) } },
                "customers", {});
            break;
        case 1:
        case 2:
        case 3:
            write(i,
                { { "kind", "rename" }, { "id", customer },
                    { "value", QStringLiteral("Ad %1").arg(e) } },
                "customers", "name");
            break;
        case 4:
        case 5:
            write(i,
                { { "kind", "phone" }, { "id", customer },
                    { "value", QStringLiteral("0532%1").arg(e, 7, 10, QChar('0')) } },
                "customers", "phone");
            break;
        case 6:
            write(i,
                { { "kind", "price" }, { "id", product }, { "amount", 100 + e },
                    { "value", numberText(100 + e, 2) } },
                "products", "sale_price");
            break;
        case 7:
        case 8:
            if (const auto sale = write(i,
                    { { "kind", "till" }, { "id", product }, { "value", "Çay" },
                        { "amount", 1 + pick(3) } },
                    "sales", {}))
                saleProduct[*sale] = product;
            break;
        case 9:
            write(i, { { "kind", "count" }, { "id", product }, { "amount", 150 + pick(60) } },
                "products", {});
            break;
        case 10:
        case 11:
            write(i, { { "kind", "credit" }, { "id", customer }, { "amount", 1 + pick(100) } },
                "sales", {});
            break;
        case 12:
            write(i, { { "kind", "payment" }, { "id", customer }, { "amount", 1 + pick(50) } },
                "sales", {});
            break;
        case 13:
        case 14:
            if (!sale.isEmpty())
                write(i,
                    { { "kind", "note" }, { "id", sale },
                        { "value", QStringLiteral("Not %1").arg(e) } },
                    "sales", "notes");
            break;
        case 15:
            if (!sale.isEmpty())
                write(i, { { "kind", "cancel" }, { "id", sale }, { "value", "cancelled" } },
                    "sales", "status");
            break;
        case 16:
            if (!sale.isEmpty())
                write(i, { { "kind", "deleteSale" }, { "id", sale }, { "deletedMark", "1" } },
                    "sales", "deleted");
            break;
        case 17:
            // Half as often as the other writes: a deleted customer ends every edit of it.
            if (pick(2) == 0)
                write(i,
                    { { "kind", "deleteCustomer" }, { "id", customer }, { "deletedMark", "1" } },
                    "customers", "deleted");
            break;
        case 18:
        case 19:
            if (settleConflict(i)) {
                dumpOf(i);
                break;
            }
            [[fallthrough]];
        default:
            // A person opens the list again: the computer's rows as it holds them now.
            dumpOf(i);
            break;
        }
        // Now and then a product is deleted (drawn apart from the other writes, about three
        // times a run): its sales and counts made elsewhere meanwhile are asked about.
        if (productDeletions() % 70 == 0)
            write(i,
                { { "kind", "deleteProduct" }, { "id", products[int(productDeletions() % 2)] },
                    { "deletedMark", "1" } },
                "products", "deleted");
        // Now and then a computer syncs at once (a refresh), as the nudger does on its own.
        if (pick(6) == 0) {
            const int s = up[pick(int(up.size()))];
            if (computers[s]->online)
                computers[s]->ask({ { "op", "sync" } });
        }
        if (step % 10 == 9)
            for (int k : up)
                dumpOf(k);
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_EQ(kills, 1);

    // The network heals; every computer comes online and sends what it holds, then each
    // downloads everything the others sent.
    call("DELETE", "/__control/faults");
    call("DELETE", "/__control/realtime");
    if (!computers[2]->running()) {
        ASSERT_TRUE(computers[2]->start(arguments()));
    }
    for (auto &c : computers)
        if (!c->online) {
            c->ask({ { "op", "online" } });
            c->online = true;
        }
    // A download that ends partial is run again by the computer and counted. In the second
    // round every computer has sent everything: each parent is on the server before any
    // download starts, and a partial download there is a fault however it ended.
    int partialRetries = 0;
    for (int round = 0; round < 2; ++round)
        for (auto &c : computers) {
            const QJsonObject settled = c->ask({ { "op", "settle" } });
            ASSERT_FALSE(settled.contains("failed"))
                << qPrintable(settled.value("failed").toString()) << logTail();
            partialRetries += settled.value("partial").toInt();
            if (round == 1) {
                EXPECT_EQ(settled.value("partial").toInt(), 0)
                    << c->name.toStdString()
                    << ": a download ended partial with every row on the server: "
                    << qPrintable(settled.value("partialText").toString()) << logTail();
            }
            ASSERT_EQ(settled.value("waiting").toInt(), 0)
                << c->name.toStdString() << " still holds rows for upload (a drain running: "
                << settled.value("processing").toBool()
                << "; a sync run holding: " << settled.value("syncRunning").toBool()
                << "; next tries: " << qPrintable(settled.value("nextTries").toString()) << "):\n"
                << qPrintable(settled.value("report").toString()) << logTail() << gatewayTail();
        }
    QJsonObject dumps[3];
    Copy copies[3];
    for (int i = 0; i < 3; ++i) {
        dumps[i] = computers[i]->ask({ { "op", "dump" } });
        copies[i] = copyOf(dumps[i]);
        record.acknowledge(i, copies[i]);
    }
    const Copy server = serverCopy([&](const QString &table) { return dump(table); });
    for (int i = 0; i < 3; ++i) {
        computers[i]->seen = copies[i];
        computers[i]->conflicts = dumps[i].value("conflicts").toArray();
        judgeKeeps(i, true);
    }

    // Every row a computer made is on the server.
    for (const auto &[table, ids] : record.madeRows())
        for (const QString &id : ids)
            EXPECT_TRUE(EditRecord::rowIn(server, table, id))
                << table.toStdString() << "/" << id.toStdString() << " never reached the server";
    // Every copy holds the server's rows, column for column (a row made and deleted elsewhere
    // before a computer heard of it may be missing there).
    for (int i = 0; i < 3; ++i)
        for (const auto &[table, rows] : server) {
            const int needs = columnAt(table, "needs_sync");
            const int deleted = columnAt(table, "deleted");
            for (const auto &[id, row] : rows) {
                const Row *held = EditRecord::rowIn(copies[i], table, id);
                if (!held) {
                    EXPECT_EQ(row[deleted], "1") << "computer " << i << " lacks "
                                                 << table.toStdString() << "/" << id.toStdString();
                    continue;
                }
                Row mine = *held, theirs = row;
                mine.removeAt(needs);
                theirs.removeAt(needs);
                if (row[deleted] == "1")
                    for (const char *figure : { "balance", "stock_quantity" })
                        if (const int f = columnAt(table, figure); f >= 0)
                            mine[f] = theirs[f] = QString();
                EXPECT_EQ(mine.join('|'), theirs.join('|'))
                    << "computer " << i << ", " << table.toStdString();
            }
            for (const auto &[id, row] : copies[i][table])
                EXPECT_TRUE(rows.count(id)) << "computer " << i << " holds " << table.toStdString()
                                            << "/" << id.toStdString() << " the server lacks";
        }
    // Stocks and balances are the figures of their rows, everywhere.
    EXPECT_EQ(figuresOff(server), QStringList {}) << "server";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(figuresOff(copies[i]), QStringList {}) << "computer " << i;

    // No edit lost without a word.
    std::map<QString, int> counts;
    const QStringList lost = record.lost(
        server, [&](int i) { return dumps[i].value("conflicts").toArray(); }, counts);
    QStringList tally;
    for (const auto &[what, n] : counts)
        tally << QStringLiteral("%1 %2").arg(n).arg(what);
    tally << QStringLiteral("%1 kept mine (%2 columns written back), %3 took theirs")
                 .arg(keptMine)
                 .arg(keptColumns)
                 .arg(tookTheirs);
    tally << QStringLiteral("%1 same-second writes, %2 offline spells, %3 faults, %4 kill")
                 .arg(sameSecond)
                 .arg(offlineSpells)
                 .arg(faults)
                 .arg(kills);
    std::printf("seed %u: %s\n", runSeed, qPrintable(tally.join(QStringLiteral(", "))));
    EXPECT_TRUE(lost.isEmpty()) << "edits lost without a conflict:\n"
                                << qPrintable(lost.join('\n')) << logTail();
    // "Keep mine" keeps the other computers' edits of the columns its card did not name.
    const QStringList overwritten = record.keptMineOverwrites(server);
    EXPECT_TRUE(overwritten.isEmpty()) << qPrintable(overwritten.join('\n'));
    EXPECT_TRUE(strays.isEmpty()) << qPrintable(strays.join('\n'));
    EXPECT_TRUE(keptMineLandings.isEmpty()) << qPrintable(keptMineLandings.join('\n'));

    // Records written for a deleted customer or product, judged from what each computer did and
    // held.
    const Row *none = nullptr;
    const auto onServer = [&](const QString &table, const QString &id) {
        const Row *row = EditRecord::rowIn(server, table, id);
        return row ? row : none;
    };
    const auto live = [&](const QString &table, const QString &id) {
        const Row *row = onServer(table, id);
        return row && (*row)[columnAt(table, "deleted")] == "0"
            && (table != "sales" || (*row)[columnAt("sales", "status")] != "cancelled");
    };
    QStringList deletedParents;
    // The server's own row, every column, for the report of a failure.
    const auto serverText = [&](const QString &table, const QString &id) {
        for (const QJsonValue &v : dump(table))
            if (v.toObject().value("id").toString() == id)
                return QString::fromUtf8(
                    QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        return QStringLiteral("(none)");
    };
    const auto deletionsText = [&](const QString &table, const QString &parent) {
        QStringList out;
        for (int d : record.deletionsOf(table, parent))
            out << QStringLiteral("#%1 by computer %2 at step %3%4")
                       .arg(d)
                       .arg(record.edit(d).computer)
                       .arg(record.edit(d).step)
                       .arg(record.edit(d).acknowledged ? "" : " (unacked)");
        return out.join(", ");
    };
    // "Müşteriyi geri getir" / "Ürünü geri getir": the parent is live again with the record (and
    // so its debt or stock, judged with every figure above), unless a deletion it had not seen
    // came after, or the record was cancelled or deleted somewhere (one way).
    int deletedAgain = 0;
    int bringBacksAnswered = 0; // a concurrent deletion won and a card said so
    std::map<QString, int> broughtBackOf;
    for (const Choice &b : broughtBack) {
        ++broughtBackOf[b.parentTable];
        const QString where = QStringLiteral("bring-back on computer %1 at step %2 of %3/%4 for "
                                             "%5/%6: ")
                                  .arg(b.computer)
                                  .arg(b.step)
                                  .arg(b.parentTable, b.parent, b.recordTable, b.record);
        // A press on a parent already live again here (brought back elsewhere) only closed
        // the card: that bring-back is judged on its own.
        if (b.edit >= 0 && !live(b.parentTable, b.parent)) {
            if (record.deletedAgain(b.edit))
                ++deletedAgain;
            else if (record.toldOf(b.edit, dumps[b.computer].value("conflicts").toArray()))
                ++bringBacksAnswered;
            else
                deletedParents << where
                        + QStringLiteral("the parent is deleted on the server (deletions %1; "
                                         "the server's row %2)")
                              .arg(deletionsText(b.parentTable, b.parent),
                                  serverText(b.parentTable, b.parent));
            continue;
        }
        if (!live(b.recordTable, b.record) && !record.endedAnywhere(b.recordTable, b.record))
            deletedParents << where + QStringLiteral("the record is gone though nobody ended it");
    }
    // "Kaydı iptal et": the record is deleted everywhere (every copy equals the server).
    std::map<QString, int> cancelledOf;
    for (const Choice &r : cancelledRecords) {
        ++cancelledOf[r.parentTable];
        if (const Row *gone = onServer(r.recordTable, r.record);
            !gone || (*gone)[columnAt(r.recordTable, "deleted")] != "1")
            deletedParents << QStringLiteral("record cancelled on computer %1 at step %2: %3/%4 "
                                             "is live on the server")
                                  .arg(r.computer)
                                  .arg(r.step)
                                  .arg(r.recordTable, r.record);
    }
    // A live record of a deleted parent that no deletion of it was made holding stands as an
    // open card on the computer that wrote it and on each that deleted the parent (a parent
    // ever brought back is judged above instead). The records: each sale for a customer, each
    // till sale with a line of a product and each shelf count of a product, by their parents.
    QSet<QString> everBroughtBack;
    for (const Choice &b : broughtBack)
        everBroughtBack.insert(b.parentTable + '/' + b.parent);
    struct Written
    {
        QString table;
        QString id;
        QString parentTable;
        QString parent;
        std::optional<int> writer;
    };
    std::vector<Written> records;
    const auto salesOnServer
        = server.count("sales") ? server.at("sales") : std::map<QString, Row> {};
    for (const auto &[id, sale] : salesOnServer) {
        const QString customer = sale[columnAt("sales", "customer_id")];
        if (!customer.isEmpty())
            records.push_back({ "sales", id, "customers", customer, record.makerOf("sales", id) });
        if (const auto p = saleProduct.find(id); p != saleProduct.end())
            records.push_back({ "sales", id, "products", p->second, record.makerOf("sales", id) });
    }
    for (const auto &[id, count] : countMovements)
        records.push_back({ "stock_movements", id, "products", count.product, count.computer });
    std::map<QString, int> shown;
    const auto asksAbout = [&](int i, const Written &w) {
        for (const QJsonValue &v : dumps[i].value("conflicts").toArray())
            if (v.toArray()[0].toString() == w.table && v.toArray()[1].toString() == w.id
                && v.toArray()[5].toString() == w.parent)
                return true;
        return false;
    };
    for (const Written &w : records) {
        if (!live(w.table, w.id) || !onServer(w.parentTable, w.parent)
            || live(w.parentTable, w.parent)
            || everBroughtBack.contains(w.parentTable + '/' + w.parent))
            continue;
        const QList<int> deletions = record.deletionsOf(w.parentTable, w.parent);
        if (deletions.isEmpty() || std::any_of(deletions.begin(), deletions.end(), [&](int d) {
                return heldAtDeletion[d].contains(w.id);
            }))
            continue;
        QSet<int> askers;
        if (w.writer)
            askers.insert(*w.writer);
        for (int d : deletions)
            askers.insert(record.edit(d).computer);
        bool all = true;
        for (int i : askers)
            if (!asksAbout(i, w)) {
                all = false;
                deletedParents << QStringLiteral("%1/%2 for deleted %3/%4 shows no card on "
                                                 "computer %5 (written by computer %6; deletions "
                                                 "%7; the server's row %8; its parent's %9)")
                                      .arg(w.table, w.id, w.parentTable, w.parent)
                                      .arg(i)
                                      .arg(w.writer.value_or(-1))
                                      .arg(deletionsText(w.parentTable, w.parent),
                                          serverText(w.table, w.id),
                                          serverText(w.parentTable, w.parent));
            }
        shown[w.parentTable] += all ? 1 : 0;
    }
    // And no computer still asks about a record whose question is settled on the server: the
    // record gone, its parent live, or its mark cleared (a sale's for a product is on its line).
    QSet<QString> marked;
    const auto markedIn = [&](const QString &table, const QString &key) {
        for (const QJsonValue &v : dump(table)) {
            const QJsonObject o = v.toObject();
            if (!o.value("parent_deleted_at").isNull()
                && !o.value("parent_deleted_at").isUndefined())
                marked.insert(QStringLiteral("%1/%2/%3")
                                  .arg(table == "sale_items" ? QStringLiteral("sales") : table,
                                      o.value(key).toString(),
                                      table == "sales" ? o.value("customer_id").toString()
                                                       : o.value("product_id").toString()));
        }
    };
    markedIn("sales", "id");
    markedIn("sale_items", "sale_id");
    markedIn("stock_movements", "id");
    int openCards = 0;
    for (int i = 0; i < 3; ++i)
        for (const QJsonValue &v : dumps[i].value("conflicts").toArray()) {
            const QJsonArray card = v.toArray();
            if (card[5].toString().isEmpty())
                continue;
            ++openCards;
            const QString table = card[0].toString();
            const QString id = card[1].toString();
            if (!live(table, id) || live(card[6].toString(), card[5].toString())
                || !marked.contains(QStringLiteral("%1/%2/%3").arg(table, id, card[5].toString())))
                deletedParents << QStringLiteral("computer %1 still asks about %2/%3 for %4/%5, "
                                                 "settled on the server")
                                      .arg(i)
                                      .arg(table, id, card[6].toString(), card[5].toString());
        }
    QStringList keptTally;
    for (const auto &[how, n] : keptOutcomes)
        keptTally << QStringLiteral("%1 %2").arg(n).arg(how);
    std::printf("seed %u: %d customers and %d products brought back (%d deleted again by a "
                "deletion they had not seen, %d answered with a conflict), %d records of "
                "customers and %d of products cancelled, %d unseen records of deleted customers "
                "and %d of deleted products shown on their computers, %d such cards open; keep "
                "mine: %s; %d partial downloads run again\n",
        runSeed, broughtBackOf["customers"], broughtBackOf["products"], deletedAgain,
        bringBacksAnswered, cancelledOf["customers"], cancelledOf["products"], shown["customers"],
        shown["products"], openCards, qPrintable(keptTally.join(QStringLiteral(", "))),
        partialRetries);
    EXPECT_TRUE(deletedParents.isEmpty()) << qPrintable(deletedParents.join('\n')) << logTail();
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncOracleTest, ::testing::Range(1u, 41u));
