#pragma once

// The ways of writing an entry a business is offered (NewEntryOptions), each with its action:
// the cards of the entry-method screen and the rows of quick entry's "Diğer yöntemler" sheet.
// Titles and subtitles are translated when read, so they follow a switch of language.

#include "features/ledger/new_entry_options.h"

#include <QAbstractListModel>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// One offered way and what opening it shows.
struct EntryMethodRow
{
    CreateEntryMethod method;
    NewEntryAction action;
};

class EntryMethodListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the screen that offers the ways")

public:
    enum Role {
        MethodRole = Qt::UserRole, ///< the answer a view gives: "manual", "voice", "ocr", …
        TitleRole, ///< "Yaz", "Sesli veresiye", … in the current language
        SubtitleRole, ///< one line on what the way does, in the current language
        IconTextRole, ///< the way's glyph
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QVector<EntryMethodRow> &rows() const { return m_rows; }
    /// The ways of `options`, each with its action for the customer (none when no customer is
    /// chosen); resets the view.
    void offer(const NewEntryOptions &options, const std::optional<QString> &customerId);
    /// The row that answers `method` ("manual", …), none for another answer.
    const EntryMethodRow *find(const QString &method) const;

private:
    QVector<EntryMethodRow> m_rows;
};

} // namespace kp
