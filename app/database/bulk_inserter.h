#pragma once

// Many rows into one table through one prepared statement, inside the transaction the caller
// holds. The path for every write of many rows: the merge of downloaded pages, an import, a
// migration's copy, a test or benchmark ledger.
//
//   inTransaction(c, [&] {
//       BulkInserter sales(c, Sale::table(), { "id", "user_id", "business_id", ... });
//       for (const auto &s : page)
//           sales.row(s.id, s.userId, s.businessId, ...);
//   });
//
// Values are bound with "?" in the column order given; table and column names come from the
// catalogue. A failing row throws DbError (the caller's transaction then rolls back).

#include "database/sqlite_connection.h"
#include "database/table_info.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <type_traits>

namespace kp::db {

class BulkInserter
{
public:
    enum class OnConflict {
        /// A row whose key exists already fails (the default).
        Fail,
        /// A row whose key exists already is skipped.
        Ignore,
        /// A row whose key exists already replaces the stored row (refused on customers, credits
        /// and sales, whose triggers would miss the replaced row).
        Replace
    };

    /// Throws std::invalid_argument for a column the table does not have and std::logic_error
    /// outside a transaction (each row would then commit on its own, and a failure would leave
    /// half the rows written).
    BulkInserter(SqliteConnection &c, const TableInfo &table, const QStringList &columns,
        OnConflict onConflict = OnConflict::Fail);

    /// "INSERT [OR IGNORE|OR REPLACE] INTO "table" ("a", "b") VALUES (?, ?)".
    static QString insertSql(
        const QString &table, const QStringList &columns, OnConflict onConflict);

    /// Writes one row: one value per column, in the inserter's column order, bound as
    /// Statement::bind binds a QVariant.
    void insert(const QVariantList &values);

    /// Writes one row from typed values (no QVariant): integers and bool as INTEGER, floating
    /// point as REAL, QString as text, QByteArrayView as UTF-8 text, std::nullopt and nullptr
    /// as NULL, a std::optional as its value or NULL, a QVariant as insert() binds it.
    template <typename... Ts> void row(const Ts &...values)
    {
        checkWidth(int(sizeof...(Ts)));
        int index = 0;
        (bindOne(++index, values), ...);
        finishRow();
    }

    /// Rows written so far (a row skipped by OnConflict::Ignore counts as not written).
    qint64 rowsWritten() const { return m_written; }
    int columnCount() const { return m_columns; }

private:
    void checkWidth(int given) const;
    void finishRow();

    void bindOne(int index, std::nullptr_t) { m_st.bindNull(index); }
    void bindOne(int index, std::nullopt_t) { m_st.bindNull(index); }
    void bindOne(int index, const QString &v) { m_st.bindText(index, v); }
    void bindOne(int index, QByteArrayView utf8) { m_st.bindUtf8(index, utf8); }
    void bindOne(int index, const char *utf8) { m_st.bindUtf8(index, QByteArrayView(utf8)); }
    void bindOne(int index, const QVariant &v) { m_st.bind(index, v); }
    template <typename T>
    requires std::is_arithmetic_v<T>
    void bindOne(int index, T v)
    {
        if constexpr (std::is_floating_point_v<T>)
            m_st.bindDouble(index, double(v));
        else
            m_st.bindInt64(index, qint64(v));
    }
    template <typename T> void bindOne(int index, const std::optional<T> &v)
    {
        if (v)
            bindOne(index, *v);
        else
            m_st.bindNull(index);
    }

    SqliteConnection &m_c;
    Statement m_st;
    int m_columns;
    qint64 m_written = 0;
};

} // namespace kp::db
