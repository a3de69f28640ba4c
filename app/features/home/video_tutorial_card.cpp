/*
 * Drives a dashboard card that offers the guide video matching the kind of the current business.
 * The setters take what the screen binds, and each hands the earlier state to update(), which
 * signals the differences and requests a link when the visible card needs one. fetchLink() awaits
 * the link source and stores the answer only if its request is still the newest. Closing the card
 * sets a flag in the preferences, which the constructor reads back.
 */
#include "features/home/video_tutorial_card.h"

#include "core/language_change.h"

#include "backend_client/remote_settings.h"
#include "core/background_task.h"
#include "core/preferences.h"
#include "core/translation_service.h"
#include "features/business/business_mode.h"
#include "ui/video_links.h"

#include <QPointer>

namespace kp {

QString defaultTutorialVideoLink(bool wholesale)
{
    // No guide video is published under a fixed address yet: the built-in links search the
    // video service for the guide, so a tap always leads somewhere useful.
    return wholesale
        ? QStringLiteral(
            "https://www.youtube.com/results?search_query=Kalvoren+Plus+seyyar+rehberi")
        : QStringLiteral(
            "https://www.youtube.com/results?search_query=Kalvoren+Plus+perakende+rehberi");
}

QCoro::Task<QString> tutorialVideoLink(bool wholesale)
{
    QCoro::Task<std::optional<QString>> read
        = readRemoteAppSetting(wholesale ? QStringLiteral("video_rehber_seyyar")
                                         : QStringLiteral("video_rehber_perakende"));
    const std::optional<QString> value = co_await std::move(read);
    // Only an absent setting falls back to the built-in link; a value that came back is used as it
    // stands.
    co_return value.value_or(defaultTutorialVideoLink(wholesale));
}

TutorialVideoCardState::TutorialVideoCardState(QObject *parent)
    : TutorialVideoCardState(Preferences::instance(), &tutorialVideoLink, parent)
{
    followLanguage(this);
}

TutorialVideoCardState::TutorialVideoCardState(
    Preferences &prefs, LinkSource linkSource, QObject *parent)
    : QObject(parent)
    , m_prefs(&prefs)
    , m_linkSource(std::move(linkSource))
{
    // An unreadable flag hides the card rather than showing it again to someone who closed it.
    const QVariant stored = m_prefs->value(kDismissedKey, false);
    m_dismissed = !stored.canConvert<bool>() || stored.toBool();
}

void TutorialVideoCardState::setBusiness(const QVariantMap &business)
{
    if (m_business == business)
        return;
    // The earlier answers are taken before any member changes, because update() can find a
    // difference only by comparing with them.
    const bool wasShown = shown();
    const bool wasWholesale = wholesale();
    const bool hadBusiness = m_hasBusiness;
    const QString oldMode = m_businessMode;
    // Selection and mode change together, so that no link is asked for a state in between.
    m_business = business;
    m_hasBusiness = !business.value(QStringLiteral("id")).toString().isEmpty();
    m_businessMode = business.value(QStringLiteral("businessMode")).toString();
    // The signals start once all three members hold their new values, so a handler reading another
    // property does not see a half-changed business.
    emit businessChanged();
    if (m_hasBusiness != hadBusiness)
        emit hasBusinessChanged();
    if (m_businessMode != oldMode)
        emit businessModeChanged();
    update(wasShown, wasWholesale);
}

void TutorialVideoCardState::setHasBusiness(bool value)
{
    if (m_hasBusiness == value)
        return;
    const bool wasShown = shown();
    m_hasBusiness = value;
    emit hasBusinessChanged();
    // Having a business does not affect its kind, so the present kind is passed as the old one and
    // descriptionChanged stays silent.
    update(wasShown, wholesale());
}

void TutorialVideoCardState::setOwnerOrAdmin(bool value)
{
    if (m_ownerOrAdmin == value)
        return;
    const bool wasShown = shown();
    m_ownerOrAdmin = value;
    emit ownerOrAdminChanged();
    update(wasShown, wholesale());
}

void TutorialVideoCardState::setBusinessMode(const QString &mode)
{
    if (m_businessMode == mode)
        return;
    const bool wasShown = shown();
    const bool wasWholesale = wholesale();
    m_businessMode = mode;
    emit businessModeChanged();
    update(wasShown, wasWholesale);
}

bool TutorialVideoCardState::shown() const
{
    return !m_dismissed && m_hasBusiness && m_ownerOrAdmin;
}

bool TutorialVideoCardState::wholesale() const
{
    return parseBusinessMode(m_businessMode) == BusinessMode::wholesale;
}

QString TutorialVideoCardState::description() const
{
    return wholesale()
        ? translate(
            QStringLiteral("Seyyar rehberi: sipariş, rota, araç stoğu, tahsilat ve ekip yönetimi."))
        : translate(
            QStringLiteral("Perakende rehberi: veresiye, kasa, stok, raporlar ve ekip yönetimi."));
}

QUrl TutorialVideoCardState::thumbnailUrl() const
{
    return videoThumbnailUrl(youtubeVideoId(m_link));
}

void TutorialVideoCardState::update(bool wasShown, bool wasWholesale)
{
    if (shown() != wasShown)
        emit shownChanged();
    if (wholesale() != wasWholesale)
        emit descriptionChanged();
    // An empty m_requestedFor equals neither true nor false, so the first time the card shows it
    // always asks. For example, a retail card makes request 1; switching to wholesale makes
    // request 2, and the answer to request 1 is then ignored. Hiding the card and showing it again
    // for the same kind asks nothing new.
    if (!shown() || m_requestedFor == wholesale())
        return;
    // A new kind of business needs the other guide: the old link goes and a late answer for the
    // old kind is dropped.
    m_requestedFor = wholesale();
    const int request = ++m_request;
    if (!m_link.isEmpty()) {
        m_link.clear();
        emit linkChanged();
    }
    startInBackground(fetchLink(wholesale(), request), QStringLiteral("Rehber videosu linki: "));
}

QCoro::Task<void> TutorialVideoCardState::fetchLink(bool wholesale, int request)
{
    // The card can be destroyed while the link is awaited. The guarded pointer turns null in that
    // case, so members are reached only through it after the wait.
    QPointer<TutorialVideoCardState> self(this);
    QCoro::Task<QString> task = m_linkSource(wholesale);
    const QString link = co_await std::move(task);
    if (!self || self->m_request != request || link == self->m_link)
        co_return;
    self->m_link = link;
    emit self->linkChanged();
}

void TutorialVideoCardState::dismiss()
{
    // The signal goes out only if the card was visible, yet the flag is stored in either case, so
    // a card closed while hidden also stays closed.
    const bool wasShown = shown();
    m_dismissed = true;
    if (wasShown)
        emit shownChanged();
    m_prefs->setValue(kDismissedKey, true);
}

void TutorialVideoCardState::open()
{
    if (m_link.isEmpty())
        return;
    openVideoLink(this, m_link);
}

} // namespace kp
