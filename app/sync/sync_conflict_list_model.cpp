/*
 * Turns stored sync conflicts into the texts of their cards. A conflict carries two JSON texts:
 * the local data, with the kept row under "row" and optionally the changed columns under
 * "columns", and the server's row as a plain object. The free functions parse these on every call
 * and treat unreadable JSON as an empty object, so a damaged conflict still gets a card with
 * fallback texts. The model's data() picks between them by role, and words conflicts about a
 * deleted customer or product differently.
 */
#include "sync/sync_conflict_list_model.h"

#include "core/translation_service.h"
#include "sync/deleted_parent_conflicts.h"
#include "sync/server_row_format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kp::sync {

QString conflictTableLabel(const QString &table)
{
    static const QHash<QString, QString> labels {
        { QStringLiteral("products"), QStringLiteral("Ürün") },
        { QStringLiteral("customers"), QStringLiteral("Müşteri") },
        { QStringLiteral("sales"), QStringLiteral("Satış") },
        { QStringLiteral("credits"), QStringLiteral("Veresiye") },
        { QStringLiteral("payments"), QStringLiteral("Ödeme") },
    };
    return labels.value(table, table);
}

namespace {

// Text that does not parse, or whose top level is an array, gives an empty object, so callers need
// only handle missing keys.
QJsonObject objectOf(const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject();
}

/// The local version a conflict keeps ("row" of its local data).
QJsonObject localRowOf(const QString &localData)
{
    return objectOf(localData).value(QLatin1String("row")).toObject();
}

// The text serves both for display and for comparison in conflictChangesText. Null and a missing
// value become "-", while an empty text stays empty and so counts as different from null.
QString valueText(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("-");
    if (v.isBool())
        return v.toBool() ? translate(QStringLiteral("Evet")) : translate(QStringLiteral("Hayır"));
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

QString columnLabel(const QString &column)
{
    static const QHash<QString, QString> labels {
        { QStringLiteral("name"), QStringLiteral("Ad") },
        { QStringLiteral("phone"), QStringLiteral("Telefon") },
        { QStringLiteral("email"), QStringLiteral("E-posta") },
        { QStringLiteral("address"), QStringLiteral("Adres") },
        { QStringLiteral("notes"), QStringLiteral("Not") },
        { QStringLiteral("description"), QStringLiteral("Açıklama") },
        { QStringLiteral("status"), QStringLiteral("Durum") },
        { QStringLiteral("due_date"), QStringLiteral("Vade") },
        { QStringLiteral("amount"), QStringLiteral("Tutar") },
        { QStringLiteral("total_amount"), QStringLiteral("Toplam") },
        { QStringLiteral("sale_price"), QStringLiteral("Satış fiyatı") },
        { QStringLiteral("company_name"), QStringLiteral("Firma") },
        { QStringLiteral("tax_number"), QStringLiteral("Vergi no") },
    };
    const auto it = labels.constFind(column);
    // A column without a label appears under its stored name, untranslated.
    return it == labels.constEnd() ? column : translate(*it);
}

/// Columns that are bookkeeping or derived, never a person's edit.
bool isShownColumn(const QString &column)
{
    // Columns are shown unless listed here, so a new bookkeeping column must be added or its
    // differences will appear on the cards.
    static const QStringList hidden { QStringLiteral("id"), QStringLiteral("user_id"),
        QStringLiteral("business_id"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
        QStringLiteral("server_updated_at"), QStringLiteral("base_updated_at"),
        QStringLiteral("base_version"), QStringLiteral("device_id"), QStringLiteral("deleted_at"),
        QStringLiteral("balance"), QStringLiteral("last_synced_at"), QStringLiteral("needs_sync"),
        QStringLiteral("stock_quantity") };
    return !hidden.contains(column);
}

} // namespace

QString conflictRecordName(const QString &localData, const QString &serverData)
{
    static const char *keys[]
        = { "name", "title", "sale_number", "order_number", "receipt_number", "description" };
    // The server row is tried with all the keys before the local one: a server row with a blank
    // name but the description "Koli" gives "Koli", even if the local row has a name. Numbers are
    // passed over, since only non-blank text counts.
    for (const QJsonObject &row : { objectOf(serverData), localRowOf(localData) }) {
        for (const char *key : keys) {
            const QJsonValue v = row.value(QLatin1String(key));
            if (v.isString() && !v.toString().trimmed().isEmpty())
                return v.toString();
        }
    }
    return {};
}

QString conflictChangesText(const QString &localData, const QString &serverData)
{
    const QJsonObject local = localRowOf(localData);
    const QJsonObject server = objectOf(serverData);
    // The columns this computer changed, when the conflict names them: the others' values are
    // the other computer's edits, which stay.
    QStringList named;
    // Without a "columns" array the list stays empty, which switches the filter below off and
    // compares all shown columns.
    for (const QJsonValue &column : objectOf(localData).value(QLatin1String("columns")).toArray())
        named << column.toString();
    QStringList lines;
    // QJsonObject keeps its keys sorted, so the lines follow the column names: amount comes before
    // due_date. A conflict without a local row skips the loop and gives an empty text.
    for (auto it = local.begin(); it != local.end(); ++it) {
        // A column the server row lacks is skipped, but one it holds as null is compared and shown
        // as "-".
        if (!isShownColumn(it.key()) || !server.contains(it.key()))
            continue;
        if (!named.isEmpty() && !named.contains(it.key()))
            continue;
        const QJsonValue theirs = server.value(it.key());
        // Comparing the shown texts avoids lines whose two sides look alike. A local amount of 150
        // against 120.5 gives "Tutar: «150» → «120.5»".
        if (valueText(it.value()) == valueText(theirs))
            continue;
        lines << translate(QStringLiteral("{0}: «{1}» → «{2}»"),
            { columnLabel(it.key()), valueText(it.value()), valueText(theirs) });
    }
    return lines.join(QLatin1Char('\n'));
}

QString serverVersionDateText(const QString &serverData, const QLocale &locale)
{
    const QJsonDocument doc = QJsonDocument::fromJson(serverData.toUtf8());
    const QJsonValue stamp
        = doc.isObject() ? doc.object().value(QLatin1String("updated_at")) : QJsonValue();
    // readServerTime would take an integer as milliseconds since the epoch; here only text is
    // accepted as a stamp.
    if (!stamp.isString())
        return QStringLiteral("-");
    const std::optional<QDateTime> time = readServerTime(stamp);
    if (!time || !time->isValid())
        return QStringLiteral("-");
    // On a computer at UTC+3, "2025-01-31T09:15:02Z" is shown as "31.01.2025 12:15".
    return locale.toString(time->toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm"));
}

// The date locale is chosen once, at construction: Turkish for "tr", US English for any other
// language.
SyncConflictListModel::SyncConflictListModel(QObject *parent)
    : RowListModel(parent)
    , m_locale(TranslationService::instance().currentLanguage() == QLatin1String("tr")
              ? QLocale(QStringLiteral("tr_TR"))
              : QLocale(QStringLiteral("en_US")))
{ }

QVariant SyncConflictListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const db::SyncConflictRecord &c = row(index.row());
    switch (role) {
    case IdRole:
        return c.id;
    case TitleRole:
        // Any parent table other than products is worded as a customer, here and in the two roles
        // below that depend on the parent.
        if (isDeletedParentConflict(c.localData))
            return deletedParentOf(c.localData).table == QLatin1String("products")
                ? translate(QStringLiteral("Silinmiş ürüne yazılan kayıt"))
                : translate(QStringLiteral("Silinmiş müşteriye yazılan kayıt"));
        // The record's kind in the shown language too ("Customer updated", not "Müşteri …").
        return translate(QStringLiteral("{0} güncellendi"),
            { translate(conflictTableLabel(c.conflictTableName)) });
    case ServerDateRole:
        return translate(QStringLiteral("Sunucu sürümü tarihi: {0}"),
            { serverVersionDateText(c.serverData, m_locale) });
    case RecordRole: {
        // The name kept with the deleted parent's data wins; the two rows are searched only when
        // it is empty, and the record's id is the last resort.
        const QString recorded = deletedParentOf(c.localData).recordName;
        const QString name
            = recorded.isEmpty() ? conflictRecordName(c.localData, c.serverData) : recorded;
        return name.isEmpty() ? translate(QStringLiteral("Kayıt No: {0}"), { c.recordId }) : name;
    }
    case ChangesRole:
        // Such a conflict explains what happened and what to choose instead of listing column
        // differences.
        if (isDeletedParentConflict(c.localData)) {
            const DeletedParent parent = deletedParentOf(c.localData);
            return parent.table == QLatin1String("products")
                ? translate(QStringLiteral("«{0}» başka bir cihazda silinmişti; bu kayıt onun "
                                           "için yazıldı. Ürünü geri getirin ya da kaydı iptal "
                                           "edin."),
                    { parent.name })
                : translate(QStringLiteral("«{0}» başka bir cihazda silinmişti; bu kayıt onun "
                                           "için yazıldı. Müşteriyi geri getirin ya da kaydı "
                                           "iptal edin."),
                    { parent.name });
        }
        return conflictChangesText(c.localData, c.serverData);
    case DeletedParentRole:
        return isDeletedParentConflict(c.localData);
    case BringBackLabelRole:
        if (!isDeletedParentConflict(c.localData))
            return QString();
        return deletedParentOf(c.localData).table == QLatin1String("products")
            ? translate(QStringLiteral("Ürünü geri getir"))
            : translate(QStringLiteral("Müşteriyi geri getir"));
    default:
        return {};
    }
}

QHash<int, QByteArray> SyncConflictListModel::roleNames() const
{
    // QML delegates bind to these names, so renaming one means changing the delegates with it.
    return { { IdRole, "conflictId" }, { TitleRole, "title" }, { ServerDateRole, "serverDate" },
        { RecordRole, "recordText" }, { ChangesRole, "changesText" },
        { DeletedParentRole, "asksDeletedParent" }, { BringBackLabelRole, "bringBackLabel" } };
}

void SyncConflictListModel::removeId(const QString &id)
{
    QVector<db::SyncConflictRecord> kept;
    for (const db::SyncConflictRecord &c : rows()) {
        if (c.id != id)
            kept << c;
    }
    // An id that matches no row leaves the model untouched, without a needless setRows.
    if (kept.size() != rows().size())
        setRows(std::move(kept));
}

} // namespace kp::sync
