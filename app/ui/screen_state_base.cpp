#include "ui/screen_state_base.h"

#include "features/ledger/money_input_rules.h"
#include "core/clock.h"
#include "core/number_format.h"
#include "ui/snack_bars.h"

namespace kp {

namespace {
constexpr qint64 kReloadDelayMs = 400;
}

ScreenStateBase::ScreenStateBase(QObject *parent)
    : QObject(parent), m_prompts(new ScreenPrompts(this))
{
    setSession(&LedgerScreenSession::instance());
}

ScreenStateBase::~ScreenStateBase()
{
    m_lifetime.end();
    if (m_reloadTimer && m_session)
        m_session->clock().cancel(*m_reloadTimer);
    m_prompts->cancel();
}

void ScreenStateBase::setSession(LedgerScreenSession *session)
{
    disconnect(m_sessionConnection);
    disconnect(m_tablesConnection);
    m_session = session;
    m_sessionConnection = connect(session, &LedgerScreenSession::changed, this,
                                  &ScreenStateBase::sessionChanged);
    m_tablesConnection = connect(session, &LedgerScreenSession::tablesChanged, this,
                                 &ScreenStateBase::onTablesChanged);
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
}

void ScreenStateBase::onTablesChanged(const QSet<QString> &tables)
{
    if (!m_reload)
        return;
    bool watched = false;
    for (const QString &t : m_watched)
        watched = watched || tables.contains(t);
    if (!watched)
        return;
    Clock &clock = m_session->clock();
    if (m_reloadTimer)
        clock.cancel(*m_reloadTimer);
    QPointer<ScreenStateBase> self(this);
    m_reloadTimer = clock.schedule(kReloadDelayMs, [self] {
        if (!self)
            return;
        self->m_reloadTimer.reset();
        self->m_reload();
    });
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
