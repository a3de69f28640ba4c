#pragma once

// Generators that turn one column list of the catalogue (schema_catalogue.h) into a row record
// and its partial-write record, so each column is named in exactly one place. A column list is
// an X-macro whose entries read
//
//   X(Req, Text, name, "name", lengthUpTo(200))
//     │    │     │     │       └ default, reference or length bound (column_def.h)
//     │    │     │     └ SQL column name
//     │    │     └ field name (camelCase): record member, JSON key, text-form label
//     │    └ field type: Text Int Real Bool Time, with N for nullable (TextN, TimeN, …)
//     └ Req when an insert must give it (not null, no default), else Opt; checked at compile time
//
// A record header then reads
//
//   struct Customer {
//       KP_ROW_RECORD(Customer, CustomersCompanion, KP_CUSTOMERS)
//       KP_ROW_COPY_WITH(Customer, CustomersCompanion)
//   };
//   struct CustomersCompanion {
//       KP_COMPANION(CustomersCompanion, Customer, KP_CUSTOMERS)
//       KP_COMPANION_INSERT(CustomersCompanion, KP_CUSTOMERS)
//   };
//
// and its source file holds the matching KP_DEFINE_… lines. Both kinds of record stay plain
// aggregates, so they are built with designated initializers in column order:
//   CustomersCompanion{.id = id, .name = name, .phone = std::nullopt}

#include "database/column_def.h"
#include "database/column_values.h"
#include "database/rows/ordered_json.h"
#include "database/rows/value.h"
#include "database/sqlite_connection.h"
#include "database/table_info.h"

#include <cstddef>

#define KP_IS_REQ_Req true
#define KP_IS_REQ_Opt false

#define KP_ROW_FIELD(req, T, name, sql, rules) ::kp::db::col::T name {};
#define KP_COMPANION_FIELD(req, T, name, sql, rules) ::kp::db::Value<::kp::db::col::T> name {};
#define KP_COLUMN_DEF(req, T, name, sql, rules)                                                    \
    ::kp::db::ColumnDef { #name, sql, ::kp::db::FieldTraits<::kp::db::col::T>::kind,               \
        ::kp::db::FieldTraits<::kp::db::col::T>::nullable, ::kp::db::rules },
#define KP_COLUMN_CHECK(req, T, name, sql, rules)                                                  \
    static_assert(                                                                                 \
        ::kp::db::columnIsConsistent<::kp::db::col::T>(KP_IS_REQ_##req, ::kp::db::rules),          \
        "catalogue: column " sql " has a wrong Req/Opt marker, default or bound");
#define KP_VISIT_COLUMN(req, T, name, sql, rules) f(columnDefs[i++], a.name);
#define KP_ZIP_COLUMN(req, T, name, sql, rules) f(columnDefs[i++], a.name, b.name);
#define KP_INSERT_PARAM(req, T, name, sql, rules) KP_INSERT_PARAM_##req(T, name)
#define KP_INSERT_PARAM_Req(T, name) ::kp::db::col::T name,
#define KP_INSERT_PARAM_Opt(T, name)
#define KP_INSERT_ASSIGN(req, T, name, sql, rules) KP_INSERT_ASSIGN_##req(name)
#define KP_INSERT_ASSIGN_Req(name) record.name = std::move(name);
#define KP_INSERT_ASSIGN_Opt(name)

/// The fields, column descriptors and shared members of a row record.
#define KP_ROW_RECORD(Self, CompanionT, TABLE)                                                     \
    TABLE##_COLUMNS(KP_ROW_FIELD)                                                                  \
                                                                                                   \
        using Companion                                                                            \
        = CompanionT;                                                                              \
    static constexpr bool isCompanion = false;                                                     \
    static constexpr const char *className = #Self;                                                \
    static constexpr const char *tableName = TABLE##_NAME;                                         \
    static constexpr ::kp::db::ColumnDef columnDefs[] = { TABLE##_COLUMNS(KP_COLUMN_DEF) };        \
    TABLE##_COLUMNS(KP_COLUMN_CHECK)                                                               \
                                                                                                   \
        /** The table's descriptor: name, columns, keys, indexes. */                               \
        static const ::kp::db::TableInfo &                                                         \
        table();                                                                                   \
    /** Reads a result row; columns under "prefix.name" when a prefix is given. Throws */          \
    /** RowReadError when a column that admits no null holds none. */                              \
    static Self fromRow(const ::kp::db::Row &row, const QString &prefix = {});                     \
    static Self map(const ::kp::db::Row &row, const QString &prefix = {})                          \
    {                                                                                              \
        return fromRow(row, prefix);                                                               \
    }                                                                                              \
    /** "Class(field: value, …)" in column order. */                                             \
    QString toString() const;                                                                      \
    /** One entry per field, keyed by the field name, in column order. */                          \
    ::kp::db::OrderedJsonObject toJson() const;                                                    \
    /** Every field equal, in column order. */                                                     \
    bool operator==(const Self &o) const;                                                          \
                                                                                                   \
    template <typename A, typename F> static void forEachColumn(A &a, F &&f)                       \
    {                                                                                              \
        std::size_t i = 0;                                                                         \
        TABLE##_COLUMNS(KP_VISIT_COLUMN)                                                           \
    }                                                                                              \
    template <typename A, typename B, typename F> static void zipColumns(A &a, B &b, F &&f)        \
    {                                                                                              \
        std::size_t i = 0;                                                                         \
        TABLE##_COLUMNS(KP_ZIP_COLUMN)                                                             \
    }

/// copyWith: the present plain values of the partial-write record replace the row's fields;
/// a nullable field present with std::nullopt is cleared.
#define KP_ROW_COPY_WITH(Self, CompanionT) Self copyWith(const CompanionT &changes) const;

/// toColumns of a row record: every column; nullable columns without a value are left out
/// when nullToAbsent is set and written as NULL when it is clear.
#define KP_ROW_TO_COLUMNS() ::kp::db::ColumnValues toColumns(bool nullToAbsent) const;

/// The fields and shared members of a partial-write record.
#define KP_COMPANION(Self, RowT, TABLE)                                                            \
    TABLE##_COLUMNS(KP_COMPANION_FIELD)::kp::db::Value<qint64> rowid {};                           \
                                                                                                   \
    using RowRecord = RowT;                                                                        \
    static constexpr bool isCompanion = true;                                                      \
    static constexpr const char *className = #Self;                                                \
    static constexpr const auto &columnDefs = RowT::columnDefs;                                    \
    static const ::kp::db::TableInfo &table()                                                      \
    {                                                                                              \
        return RowT::table();                                                                      \
    }                                                                                              \
    /** The present fields under their column names, in column order ("rowid" last). The */        \
    /** switch is accepted for symmetry with the row record and ignored. */                        \
    ::kp::db::ColumnValues toColumns(bool nullToAbsent = false) const;                             \
    /** "Class(field: Value(…), field: Value.absent(), …, rowid: Value.absent())". */          \
    QString toString() const;                                                                      \
    /** The same present fields with equal values. */                                              \
    bool operator==(const Self &o) const;                                                          \
                                                                                                   \
    template <typename A, typename F> static void forEachColumn(A &a, F &&f)                       \
    {                                                                                              \
        RowT::forEachColumn(a, f);                                                                 \
    }                                                                                              \
    template <typename A, typename B, typename F> static void zipColumns(A &a, B &b, F &&f)        \
    {                                                                                              \
        RowT::zipColumns(a, b, f);                                                                 \
    }

/// The insert constructor: the required fields as plain values (present), every other field
/// taken from `others`, absent unless set there. (Its default argument is given with the
/// definition, KP_DEFINE_COMPANION_INSERT, which follows the class in the header.)
#define KP_COMPANION_INSERT(Self, TABLE)                                                           \
    static Self insert(TABLE##_COLUMNS(KP_INSERT_PARAM) Self others);

/// qHash of a record, consistent with its equality.
#define KP_RECORD_HASH(Self) size_t qHash(const Self &record, size_t seed = 0);

// ---- definitions, for the record's source file ----

/// Text form, equality and hash: the same for row and partial-write records.
#define KP_DEFINE_RECORD_COMMON(Self)                                                              \
    QString Self::toString() const                                                                 \
    {                                                                                              \
        return ::kp::db::recordText(*this);                                                        \
    }                                                                                              \
    bool Self::operator==(const Self &o) const                                                     \
    {                                                                                              \
        return ::kp::db::recordsEqual(*this, o);                                                   \
    }                                                                                              \
    size_t qHash(const Self &record, size_t seed)                                                  \
    {                                                                                              \
        return ::kp::db::recordHash(record, seed);                                                 \
    }

#define KP_DEFINE_ROW_RECORD(Self, TABLE)                                                          \
    const ::kp::db::TableInfo &Self::table()                                                       \
    {                                                                                              \
        static const ::kp::db::TableInfo info(                                                     \
            TABLE##_NAME, columnDefs, TABLE##_UNIQUE, TABLE##_INDEXES);                            \
        return info;                                                                               \
    }                                                                                              \
    Self Self::fromRow(const ::kp::db::Row &row, const QString &prefix)                            \
    {                                                                                              \
        return ::kp::db::readRecord<Self>(row, prefix);                                            \
    }                                                                                              \
    ::kp::db::OrderedJsonObject Self::toJson() const                                               \
    {                                                                                              \
        return ::kp::db::recordJson(*this);                                                        \
    }                                                                                              \
    KP_DEFINE_RECORD_COMMON(Self)

#define KP_DEFINE_ROW_COPY_WITH(Self, CompanionT)                                                  \
    Self Self::copyWith(const CompanionT &changes) const                                           \
    {                                                                                              \
        return ::kp::db::copyWithChanges(*this, changes);                                          \
    }

#define KP_DEFINE_ROW_TO_COLUMNS(Self)                                                             \
    ::kp::db::ColumnValues Self::toColumns(bool nullToAbsent) const                                \
    {                                                                                              \
        return ::kp::db::rowColumns(*this, nullToAbsent);                                          \
    }

#define KP_DEFINE_COMPANION(Self)                                                                  \
    ::kp::db::ColumnValues Self::toColumns(bool) const                                             \
    {                                                                                              \
        return ::kp::db::companionColumns(*this);                                                  \
    }                                                                                              \
    KP_DEFINE_RECORD_COMMON(Self)

/// In the header, right after the partial-write record.
#define KP_DEFINE_COMPANION_INSERT(Self, TABLE)                                                    \
    inline Self Self::insert(TABLE##_COLUMNS(KP_INSERT_PARAM) Self record = {})                    \
    {                                                                                              \
        TABLE##_COLUMNS(KP_INSERT_ASSIGN) return record;                                           \
    }
