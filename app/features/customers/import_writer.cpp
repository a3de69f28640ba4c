#include "features/customers/import_writer.h"

#include "core/money.h"
#include "core/result.h"
#include "core/translation_service.h"
#include "database/bulk_inserter.h"
#include "database/derived_row_upkeep.h"
#include "database/migrations/stock_openings.h"
#include "database/rows/customer.h"
#include "database/rows/field_values.h"
#include "database/rows/product.h"
#include "database/rows/stock_movement.h"
#include "database/search_text.h"
#include "database/sqlite_connection.h"

#include <QSet>

#include <cmath>

namespace kp {

namespace {

const QString kName = QStringLiteral("ad");

QString columnText(const db::Statement &st, int i)
{
    return QString::fromUtf8(st.columnUtf8(i));
}

/// Whether the business holds a live row with the record's name (under the search folding)
/// or its second key (phone or barcode).
class HeldKeys
{
public:
    HeldKeys(db::SqliteConnection &c, ImportKind kind, const QString &businessId)
        : m_c(c)
        , m_kind(kind)
        , m_businessId(businessId)
    {
        if (kind == ImportKind::products)
            readProducts();
    }

    bool holds(const QString &name, const QString &second) const
    {
        const QString folded = db::searchFold(name);
        if (m_kind == ImportKind::products)
            return m_names.contains(folded) || (!second.isEmpty() && m_seconds.contains(second));
        // A customer is looked up by its stored search key and its phone, each through an
        // index: an import costs its own rows, never the business's whole customer list. The
        // business term is kept off the indexes (unary +) in the phone lookup, so SQLite takes
        // the phone index instead of walking the business's customers for every record.
        return exists(QStringLiteral("SELECT 1 FROM customer_search_keys AS k JOIN customers "
                                     "AS c ON c.id = k.customer_id WHERE k.name_key = ? AND "
                                     "k.business_id = ? AND c.deleted_at IS NULL LIMIT 1"),
                   folded)
            || (!second.isEmpty()
                && exists(QStringLiteral("SELECT 1 FROM customers WHERE phone = ? AND "
                                         "+business_id = ? AND deleted_at IS NULL LIMIT 1"),
                    second));
    }

private:
    bool exists(const QString &sql, const QString &key) const
    {
        db::Statement st(m_c, sql);
        st.bindText(1, key);
        st.bindText(2, m_businessId);
        return st.step();
    }
    void readProducts()
    {
        db::Statement st(m_c,
            QStringLiteral("SELECT name, barcode FROM products WHERE business_id = ? "
                           "AND deleted_at IS NULL"));
        st.bindText(1, m_businessId);
        while (st.step()) {
            m_names.insert(db::searchFold(columnText(st, 0)));
            if (!st.columnIsNull(1) && !columnText(st, 1).isEmpty())
                m_seconds.insert(columnText(st, 1));
        }
    }

    db::SqliteConnection &m_c;
    ImportKind m_kind;
    QString m_businessId;
    QSet<QString> m_names;
    QSet<QString> m_seconds;
};

void checkOwner(db::SqliteConnection &c, const QString &businessId, const QString &userId)
{
    db::Statement st(c, QStringLiteral("SELECT user_id FROM businesses WHERE id = ?"));
    st.bindText(1, businessId);
    if (userId.isEmpty() || !st.step() || columnText(st, 0) != userId)
        throw ValidationFailure(
            translate(QStringLiteral("Toplu aktarımı yalnız işletme sahibi yapabilir")),
            QString::fromLatin1(kImportNotOwnerCode));
}

void checkNoMatch(const ImportRecord &record, ImportKind kind, const HeldKeys &held)
{
    const QString second = record.text(
        kind == ImportKind::customers ? QStringLiteral("telefon") : QStringLiteral("barkod"));
    if (!held.holds(record.text(kName), second))
        return;
    throw ValidationFailure(
        translate(
            QStringLiteral("Satır {0}: mevcut kayıtla eşleşiyor ({1}). Kayıtlar değiştirilmedi."),
            { record.lineNumber, record.text(kName) }),
        QString::fromLatin1(kImportRecordMatchesCode));
}

/// The rows of one table written many to a statement. Every row an import writes fires the
/// table's triggers (the search keys, the edit versions), so SQLite keeps a statement journal
/// of every page the statement changes, encrypted as the ledger is: one statement per row
/// journals the same index pages once per row, ten thousand times for a big file. Many rows
/// per statement journal each page once per statement. The rows, their order and their values
/// are those one statement per row would write.
class ManyRowInserts
{
public:
    ManyRowInserts(db::SqliteConnection &c, const db::TableInfo &table, QStringList columns)
        : m_c(c)
        , m_table(table.name())
        , m_columns(std::move(columns))
        // SQLite 3.15 binds at most 999 values to one statement.
        , m_rowsPerStatement(std::max<int>(1, 999 / int(m_columns.size())))
    { }
    /// One row, a value per column in the inserter's order (null QVariant for NULL); call
    /// flush() after the last.
    void row(QVariantList values)
    {
        m_pending << std::move(values);
        if (m_pending.size() == m_rowsPerStatement)
            flush();
    }

    void flush()
    {
        if (m_pending.isEmpty())
            return;
        QString sql
            = db::BulkInserter::insertSql(m_table, m_columns, db::BulkInserter::OnConflict::Fail);
        const QString marks = sql.mid(sql.lastIndexOf(QStringLiteral("(?")));
        for (qsizetype i = 1; i < m_pending.size(); ++i)
            sql += QStringLiteral(", ") + marks;
        db::Statement st(m_c, sql);
        int index = 0;
        for (const QVariantList &values : std::as_const(m_pending))
            for (const QVariant &value : values)
                st.bind(++index, value);
        st.step();
        m_pending.clear();
    }

private:
    db::SqliteConnection &m_c;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerStatement;
    QList<QVariantList> m_pending;
};

/// A cell as bound: none is NULL.
QVariant orNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

void writeCustomers(db::SqliteConnection &c, const ImportWriteRequest &r, qint64 now)
{
    // A file with more customers than the ledger holds is written without keeping the search
    // keys and totals row by row: they are built once after, from every customer, which then
    // costs less than the rows' own upkeep. Inside the import's one transaction, so a failure
    // leaves the upkeep as it was.
    const qint64 held = c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toLongLong();
    const bool inBulk = r.records.size() > held;
    if (inBulk)
        db::pauseCustomerKeyUpkeep(c);
    ManyRowInserts rows(c, db::Customer::table(),
        { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
            QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("email"),
            QStringLiteral("address"), QStringLiteral("needs_sync"), QStringLiteral("created_at"),
            QStringLiteral("updated_at") });
    // An empty cell is an empty text; a column the file lacks leaves the field null, so a
    // later edit can tell "known to have none" from "never given".
    for (const ImportRecord &record : r.records)
        rows.row({ r.newId(), r.userId, r.businessId, record.text(kName),
            orNull(record.field(QStringLiteral("telefon"))),
            orNull(record.field(QStringLiteral("eposta"))),
            orNull(record.field(QStringLiteral("adres"))), 1, now, now });
    rows.flush();
    if (inBulk)
        db::rebuildDerivedRows(c);
}

void writeProducts(db::SqliteConnection &c, const ImportWriteRequest &r, qint64 now)
{
    ManyRowInserts rows(c, db::Product::table(),
        { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
            QStringLiteral("name"), QStringLiteral("barcode"), QStringLiteral("sale_price"),
            QStringLiteral("purchase_price"), QStringLiteral("stock_quantity"),
            QStringLiteral("unit"), QStringLiteral("units_per_box"), QStringLiteral("needs_sync"),
            QStringLiteral("created_at"), QStringLiteral("updated_at") });
    // A product's stock is the sum of its movements: a stock in the file is the movement from
    // nothing to it, as a product made on the form gets, under the id of a product's opening
    // movement (one per product, drawn from its id). Products go in first: a movement names one.
    QList<QVariantList> openings;
    for (const ImportRecord &record : r.records) {
        const QString unit = record.text(QStringLiteral("birim")).isEmpty()
            ? QStringLiteral("adet")
            : record.text(QStringLiteral("birim"));
        const double stock = importAmount(record.text(QStringLiteral("stok"))).value_or(0);
        const QString productId = r.newId();
        rows.row({ productId, r.userId, r.businessId, record.text(kName),
            orNull(nonEmpty(record.text(QStringLiteral("barkod")))),
            roundToKurus(importAmount(record.text(QStringLiteral("satis_fiyati"))).value_or(0)),
            roundToKurus(importAmount(record.text(QStringLiteral("alis_fiyati"))).value_or(0)),
            stock, unit, importUnitsPerBox(record.text(QStringLiteral("koli_adedi"))).value_or(1),
            1, now, now });
        if (stock != 0)
            openings.append({ db::stockOpeningId(productId), r.userId, r.businessId, productId,
                stock > 0 ? QStringLiteral("IN") : QStringLiteral("OUT"), std::abs(stock), unit,
                std::abs(stock), QStringLiteral("manual"),
                translate(QStringLiteral("Elle düzeltme: {0} → {1}"),
                    { qint64(0), qint64(std::llround(stock)) }),
                now, 1, now, now });
    }
    rows.flush();
    ManyRowInserts movements(c, db::StockMovement::table(),
        { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
            QStringLiteral("product_id"), QStringLiteral("movement_type"),
            QStringLiteral("quantity"), QStringLiteral("unit"),
            QStringLiteral("converted_quantity"), QStringLiteral("reference_type"),
            QStringLiteral("notes"), QStringLiteral("movement_date"), QStringLiteral("needs_sync"),
            QStringLiteral("created_at"), QStringLiteral("updated_at") });
    for (QVariantList &opening : openings)
        movements.row(std::move(opening));
    movements.flush();
}

} // namespace

int writeImportRecords(db::SqliteConnection &c, const ImportWriteRequest &request)
{
    checkOwner(c, request.businessId, request.userId);
    const HeldKeys held(c, request.kind, request.businessId);
    for (const ImportRecord &record : request.records)
        checkNoMatch(record, request.kind, held);
    const qint64 now = db::unixSeconds(request.now);
    if (request.kind == ImportKind::customers)
        writeCustomers(c, request, now);
    else
        writeProducts(c, request, now);
    return int(request.records.size());
}

} // namespace kp
