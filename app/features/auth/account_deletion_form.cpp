/*
 * Holds what the user picks and types in the dialog and turns it into one call of
 * AuthController::deleteAccount. The setters normalise their input first and signal only when the
 * stored value really changes. submit() starts the coroutine, which raises the busy flag, waits
 * for the controller and reports the outcome through either deleted() or failed().
 */
#include "features/auth/account_deletion_form.h"

#include "core/background_task.h"
#include "core/language_change.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/auth/account_deletion.h"
#include "features/auth/auth_controller.h"

#include <QPointer>

namespace kp {

AccountDeletionForm::AccountDeletionForm(QObject *parent)
    : QObject(parent)
    , m_controller(
          []() -> AuthController & { return StateHolders::instance().get<AuthController>(); })
{
    followLanguage(this);
}

void AccountDeletionForm::setController(std::function<AuthController &()> controller)
{
    m_controller = std::move(controller);
}

QStringList AccountDeletionForm::reasonLabels() const
{
    QStringList labels;
    for (const DeletionReason &reason : AccountDeletion::deletionReasons())
        labels << translate(reason.label);
    return labels;
}

void AccountDeletionForm::selectReason(int index)
{
    const int count = int(AccountDeletion::deletionReasons().size());
    // Anything outside the list means no choice: with seven reasons, 6 selects the last one, while
    // 7 and -5 both become -1.
    const int next = index >= 0 && index < count ? index : -1;
    if (next == m_selected)
        return;
    m_selected = next;
    emit selectionChanged();
}

void AccountDeletionForm::setDescription(const QString &text)
{
    // Cuts by UTF-16 units, so a character outside the basic plane counts as two.
    const QString limited = text.left(descriptionLimit());
    if (limited == m_description)
        return;
    m_description = limited;
    emit descriptionChanged();
}

int AccountDeletionForm::descriptionLimit() const
{
    return AccountDeletion::descriptionLimit;
}

std::optional<QString> AccountDeletionForm::reasonCode() const
{
    if (m_selected < 0)
        return std::nullopt;
    return AccountDeletion::deletionReasons().at(m_selected).code;
}

std::optional<QString> AccountDeletionForm::trimmedDescription() const
{
    // Text typed earlier stays in the form when the reason is deselected, but it is not handed on.
    const QString trimmed = m_description.trimmed();
    if (m_selected < 0 || trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

void AccountDeletionForm::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void AccountDeletionForm::submit()
{
    if (m_busy)
        return;
    // The coroutine runs at once up to its first wait, so the busy flag is already up when this
    // returns and a second click is refused.
    startInBackground(deleteAccount(), QStringLiteral("❌ Hesap silme hatası: "));
}

QCoro::Task<void> AccountDeletionForm::deleteAccount()
{
    QPointer<AccountDeletionForm> self(this);
    setBusy(true);
    AuthController &auth = m_controller();
    QCoro::Task<bool> deleting = auth.deleteAccount(trimmedDescription(), reasonCode());
    const bool deleted = co_await deleting;
    if (!self)
        co_return;
    setBusy(false);
    if (deleted) {
        // The local variable hides the signal of the same name, hence the explicit this.
        emit this->deleted();
        co_return;
    }
    // Copied before dismissError, which empties the controller's message and takes it out of the
    // error state.
    const QString message = auth.errorMessage();
    auth.dismissError();
    emit failed(message);
}

} // namespace kp
