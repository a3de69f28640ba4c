/*
 * Turns a db::Customer row into the QVariantMap the views read, adding two derived entries, the
 * badge letters and the balance sign, to the stored fields. The keys are spelled out in both
 * customerMapKeys and customerToMap, so a field added to one has to be added to the other.
 */
#include "features/customers/customer_maps.h"

#include "core/money.h"
#include "core/text_helpers.h"

namespace kp {

QStringList customerMapKeys()
{
    return { QStringLiteral("id"), QStringLiteral("businessId"), QStringLiteral("name"),
        QStringLiteral("phone"), QStringLiteral("balance"), QStringLiteral("customerType"),
        QStringLiteral("isFavorite"), QStringLiteral("createdAt"), QStringLiteral("updatedAt"),
        QStringLiteral("initials"), QStringLiteral("balanceSign") };
}

QVariantMap customerToMap(const db::Customer &c)
{
    return { { QStringLiteral("id"), c.id }, { QStringLiteral("businessId"), c.businessId },
        { QStringLiteral("name"), c.name },
        { QStringLiteral("phone"), c.phone.value_or(QString()) },
        { QStringLiteral("balance"), c.balance },
        { QStringLiteral("customerType"), c.customerType },
        { QStringLiteral("isFavorite"), c.isFavorite },
        { QStringLiteral("createdAt"), c.createdAt }, { QStringLiteral("updatedAt"), c.updatedAt },
        { QStringLiteral("initials"), customerInitials(c.name) },
        { QStringLiteral("balanceSign"), balanceSign(c.balance) } };
}

QString customerInitials(const QString &name)
{
    QString out;
    // The split keeps empty parts, and each uses up one of the two places: "Ali Veli" gives AV,
    // but with a double space between the names the second part is empty and only A is left.
    const QStringList parts = name.split(u' ');
    for (int i = 0; i < parts.size() && i < 2; ++i)
        if (!parts[i].isEmpty())
            out += initialOf(parts[i]);
    return out.isEmpty() ? QStringLiteral("?") : out;
}

} // namespace kp
