/*
 * Holds the app lock's state on top of an authenticator, a secure store and a clock, and runs the
 * coroutines that change it. load(), reset(), checkResume() and the authenticated changes move
 * m_enabled and m_locked and then emit changed(), which QML's bindings follow. tryUnlock() and
 * toggle() start tryUnlockOnce() and toggleTo() in the background; these set a busy flag, await
 * unlock(), enable() or disable(), and report errors. The object can be destroyed during a
 * co_await, so code that touches members afterwards first checks a QPointer to it.
 */
#include "ui/app_lock.h"

#include "core/background_task.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/secure_store.h"
#include "core/translation_service.h"
#include "ui/snack_bars.h"

#include <QJSEngine>
#include <QPointer>

namespace kp {

namespace {

/// What a failed action of the lock shows; the cause goes to the log.
QString genericFailureText()
{
    return translate(QStringLiteral("Bir hata oluştu, lütfen tekrar deneyin."));
}

} // namespace

AppLock::AppLock(std::shared_ptr<DeviceAuthenticator> authenticator,
    std::shared_ptr<SecureStore> store, Clock *clock, QObject *parent)
    : QObject(parent)
    , m_authenticator(std::move(authenticator))
    , m_store(std::move(store))
    , m_clock(clock ? clock : &Clock::system())
{ }

AppLock::~AppLock() = default;

AppLock &AppLock::instance()
{
    // Created on first use and never deleted, so C++ callers and QML can hold the same object
    // until the process ends.
    static AppLock *lock = new AppLock(platformDeviceAuthenticator());
    return *lock;
}

AppLock *AppLock::create(QQmlEngine *, QJSEngine *)
{
    AppLock *lock = &instance();
    // The engine would otherwise own what a singleton factory returns and delete it with itself,
    // while C++ still uses instance().
    QJSEngine::setObjectOwnership(lock, QJSEngine::CppOwnership);
    return lock;
}

void AppLock::setAuthenticator(std::shared_ptr<DeviceAuthenticator> authenticator)
{
    m_authenticator = authenticator ? std::move(authenticator) : platformDeviceAuthenticator();
    // The remembered answer came from the previous authenticator. Until isSupported() asks the new
    // one, supported() reads true again.
    m_supported.reset();
    Q_EMIT changed();
}

void AppLock::setClock(Clock *clock)
{
    m_clock = clock ? clock : &Clock::system();
}

SecureStore &AppLock::store() const
{
    // Looked up at each call, so a lock built without a store never keeps a reference to the
    // process-wide one.
    return m_store ? *m_store : SecureStore::instance();
}

QString AppLock::switchSubtitle() const
{
    if (supported())
        return translate(QStringLiteral("Açılışta ve pencere uzun süre küçültülünce Windows Hello "
                                        "(PIN, yüz ya da parmak izi) sorar"));
#ifdef Q_OS_WIN
    return translate(QStringLiteral("Bu bilgisayarda Windows Hello kurulu değil. Windows Ayarlar → "
                                    "Hesaplar → Oturum açma seçenekleri'nden bir PIN belirleyin."));
#else
    return translate(QStringLiteral("Bu bilgisayarda kimlik doğrulama desteklenmiyor; uygulama "
                                    "kilidi kullanılamaz."));
#endif
}

QCoro::Task<bool> AppLock::readEnabled()
{
    try {
        const Result<std::optional<QString>> read = co_await store().read(storageKey);
        const std::optional<QString> value = read.valueOrNull();
        // Only the exact text "1" is on. An empty value or any other text, such as the "0" that
        // disable() writes, is off, and an exception ends as off too.
        co_return value &&*value == u"1";
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> AppLock::load()
{
    QPointer<AppLock> self(this);
    const bool stored = co_await readEnabled();
    if (!self)
        co_return;
    bool on = stored;
    if (stored) {
        // Asked only when the stored choice is on, so a start with the lock off does not wait for
        // the platform here.
        const bool canAuthenticate = co_await isSupported();
        if (!self)
            co_return;
        if (!canAuthenticate) {
            // Locking now would lock the owner out for good: the run starts open and the
            // stored choice waits for a computer that can confirm its user.
            logLine(QStringLiteral("🔓 Uygulama kilidi açık kaydedilmiş ama bu bilgisayar "
                                   "kimlik doğrulayamıyor; kilitsiz açılıyor."));
            on = false;
        }
    }
    // Both flags get the same value, so a run starts either off or locked. They are set before the
    // signals, so that handlers of changed() and lockEngaged() read the new state.
    m_enabled = on;
    m_locked = on;
    m_pausedAt.reset();
    Q_EMIT changed();
    if (on)
        Q_EMIT lockEngaged();
}

void AppLock::notePaused()
{
    // A locked app needs no time, since it is covered already. A repeated call overwrites the
    // time, so the absence counts from the latest one.
    if (m_enabled && !m_locked)
        m_pausedAt = m_clock->now();
}

void AppLock::checkResume()
{
    if (!m_enabled || m_locked)
        return;
    if (!m_pausedAt)
        return;
    // Example: noted at 12:00:00 and back at 12:00:45 gives 45,000 ms, which locks; back at
    // 12:00:20 gives 20,000 ms, which stays open.
    const qint64 away = m_pausedAt->msecsTo(m_clock->now());
    // Cleared whatever the outcome, so a second return without a new notePaused() stops at the
    // check above.
    m_pausedAt.reset();
    if (away >= lockAfterMs) {
        m_locked = true;
        Q_EMIT changed();
        Q_EMIT lockEngaged();
    }
}

QCoro::Task<bool> AppLock::enable()
{
    QPointer<AppLock> self(this);
    const bool passed = co_await authenticate(
        translate(QStringLiteral("Uygulama kilidini açmak için kimliğinizi doğrulayın")));
    // Nothing has been changed up to here, so a refused prompt leaves both the flags and the
    // stored value as they were.
    if (!passed || !self)
        co_return false;
    m_enabled = true;
    m_locked = false;
    co_await store().write(storageKey, QStringLiteral("1"));
    // The authentication passed and the write has ended, so the answer is still true; only the
    // signal is left out when the object is gone.
    if (!self)
        co_return true;
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<bool> AppLock::disable()
{
    QPointer<AppLock> self(this);
    const bool passed = co_await authenticate(
        translate(QStringLiteral("Uygulama kilidini kapatmak için kimliğinizi doğrulayın")));
    if (!passed || !self)
        co_return false;
    m_enabled = false;
    m_locked = false;
    m_pausedAt.reset();
    co_await store().write(storageKey, QStringLiteral("0"));
    if (!self)
        co_return true;
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<bool> AppLock::unlock()
{
    // An open lock answers true without showing a prompt.
    if (!m_locked)
        co_return true;
    QPointer<AppLock> self(this);
    const bool passed = co_await authenticate(translate(QStringLiteral("Kalvoren+ kilidini açın")));
    if (!passed || !self)
        co_return false;
    // Only the cover is lifted: m_enabled and the stored value stay, so a later long absence locks
    // again.
    m_locked = false;
    m_pausedAt.reset();
    Q_EMIT changed();
    co_return true;
}

void AppLock::reset()
{
    m_enabled = false;
    m_locked = false;
    m_pausedAt.reset();
    Q_EMIT changed();
}

QCoro::Task<bool> AppLock::isSupported()
{
    QPointer<AppLock> self(this);
    bool answer = false;
    try {
        answer = co_await m_authenticator->isSupported();
    } catch (...) {
        logLine(
            QStringLiteral("⚠️ Kimlik doğrulama desteği sorulamadı: ") + exceptionText());
        answer = false;
    }
    // An empty m_supported differs from both answers, so the first answer always emits changed();
    // later ones do so only when they differ. The caller gets the answer even if the lock is gone.
    if (self && m_supported != answer) {
        m_supported = answer;
        Q_EMIT changed();
    }
    co_return answer;
}

QCoro::Task<bool> AppLock::authenticate(QString reason)
{
    // Exceptions end here as "not passed", so enable(), disable() and unlock() have a single
    // refusal path.
    try {
        co_return co_await m_authenticator->authenticate(std::move(reason));
    } catch (...) {
        logLine(QStringLiteral("⚠️ Kimlik doğrulama başarısız: ") + exceptionText());
        co_return false;
    }
}

QCoro::Task<void> AppLock::tryUnlockOnce()
{
    if (!m_locked || m_unlocking)
        co_return;
    QPointer<AppLock> self(this);
    // Set before the first co_await: a second call on the UI thread then stops at the check above
    // instead of opening another prompt.
    m_unlocking = true;
    Q_EMIT changed();
    bool failed = false;
    try {
        // The result is dropped on purpose: after a refused prompt m_locked is still true and no
        // message is shown. Only an exception counts as failed.
        co_await unlock();
    } catch (...) {
        logError(QStringLiteral("Uygulama kilidi açılamadı: ") + exceptionText());
        failed = true;
    }
    if (!self)
        co_return;
    // Reached after success, refusal and exception alike, so the flag cannot stay set and block
    // later attempts.
    m_unlocking = false;
    Q_EMIT changed();
    if (failed)
        showErrorSnackBar(genericFailureText());
}

QCoro::Task<void> AppLock::toggleTo(bool on)
{
    // supported() is true while the platform has not answered, so an early switch move still
    // reaches the prompt.
    if (m_switchBusy || !supported())
        co_return;
    QPointer<AppLock> self(this);
    m_switchBusy = true;
    Q_EMIT changed();
    bool changedIt = false;
    bool failed = false;
    try {
        changedIt = on ? co_await enable() : co_await disable();
    } catch (...) {
        logError(QStringLiteral("Uygulama kilidi ayarı değiştirilemedi: ") + exceptionText());
        failed = true;
    }
    if (!self)
        co_return;
    m_switchBusy = false;
    // Emitted after a refusal too, so that bindings read enabled again and the switch can return
    // to the unchanged value.
    Q_EMIT changed();
    if (failed)
        showErrorSnackBar(genericFailureText());
    else if (!changedIt)
        showErrorSnackBar(translate(QStringLiteral("Kimlik doğrulanamadı, ayar değiştirilmedi.")));
}

void AppLock::tryUnlock()
{
    startInBackground(tryUnlockOnce(), QStringLiteral("Uygulama kilidi açılamadı: "));
}

void AppLock::toggle(bool on)
{
    startInBackground(toggleTo(on), QStringLiteral("Uygulama kilidi ayarı değiştirilemedi: "));
}

void AppLock::refreshSupport()
{
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures would die with the lambda when this method returns.
    auto ask = [](QPointer<AppLock> self) -> QCoro::Task<void> {
        if (self)
            co_await self->isSupported();
    };
    startInBackground(ask(this), QStringLiteral("⚠️ Kimlik doğrulama desteği sorulamadı: "),
        BackgroundFailure::line);
}

} // namespace kp
