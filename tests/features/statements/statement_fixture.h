#pragma once

// A customer's ledger for the statement tests: business b1 ("Bakkal"), customer c1 with an
// opening balance, and sales written as the ledger stores them (each with its items, or the
// placeholder line of an amount-only credit sale).

#include "features/ledger_screens/screen_fixture.h"

#include <QDateTime>
#include <QStringList>

namespace kp::test {

/// One sale as a test writes it.
struct LedgerRecord
{
    QString type; ///< "credit", "payment", "cash", …
    double amount = 0;
    QDateTime at {};
    QString status = QStringLiteral("completed");
    bool deleted = false;
    /// Item names; each line is 1 × amount / count. Empty: a credit sale gets the placeholder
    /// line "Veresiye", other kinds no line.
    QStringList items {};
    std::optional<QString> notes {};
    QString method = QStringLiteral("cash");
};

inline QDateTime localAt(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

class StatementLedger : public ScreenFixture
{
public:
    explicit StatementLedger(
        double opening = 0, const QString &name = QStringLiteral("Ayşe Yılmaz"))
    {
        ledger.sync([=](db::SqliteConnection &c) {
            auto row = db::CustomersCompanion::insert("c1", "u1", "b1", name);
            row.openingBalance = opening;
            row.phone = std::optional<QString>(QStringLiteral("0532 111 22 33"));
            db::AppDatabase::insertCustomer(c, row);
        });
    }

    void write(const QVector<LedgerRecord> &records)
    {
        const int first = m_written;
        m_written += int(records.size());
        ledger.sync([records, first](db::SqliteConnection &c) {
            db::inTransaction(c, [&] {
                for (int i = 0; i < records.size(); ++i) {
                    const LedgerRecord &r = records[i];
                    const QString id = QStringLiteral("s%1").arg(first + i, 5, 10, QChar('0'));
                    auto sale = db::SalesCompanion::insert(
                        id, "u1", "b1", QStringLiteral("N-") + id, r.type, r.amount);
                    sale.customerId = std::optional<QString>(QStringLiteral("c1"));
                    sale.paymentMethod = r.method;
                    sale.status = r.status;
                    sale.saleDate = r.at;
                    sale.notes = r.notes;
                    if (r.deleted)
                        sale.deletedAt = std::optional<QDateTime>(r.at);
                    db::AppDatabase::insertSale(c, sale);
                    QStringList names = r.items;
                    if (names.isEmpty() && r.type == QLatin1String("credit"))
                        names << QStringLiteral("Veresiye");
                    for (int k = 0; k < names.size(); ++k) {
                        const double each = r.amount / names.size();
                        auto item
                            = db::SaleItemsCompanion::insert(id + QStringLiteral("-%1").arg(k),
                                "u1", "b1", id, names[k], 1, each, each);
                        item.createdAt = r.at.addSecs(k);
                        db::AppDatabase::insertSaleItem(c, item);
                    }
                }
            });
        });
    }

private:
    int m_written = 0;
};

} // namespace kp::test
