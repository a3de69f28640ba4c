#pragma once

// The invitation card on the customer list that offers the contact import: shown where an
// address book can be read and until the user closes it for good ("rehber_tanitim_kapatildi").
// The desktop has no address book, so there it never shows.
//
//   ImportContactCardState { id: card }
//   Item { visible: card.shown; AppButton { text: qsTr("Kapat"); onClicked: card.close() } }

#include "features/customers/import_contact_source.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kp {

class ImportContactCardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The card shows.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    /// An address book can be read here (never on the desktop): the list offers its action.
    Q_PROPERTY(bool available READ available CONSTANT)
    /// The business works in wholesale mode: the card speaks of dealers.
    Q_PROPERTY(bool wholesale READ wholesale WRITE setWholesale NOTIFY wholesaleChanged)
    /// "Bayilerinizi rehberden ekleyin" or "Müşterilerinizi rehberden ekleyin".
    Q_PROPERTY(QString title READ title NOTIFY wholesaleChanged)

public:
    /// The stored flag of a card closed for good.
    static inline const QString closedKey = QStringLiteral("rehber_tanitim_kapatildi");

    explicit ImportContactCardState(QObject *parent = nullptr);
    /// With a given address book (tests).
    ImportContactCardState(std::shared_ptr<ImportContactSource> source, QObject *parent = nullptr);

    bool shown() const { return m_shown; }
    bool available() const { return m_available; }
    bool wholesale() const { return m_wholesale; }
    void setWholesale(bool wholesale);
    QString title() const;

    /// Hides the card at once and remembers it; a failure to store is ignored (the card then
    /// shows again next time).
    Q_INVOKABLE void close();

Q_SIGNALS:
    void shownChanged();
    void wholesaleChanged();

private:
    bool m_available = false;
    bool m_shown = false;
    bool m_wholesale = false;
};

} // namespace kp
