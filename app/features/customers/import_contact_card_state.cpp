/*
 * Decides whether the contact import card shows, from the address book's availability and a stored
 * closed flag, both read once at construction, and words its title by the wholesale mode.
 */
#include "features/customers/import_contact_card_state.h"

#include "core/language_change.h"
#include "core/preferences.h"
#include "core/translation_service.h"

namespace kp {

ImportContactCardState::ImportContactCardState(QObject *parent)
    : ImportContactCardState(ImportContactSource::instance(), parent)
{ }

// A null source counts as no address book. m_available must stay declared before m_shown, whose
// initial value reads it.
ImportContactCardState::ImportContactCardState(
    std::shared_ptr<ImportContactSource> source, QObject *parent)
    : QObject(parent)
    , m_available(source && source->available())
    , m_shown(m_available && !Preferences::instance().value(closedKey, false).toBool())
{
    followLanguage(this);
}

void ImportContactCardState::setWholesale(bool wholesale)
{
    if (wholesale == m_wholesale)
        return;
    m_wholesale = wholesale;
    emit wholesaleChanged();
}

QString ImportContactCardState::title() const
{
    return translate(QStringLiteral("{0} rehberden ekleyin"),
        { translate(
            m_wholesale ? QStringLiteral("Bayilerinizi") : QStringLiteral("Müşterilerinizi")) });
}

void ImportContactCardState::close()
{
    if (m_shown) {
        m_shown = false;
        emit shownChanged();
    }
    // Stored even when the card was already hidden, so that cards constructed later start hidden.
    Preferences::instance().setValue(closedKey, true);
}

} // namespace kp
