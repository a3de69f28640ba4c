#pragma once

// The open sync conflicts the conflicts screen lists, one card each: the title names the kind
// of record that was replaced, then the date of the server's version, the record's name and
// what the server's version replaced.

#include "database/rows/sync_conflict_record.h"
#include "ui/row_list_model.h"

#include <QLocale>
#include <QtQml/qqmlregistration.h>

namespace kp::sync {

/// The label of a synced table in a conflict's title ("Müşteri"); the table name as stored for
/// a table without one. Labels are shown as they are, not translated.
QString conflictTableLabel(const QString &table);

/// The name a person knows the record by, from the stored server row (else the local one):
/// its name, title, sale or order number or description; empty when it has none.
QString conflictRecordName(const QString &localData, const QString &serverData);

/// What the server's version replaced: one "Label: «local» → «server»" line per column whose
/// value differs (bookkeeping columns and derived ones left out); empty when the conflict does
/// not hold the local version.
QString conflictChangesText(const QString &localData, const QString &serverData);

/// The "updated_at" of a conflict's stored server row in local time as "dd.MM.yyyy HH:mm";
/// "-" when the data is not a JSON object or has no readable time there.
QString serverVersionDateText(const QString &serverData, const QLocale &locale);

// moc is shown the QObject base the template adds nothing to (see ui/row_list_model.h).
#ifdef Q_MOC_RUN
class SyncConflictListModel : public kp::CountedListModel
#else
class SyncConflictListModel : public RowListModel<db::SyncConflictRecord>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by SyncConflictsController")

public:
    enum Role {
        IdRole = Qt::UserRole, ///< the conflict's id
        TitleRole, ///< "{0} güncellendi" with the table's label
        ServerDateRole, ///< "Sunucu sürümü tarihi: {0}"
        RecordRole, ///< the record's name ("Kaya Bakkal"); "Kayıt No: {0}" when it has none
        ChangesRole, ///< what was replaced: "Ad: «mine» → «theirs»" per changed column, or ""
        /// true for a record written for a customer or product deleted elsewhere: the card
        /// offers the bring-back (BringBackLabelRole) and "Kaydı iptal et" and nothing else (it
        /// stays until chosen)
        DeletedParentRole,
        /// "Müşteriyi geri getir" or "Ürünü geri getir" for such a record; "" for any other
        BringBackLabelRole,
    };
    Q_ENUM(Role)

    explicit SyncConflictListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Drops every row with this id.
    void removeId(const QString &id);

private:
    QLocale m_locale;
};

} // namespace kp::sync
