#include "sync/sync_conflict_list_model.h"

#include "core/translation_service.h"
#include "sync/server_row_format.h"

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

QString serverVersionDateText(const QString &serverData, const QLocale &locale)
{
    const QJsonDocument doc = QJsonDocument::fromJson(serverData.toUtf8());
    const QJsonValue stamp
        = doc.isObject() ? doc.object().value(QLatin1String("updated_at")) : QJsonValue();
    if (!stamp.isString())
        return QStringLiteral("-");
    const std::optional<QDateTime> time = readServerTime(stamp);
    if (!time || !time->isValid())
        return QStringLiteral("-");
    return locale.toString(time->toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm"));
}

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
        return translate(
            QStringLiteral("{0} güncellendi"), { conflictTableLabel(c.conflictTableName) });
    case ServerDateRole:
        return translate(QStringLiteral("Sunucu sürümü tarihi: {0}"),
            { serverVersionDateText(c.serverData, m_locale) });
    case RecordRole:
        return translate(QStringLiteral("Kayıt No: {0}"), { c.recordId });
    default:
        return {};
    }
}

QHash<int, QByteArray> SyncConflictListModel::roleNames() const
{
    return { { IdRole, "conflictId" }, { TitleRole, "title" }, { ServerDateRole, "serverDate" },
        { RecordRole, "recordText" } };
}

void SyncConflictListModel::removeId(const QString &id)
{
    QVector<db::SyncConflictRecord> kept;
    for (const db::SyncConflictRecord &c : rows()) {
        if (c.id != id)
            kept << c;
    }
    if (kept.size() != rows().size())
        setRows(std::move(kept));
}

} // namespace kp::sync
