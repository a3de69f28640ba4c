#include "features/ledger/transaction_csv.h"

#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/ledger/ledger_row_rules.h"
#include "ui/desktop_file_saver.h"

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

QByteArray transactionsCsv(const QList<db::Sale> &sales, const QString &language)
{
    QString out;
    out += QChar(0xFEFF);
    out += translate(QStringLiteral("Tarih;İşlem No;Tür;Toplam;Ödenen;Notlar"));
    out += u'\n';
    for (const db::Sale &s : sales) {
        const QStringList fields { s.saleDate.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")),
            csvTextField(s.saleNumber), csvTextField(transactionKindLabel(s.saleType)),
            csvAmount(s.totalAmount, language), csvAmount(s.paidAmount, language),
            csvTextField(s.notes.value_or(QString())) };
        out += fields.join(u';');
        out += u'\n';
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
