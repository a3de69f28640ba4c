#include "features/ledger/transaction_csv.h"

#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/ledger/ledger_row_rules.h"
#include "ui/desktop_file_saver.h"

#include <QHash>

namespace kp {

QString csvTextField(const QString &text)
{
    QString field = text;
    // A leading tab or carriage return is dropped by spreadsheets, which then read what follows
    // as a formula, so those starts are made harmless too.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!field.isEmpty() && formulaStarts.contains(field.front()))
        field.prepend(u'\'');
    const bool needsQuotes = field.contains(u';') || field.contains(u'"') || field.contains(u'\n')
        || field.contains(u'\r');
    if (!needsQuotes)
        return field;
    field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

QString csvAmount(double amount, const QString &language)
{
    QString text = fixedDecimals(amount, 2);
    if (language == QLatin1String("tr"))
        text.replace(u'.', u',');
    return text;
}

namespace {

/// The file's first characters: the byte-order mark and the header line.
QString csvHead()
{
    QString out;
    out += QChar(0xFEFF);
    out += translate(QStringLiteral("Tarih;İşlem No;Tür;Toplam;Ödenen;Notlar"));
    out += u'\n';
    return out;
}

/// One row of the file, ended by a line feed; `kindText` is the kind's field as written.
void appendCsvLine(QString &out, const QString &date, const QString &number,
    const QString &kindText, double total, double paid, const QString &notes,
    const QString &language)
{
    out += date;
    out += u';';
    out += csvTextField(number);
    out += u';';
    out += kindText;
    out += u';';
    out += csvAmount(total, language);
    out += u';';
    out += csvAmount(paid, language);
    out += u';';
    out += csvTextField(notes);
    out += u'\n';
}

/// The local day of a time as "dd.MM.yyyy"; rows come in date order, so the day of the row
/// before is reused until a row leaves it (one time-zone conversion per day, not per row).
class DayText
{
public:
    const QString &of(qint64 seconds)
    {
        if (seconds < m_from || seconds >= m_until) {
            const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
            const QDate day = local.date();
            m_from = QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
            m_until = QDateTime(day.addDays(1), QTime(0, 0)).toSecsSinceEpoch();
            m_text = day.toString(QStringLiteral("dd.MM.yyyy"));
        }
        return m_text;
    }

private:
    qint64 m_from = 0;
    qint64 m_until = 0;
    QString m_text;
};

} // namespace

QByteArray transactionsCsv(const QList<db::Sale> &sales, const QString &language)
{
    QString out = csvHead();
    for (const db::Sale &s : sales)
        appendCsvLine(out, s.saleDate.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")),
            s.saleNumber, csvTextField(transactionKindLabel(s.saleType)), s.totalAmount,
            s.paidAmount, s.notes.value_or(QString()), language);
    return out.toUtf8();
}

QByteArray transactionsCsv(
    db::SqliteConnection &c, const TransactionCsvFilter &filter, const QString &language)
{
    QString sql = QStringLiteral("SELECT sale_date, sale_number, sale_type, total_amount, "
                                 "paid_amount, notes FROM sales WHERE business_id = ? AND "
                                 "deleted_at IS NULL");
    if (filter.customerId)
        sql += QStringLiteral(" AND customer_id = ?");
    if (filter.saleType)
        sql += QStringLiteral(" AND sale_type = ?");
    db::Statement st(c, sql + QStringLiteral(" ORDER BY sale_date DESC, rowid DESC"));
    int at = 1;
    st.bindText(at++, filter.businessId);
    if (filter.customerId)
        st.bindText(at++, *filter.customerId);
    if (filter.saleType)
        st.bindText(at++, *filter.saleType);
    QString out = csvHead();
    DayText days;
    // A ledger has a handful of kinds: each one's translated field is made once.
    QHash<QByteArray, QString> kinds;
    while (st.step()) {
        const QByteArrayView kind = st.columnUtf8(2);
        auto text = kinds.constFind(kind.toByteArray());
        if (text == kinds.constEnd())
            text = kinds.insert(
                kind.toByteArray(), csvTextField(transactionKindLabel(QString::fromUtf8(kind))));
        appendCsvLine(out, days.of(st.columnInt64(0)), QString::fromUtf8(st.columnUtf8(1)), *text,
            st.columnDouble(3), st.columnDouble(4), QString::fromUtf8(st.columnUtf8(5)), language);
    }
    return out.toUtf8();
}

QString transactionsCsvFileName(const QString &customerName, const QDateTime &now)
{
    const QString base = customerName.trimmed().isEmpty()
        ? QStringLiteral("veresiye_islemleri")
        : QStringLiteral("islemler_") + customerName.trimmed();
    return DesktopFileSaver::safeFileNamePart(base) + u'_'
        + now.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".csv");
}

} // namespace kp
