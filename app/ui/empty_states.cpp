/*
 * Chooses the texts for lists with nothing to show and for errors, then hands them to QML as maps.
 * Plain functions make the choice from a query, a message or a flag and return a struct; the QML
 * object's methods only call them and convert the result, so C++ callers can use the same choices
 * without a map.
 */
#include "ui/empty_states.h"

#include "core/translation_service.h"

namespace kp {

QVariantMap EmptyStateTexts::toMap() const
{
    // QML looks these names up at run time, so renaming one here breaks its readers without a
    // compile error.
    return { { QStringLiteral("icon"), icon }, { QStringLiteral("title"), title },
        { QStringLiteral("message"), message }, { QStringLiteral("actionLabel"), actionLabel } };
}

EmptyStateTexts noSearchResultsState(const QString &query)
{
    // The query is filled in here, so this message leaves as finished text while the title stays a
    // key. An empty query gets the general sentence instead of a pair of empty quotes.
    return { QStringLiteral("⌕"), QStringLiteral("Sonuç bulunamadı"),
        query.isEmpty() ? QStringLiteral("Arama kriterlerinize uygun sonuç yok")
                        : translate(QStringLiteral("\"{0}\" için sonuç bulunamadı"), { query }),
        QString() };
}

EmptyStateTexts errorState(const QString &message)
{
    return { QStringLiteral("⚠"), QStringLiteral("Bir hata oluştu"),
        message.isEmpty() ? QStringLiteral("Lütfen tekrar deneyin") : message,
        QStringLiteral("Tekrar Dene") };
}

EmptyStateTexts noCustomersState(bool canPickContacts)
{
    // The same flag picks the message and the button label, so the text offers the contacts only
    // when the button is there.
    return { QStringLiteral("☺"), QStringLiteral("Henüz müşteri yok"),
        canPickContacts
            ? QStringLiteral("Rehberinizden seçerek hızlıca ekleyin ya da sağ alttaki + "
                             "ile tek tek girin.")
            : QStringLiteral("Eklemek için sağ alttaki + butonuna dokunun"),
        canPickContacts ? QStringLiteral("Rehberden Seç") : QString() };
}

EmptyStateTexts noProductsState(bool canScan)
{
    return { QStringLiteral("▦"), QStringLiteral("Henüz ürün yok"),
        canScan ? QStringLiteral("Barkodu okutun, ürün adı kendiliğinden gelsin. 17.000'den "
                                 "fazla market ürünü hazır.")
                : QStringLiteral("Ürünler eklendiğinde burada görünür"),
        canScan ? QStringLiteral("Barkod Okut") : QString() };
}

QVariantMap EmptyStates::noSearchResults(const QString &query) const
{
    return noSearchResultsState(query).toMap();
}

QVariantMap EmptyStates::error(const QString &message) const
{
    return errorState(message).toMap();
}

QVariantMap EmptyStates::noCustomers(bool canPickContacts) const
{
    return noCustomersState(canPickContacts).toMap();
}

QVariantMap EmptyStates::noProducts(bool canScan) const
{
    return noProductsState(canScan).toMap();
}

} // namespace kp
