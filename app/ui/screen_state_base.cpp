/*
 * Gives a screen's state holder its session, its prompts and a reload when watched tables change.
 * setSession() and reloadOnTableChanges() may be called in either order: both store their part and
 * call watchTables(), which starts a watcher only when a session and a reload callback are both
 * there.
 */
#include "ui/screen_state_base.h"

#include "core/language_change.h"
#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "ui/snack_bars.h"

namespace kp {

ScreenStateBase::ScreenStateBase(QObject *parent)
    : QObject(parent)
    , m_prompts(new ScreenPrompts(this))
{
    setSession(&LedgerScreenSession::instance());
    // Screen texts come from getters that translate, and from list models among the children.
    followLanguage(this);
}

ScreenStateBase::~ScreenStateBase()
{
    // The token must expire before cancel(), which resumes a waiting coroutine right here; the
    // coroutine then finds the token expired and can stop before touching the holder.
    m_lifetime.end();
    m_watcher.reset();
    m_prompts->cancel();
}

void ScreenStateBase::setSession(LedgerScreenSession *session)
{
    // Drops the old session's connections, so that its signals no longer reach sessionChanged.
    for (const QMetaObject::Connection &connection : std::as_const(m_sessionConnections))
        disconnect(connection);
    m_sessionConnections.clear();
    m_session = session;
    for (const auto changed : LedgerScreenSession::inputSignals())
        m_sessionConnections << connect(session, changed, this, &ScreenStateBase::sessionChanged);
    watchTables();
    emit sessionChanged();
}

QString ScreenStateBase::currencySuffixText() const
{
    return currencySuffix(currency());
}

QString ScreenStateBase::money(double amount) const
{
    return formatMoney(amount, currency());
}

void ScreenStateBase::reloadOnTableChanges(QStringList tables, std::function<void()> reload)
{
    m_watched = std::move(tables);
    m_reload = std::move(reload);
    watchTables();
}

void ScreenStateBase::watchTables()
{
    // Goes before the early return, so a watcher on the previous session or tables never stays
    // behind.
    m_watcher.reset();
    if (!m_reload || !m_session)
        return;
    m_watcher = std::make_unique<db::TableWatcher>(m_session->clock());
    // The watcher is owned here and cancels its timer when it goes, so the callback never
    // outlives this holder.
    m_watcher->watch(
        m_session, [this] { m_reload(); }, m_watched);
}

void ScreenStateBase::showError(const QString &text) const
{
    showErrorSnackBar(text);
}

void ScreenStateBase::showSuccess(const QString &text) const
{
    showSuccessSnackBar(text);
}

} // namespace kp
