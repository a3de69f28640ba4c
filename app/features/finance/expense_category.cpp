/*
 * Holds the fixed table of expense categories and looks entries up in two ways: by enum member,
 * through its position, and by stored key, through a search. The table is built once, on first
 * use, and shared by both lookups, so references into it stay valid while the program runs.
 */
#include "features/finance/expense_category.h"

#include <algorithm>

namespace kp {

const QVector<ExpenseCategoryInfo> &expenseCategories()
{
    using G = GiderKategorisi;
    // The rows must stand in the order of the enum, because expenseCategoryInfo() uses the
    // member's number as the index: su is 2 and must be the third row. A member added to the enum
    // needs its row at the same position.
    static const QVector<ExpenseCategoryInfo> all {
        { G::kira, QStringLiteral("kira"), QStringLiteral("Kira"), QStringLiteral("⌂") },
        { G::elektrik, QStringLiteral("elektrik"), QStringLiteral("Elektrik"),
            QStringLiteral("ϟ") },
        { G::su, QStringLiteral("su"), QStringLiteral("Su"), QStringLiteral("≈") },
        { G::dogalgaz, QStringLiteral("dogalgaz"), QStringLiteral("Doğalgaz"),
            QStringLiteral("♨") },
        { G::iletisim, QStringLiteral("iletisim"), QStringLiteral("İnternet / Telefon"),
            QStringLiteral("☏") },
        { G::yakit, QStringLiteral("yakit"), QStringLiteral("Yakıt"), QStringLiteral("⚑") },
        { G::personel, QStringLiteral("personel"), QStringLiteral("Personel"),
            QStringLiteral("☺") },
        { G::vergi, QStringLiteral("vergi"), QStringLiteral("Vergi / Harç"), QStringLiteral("§") },
        { G::bakim, QStringLiteral("bakim"), QStringLiteral("Bakım / Onarım"),
            QStringLiteral("⚒") },
        { G::nakliye, QStringLiteral("nakliye"), QStringLiteral("Nakliye"), QStringLiteral("⇶") },
        { G::diger, QStringLiteral("diger"), QStringLiteral("Diğer"), QStringLiteral("•") },
    };
    return all;
}

const ExpenseCategoryInfo &expenseCategoryInfo(GiderKategorisi member)
{
    return expenseCategories().at(int(member));
}

GiderKategorisi parseExpenseCategory(const QString &key)
{
    const auto &all = expenseCategories();
    const auto found = std::find_if(
        all.cbegin(), all.cend(), [&](const ExpenseCategoryInfo &c) { return c.key == key; });
    return found == all.cend() ? GiderKategorisi::diger : found->member;
}

} // namespace kp
