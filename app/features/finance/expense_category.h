#pragma once

// The expense categories ("GiderKategorisi") in the order the expense form lists them. The
// stored key is what the `category` column of `expenses` holds; a key the app does not know
// (written by a newer version, or typed elsewhere) reads as `diger`, so no expense is ever
// hidden for its category.

#include <QString>
#include <QVector>

namespace kp {

enum class GiderKategorisi {
    kira,
    elektrik,
    su,
    dogalgaz,
    iletisim,
    yakit,
    personel,
    vergi,
    bakim,
    nakliye,
    diger
};

struct ExpenseCategoryInfo
{
    GiderKategorisi member;
    /// The text stored in `expenses.category`.
    QString key;
    /// The Turkish label key, shown through translate().
    QString label;
    /// The category's own symbol.
    QString icon;
};

/// The eleven categories in their order.
const QVector<ExpenseCategoryInfo> &expenseCategories();
const ExpenseCategoryInfo &expenseCategoryInfo(GiderKategorisi member);
/// The first category whose key equals the text exactly (case counts); `diger` otherwise.
GiderKategorisi parseExpenseCategory(const QString &key);

} // namespace kp
