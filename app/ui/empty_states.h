#pragma once

// The texts of the empty and error states that several screens share. Keys are Turkish and
// are translated by the view when drawn, except where a caller's text is filled in.

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// What an empty state shows: an icon glyph, a title and a message (keys), and an action
/// label (key) or empty for no button.
struct EmptyStateTexts
{
    QString icon;
    QString title;
    QString message;
    QString actionLabel;

    QVariantMap toMap() const;
};

/// "Sonuç bulunamadı"; with a query the translation of "\"{0}\" için sonuç bulunamadı".
EmptyStateTexts noSearchResultsState(const QString &query = {});
/// "Bir hata oluştu", the message or "Lütfen tekrar deneyin", action "Tekrar Dene".
EmptyStateTexts errorState(const QString &message = {});
/// "Henüz müşteri yok"; "Rehberden Seç" only when contacts can be picked.
EmptyStateTexts noCustomersState(bool canPickContacts);
/// "Henüz ürün yok"; "Barkod Okut" only when scanning is offered.
EmptyStateTexts noProductsState(bool canScan);

/// QML face: EmptyStates.noSearchResults(query) and so on, each a map for EmptyStateView.
class EmptyStates : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QVariantMap noSearchResults(const QString &query = {}) const;
    Q_INVOKABLE QVariantMap error(const QString &message = {}) const;
    Q_INVOKABLE QVariantMap noCustomers(bool canPickContacts) const;
    Q_INVOKABLE QVariantMap noProducts(bool canScan) const;
};

} // namespace kp
