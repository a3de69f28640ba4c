/*
 * Decides when a user is asked for a rating and remembers the decisions in the preferences.
 * maybeAskForRating() raises the app's own dialog through m_dialogVisible, and answerRating()
 * closes it and may open the store page. recordReviewTrigger() filters success moments and
 * requests the platform's sheet after a short delay. The two paths share the done flag, which
 * stops both, and kSonSorma, through which a requested sheet also holds back the dialog for a
 * week.
 */
#include "features/home/rating_prompt_service.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/preferences.h"

#include <QDateTime>
#include <QPointer>

#include <exception>

namespace kp {

namespace {

/// The desktop's stand-in for the review plug-in: there is no store to send anyone to.
class DesktopReviewLauncher : public ReviewLauncher
{
public:
    bool canRequestReview() override { return false; }
    void requestReview() override { }
    std::optional<QString> openStoreReviewPage() override { return std::nullopt; }
};

} // namespace

QString basariAniText(BasariAni trigger)
{
    switch (trigger) {
    case BasariAni::kayit:
        return QStringLiteral("BasariAni.kayit");
    case BasariAni::tahsilat:
        return QStringLiteral("BasariAni.tahsilat");
    case BasariAni::gunSonu:
        return QStringLiteral("BasariAni.gunSonu");
    case BasariAni::paylasim:
        return QStringLiteral("BasariAni.paylasim");
    }
    // Reached only by a value outside the enumerators, since each case returns.
    return {};
}

qint64 wholeDaysBetween(const QDateTime &from, const QDateTime &to)
{
    // C++ integer division truncates toward zero, as whole days must.
    return from.msecsTo(to) / 86'400'000;
}

bool reviewPromptDue(
    bool done, const QDateTime &first, const QDateTime &now, const std::optional<QDateTime> &last)
{
    // With a first open on the 1st at 10:00, the 4th at 09:59 is still 2 whole days and too early;
    // at 10:00 it is 3 and passes. A first open in the future gives zero or less and also fails.
    if (done || wholeDaysBetween(first, now) < 3)
        return false;
    return !(last && wholeDaysBetween(*last, now) < 7);
}

ReviewPromptService::ReviewPromptService(std::function<Preferences &()> prefs, Clock &clock,
    std::shared_ptr<ReviewLauncher> launcher, bool desktop, QObject *parent)
    : QObject(parent)
    , m_prefs(std::move(prefs))
    , m_clock(clock)
    , m_launcher(std::move(launcher))
    , m_desktop(desktop)
{ }

ReviewPromptService::~ReviewPromptService() = default;

ReviewPromptService &ReviewPromptService::instance()
{
    // Allocated once and never deleted, so it stays usable while other statics are destroyed at
    // exit. The lambda fetches the preferences at each use, not at construction.
    static auto *service
        = new ReviewPromptService([]() -> Preferences & { return Preferences::instance(); },
            Clock::system(), std::make_shared<DesktopReviewLauncher>(), isDesktopPlatform());
    return *service;
}

std::optional<QDateTime> ReviewPromptService::storedTime(const QString &key) const
{
    const QString text = prefs().string(key);
    if (text.isEmpty())
        return std::nullopt;
    // Unreadable text comes back as nullopt like a missing entry, so callers treat it as never
    // stored.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

void ReviewPromptService::storeNow(const QString &key)
{
    // Stored as the local time, as the preference has always held it.
    prefs().setValue(key, m_clock.now().toLocalTime().toString(Qt::ISODateWithMs));
}

void ReviewPromptService::maybeAskForRating()
{
    if (m_askedThisRun || m_desktop)
        return;
    // Set before any check, so a run in which the dialog is not due, or the attempt fails, is used
    // up as well.
    m_askedThisRun = true;
    try {
        const QDateTime now = m_clock.now();
        const std::optional<QDateTime> first = storedTime(kIlkAcilis);
        if (!first) {
            storeNow(kIlkAcilis);
            return;
        }
        const bool done = prefs().value(kYapildi, false).toBool();
        if (!reviewPromptDue(done, *first, now, storedTime(kSonSorma)))
            return;
        // Written when the dialog appears, not when it is answered, so a dialog left unanswered
        // also starts the seven-day pause.
        storeNow(kSonSorma);
        m_dialogVisible = true;
        emit dialogVisibleChanged();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("⭐ Değerlendirme penceresi gösterilemedi: ")
            + QString::fromUtf8(e.what()));
    }
}

void ReviewPromptService::answerRating(bool yes)
{
    if (!m_dialogVisible)
        return;
    // Cleared first, so a second answer to the same dialog stops at the check above.
    m_dialogVisible = false;
    emit dialogVisibleChanged();
    if (!yes)
        return;
    prefs().setValue(kYapildi, true);
    tryOpenStoreReviewPage();
}

void ReviewPromptService::tryOpenStoreReviewPage()
{
    if (m_desktop)
        return;
    if (std::optional<QString> error = m_launcher->openStoreReviewPage())
        logLine(QStringLiteral("⭐ Mağaza sayfası açılamadı: ") + *error);
}

void ReviewPromptService::recordReviewTrigger(BasariAni trigger)
{
    if (m_desktop)
        return;
    try {
        Preferences &p = prefs();
        if (p.value(kYapildi, false).toBool())
            return;
        // Records and collections share this one counter: three of one and two of the other make
        // 5.
        auto countOne = [&p] {
            const int count = p.value(kKayitSayisi, 0).toInt() + 1;
            p.setValue(kKayitSayisi, count);
            return count;
        };
        switch (trigger) {
        case BasariAni::kayit: {
            const int count = countOne();
            if (count != 5 && count != 25)
                return;
            break;
        }
        case BasariAni::tahsilat: {
            // The first collection passes at whatever count it comes; later ones pass only when
            // the shared count is exactly 5 or 25. The count goes up even when a check below then
            // stops the request.
            const int count = countOne();
            if (!p.value(kTahsilatGoruldu, false).toBool())
                p.setValue(kTahsilatGoruldu, true);
            else if (count != 5 && count != 25)
                return;
            break;
        }
        case BasariAni::gunSonu:
        case BasariAni::paylasim:
            break;
        }
        // Values 0, 1 and 2 pass, which makes three requests in all.
        const int asked = p.value(kYerelAdet, 0).toInt();
        if (asked > 2)
            return;
        if (std::optional<QDateTime> last = storedTime(kYerelSon);
            last && wholeDaysBetween(*last, m_clock.now()) < 10)
            return;
        if (!m_launcher->canRequestReview())
            return;
        // The request is booked before the sheet is asked for, so further moments during the delay
        // already meet the ten-day pause.
        storeNow(kYerelSon);
        p.setValue(kYerelAdet, asked + 1);
        storeNow(kSonSorma);
        // The service may be destroyed during the delay; the QPointer then turns the callback into
        // a no-op.
        QPointer<ReviewPromptService> self(this);
        m_clock.schedule(kSheetDelayMs, [self] {
            if (self)
                self->m_launcher->requestReview();
        });
    } catch (const std::exception &e) {
        logLine(QStringLiteral("⭐ Uygulama içi puan penceresi istenemedi: ")
            + QString::fromUtf8(e.what()));
    }
}

} // namespace kp
