#include "features/customers/import_contact_card_state.h"

#include "core/preferences.h"

namespace kp {

ImportContactCardState::ImportContactCardState(QObject *parent)
    : ImportContactCardState(ImportContactSource::instance(), parent)
{ }

ImportContactCardState::ImportContactCardState(
    std::shared_ptr<ImportContactSource> source, QObject *parent)
    : QObject(parent)
    , m_shown(source && source->available()
          && !Preferences::instance().value(closedKey, false).toBool())
{ }

void ImportContactCardState::close()
{
    if (m_shown) {
        m_shown = false;
        emit shownChanged();
    }
    Preferences::instance().setValue(closedKey, true);
}

} // namespace kp
