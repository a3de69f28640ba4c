#include "features/ledger/transaction_csv.h"

#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/ledger/ledger_row_rules.h"
#include "ui/desktop_file_saver.h"

#include <QHash>

#include <cmath>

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

/// csvTextField() on UTF-8 bytes, appended to `out`: the same field, byte for byte (every
/// character it looks at is ASCII), without a QString per row.
void appendCsvTextField(QByteArray &out, QByteArrayView text)
{
    static constexpr QByteArrayView formulaStarts("=+-@\t\r");
    const bool harmless = !text.isEmpty() && formulaStarts.contains(text.front());
    bool needsQuotes = false;
    for (const char c : text) {
        if (c == ';' || c == '"' || c == '\n' || c == '\r') {
            needsQuotes = true;
            break;
        }
    }
    if (needsQuotes)
        out += '"';
    if (harmless)
        out += '\'';
    if (!needsQuotes) {
        out += text;
        return;
    }
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

/// csvAmount() appended to `out`. An amount of whole kuruş (every amount the ledger writes) is
/// written from its kuruş count; any other goes through csvAmount itself, so the text is the
/// same either way.
void appendCsvAmount(QByteArray &out, double amount, char separator, const QString &language)
{
    const double kurus = amount * 100.0;
    if (std::isfinite(kurus) && std::fabs(kurus) < 1e15) {
        const double whole = std::round(kurus);
        if (std::fabs(kurus - whole) < 1e-6) {
            qint64 k = qint64(whole);
            if (k < 0) {
                out += '-';
                k = -k;
            }
            char digits[24];
            int n = 0;
            qint64 units = k / 100;
            do {
                digits[n++] = char('0' + units % 10);
                units /= 10;
            } while (units > 0);
            while (n > 0)
                out += digits[--n];
            out += separator;
            out += char('0' + (k % 100) / 10);
            out += char('0' + k % 10);
            return;
        }
    }
    out += csvAmount(amount, language).toUtf8();
}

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
    // The file is written as UTF-8 bytes straight from the rows' own bytes: no text of a row
    // is turned into a QString and back.
    QByteArray out = csvHead().toUtf8();
    const char separator = language == QLatin1String("tr") ? ',' : '.';
    DayText days;
    QByteArray dayText;
    QString dayTextOf;
    // A ledger has a handful of kinds: each one's translated field is made once.
    QHash<QByteArray, QByteArray> kinds;
    while (st.step()) {
        const QString &day = days.of(st.columnInt64(0));
        if (day != dayTextOf || dayText.isEmpty()) {
            dayTextOf = day;
            dayText = day.toUtf8();
        }
        const QByteArrayView kind = st.columnUtf8(2);
        auto text = kinds.constFind(kind.toByteArray());
        if (text == kinds.constEnd())
            text = kinds.insert(kind.toByteArray(),
                csvTextField(transactionKindLabel(QString::fromUtf8(kind))).toUtf8());
        out += dayText;
        out += ';';
        appendCsvTextField(out, st.columnUtf8(1));
        out += ';';
        out += *text;
        out += ';';
        appendCsvAmount(out, st.columnDouble(3), separator, language);
        out += ';';
        appendCsvAmount(out, st.columnDouble(4), separator, language);
        out += ';';
        appendCsvTextField(out, st.columnUtf8(5));
        out += '\n';
    }
    return out;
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
