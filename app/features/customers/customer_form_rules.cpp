/*
 * Checks and words what the customer form tells its user. The functions keep no state of the form:
 * each takes the typed value and answers a message, where an empty string means the value passes.
 * The name check builds on the required-field check and on the length limit read from the table's
 * own column rules.
 */
#include "features/customers/customer_form_rules.h"

#include "backend_client/backend_client.h"
#include "core/translation_service.h"
#include "database/rows/customer.h"

namespace kp {

QString requiredFieldMessage(const QString &value, const QString &label)
{
    if (!value.trimmed().isEmpty())
        return {};
    return translate(QStringLiteral("{0} zorunludur"), { label });
}

int customerNameMaxLength()
{
    // Looked up once, on the first call; the column rules stay the single source of the limit.
    static const int max = db::Customer::table().column("name")->rules.maxLength;
    return max;
}

QString customerNameError(const QString &name)
{
    const QString label = translate(QStringLiteral("Müşteri adı"));
    if (QString required = requiredFieldMessage(name, label); !required.isEmpty())
        return required;
    // Measures the trimmed name, so outer spaces don't use up the limit. A blank name has already
    // returned above with its own message.
    if (name.trimmed().size() > customerNameMaxLength())
        return translate(QStringLiteral("{0} en fazla {1} karakter olabilir"),
            { label, customerNameMaxLength() });
    return {};
}

bool guestCapReached(int guestCustomers)
{
    // The cap leads to opening an account, which needs a backend: an installation without one
    // is a shop that keeps its ledger on this computer, and must not be stopped at ten.
    return BackendClient::instance().isConfigured() && guestCustomers >= kGuestCustomerCap;
}

QString sameNameMessage(const QString &name, int matches)
{
    // Only a count of exactly 1 takes the wording without a number; 3 matches put the 3 into the
    // second text.
    if (matches == 1)
        return translate(QStringLiteral("\"{0}\" adında kayıtlı bir müşteri zaten var. Yeni bir "
                                        "müşteri olarak eklemek istiyor musunuz?"),
            { name });
    return translate(QStringLiteral("\"{0}\" adında {1} müşteri zaten kayıtlı. Yeni bir müşteri "
                                    "olarak eklemek istiyor musunuz?"),
        { name, matches });
}

QString customerNameHint(const QString &customerType)
{
    return customerType == QLatin1String("corporate")
        ? translate(QStringLiteral("Şirket veya yetkili adı"))
        : translate(QStringLiteral("Ad Soyad"));
}

// Lets a blank field be told apart from a filled one, so the caller can leave it absent rather
// than store an empty string.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

} // namespace kp
