#pragma once

// The state of the welcome screen "/": the two ways on (start at once without an account, or
// sign in with an existing one), the jump to the phone screen for a computer that signed in
// before, the language chip, and the step after a fresh account-less start that asks for the
// shop's own name before the home opens.

#include "features/business/business_service.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kp {

class AnalyticsService;
class GuestModeService;
class Preferences;

class WelcomeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The business context that receives the guest business.
    Q_PROPERTY(kp::BusinessService *businessService READ businessService WRITE setBusinessService
            NOTIFY businessServiceChanged)
    /// Guest mode is being started; the start button shows its busy state.
    Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)
    /// What the screen shows: the pitch with the two ways on, or the shop's details after a
    /// fresh account-less start.
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    /// The language in use ("tr" or "en"); the screen binds it to the app's language.
    Q_PROPERTY(
        QString languageCode READ languageCode WRITE setLanguageCode NOTIFY languageCodeChanged)
    /// The language chip's caption: the language a tap switches to ("EN" while Turkish is in
    /// use, else "TR").
    Q_PROPERTY(QString languageChipLabel READ languageChipLabel NOTIFY languageCodeChanged)
    /// The chip's name for screen readers ("English" or "Türkçe"), shown as written.
    Q_PROPERTY(QString languageChipName READ languageChipName NOTIFY languageCodeChanged)
    /// The code a tap on the chip switches to ("en" or "tr").
    Q_PROPERTY(QString languageChipTarget READ languageChipTarget NOTIFY languageCodeChanged)

public:
    /// The pitch, or the shop's details asked after a fresh account-less start.
    enum class Step { Pitch, ShopDetails };
    Q_ENUM(Step)

    /// The preference with the number of the last phone sign-in ("+90" form).
    static inline const QString lastPhoneKey = QStringLiteral("son_giris_telefonu");

    explicit WelcomeController(QObject *parent = nullptr);

    BusinessService *businessService() const { return m_businesses; }
    void setBusinessService(BusinessService *service);
    bool starting() const { return m_starting; }
    Step step() const { return m_step; }
    QString languageCode() const { return m_languageCode; }
    void setLanguageCode(const QString &code);
    QString languageChipLabel() const;
    QString languageChipName() const;
    QString languageChipTarget() const;

    /// The services behind the screen (tests); the process-wide ones by default.
    void setGuestMode(std::function<GuestModeService &()> guestMode)
    {
        m_guestMode = std::move(guestMode);
    }
    void setPreferences(std::function<Preferences &()> preferences)
    {
        m_preferences = std::move(preferences);
    }
    void setAnalytics(AnalyticsService *analytics) { m_analytics = analytics; }

    /// "Hemen Başla": starts guest mode once (a second press while starting does nothing); on
    /// success the guest business becomes current; while it still carries the name every
    /// account-less business starts with, the screen turns to the shop's details
    /// (step ShopDetails), otherwise homeRequested() follows. On failure errorOccurred()
    /// carries the message and the button is usable again. A controller destroyed while the
    /// start runs changes nothing more and asks for no navigation.
    Q_INVOKABLE void startWithoutAccount();
    /// Once per screen: when a number of an earlier phone sign-in is stored, asks for the phone
    /// screen with it. A failing read is ignored.
    Q_INVOKABLE void checkLastPhone();

Q_SIGNALS:
    void businessServiceChanged();
    void startingChanged();
    void stepChanged();
    void languageCodeChanged();
    /// Open "/home", removing every earlier route.
    void homeRequested();
    /// Open "/telefonla-devam" with the argument map (empty for the sign-in intent).
    void phoneContinueRequested(const QVariantMap &arguments);
    /// A failure to show in a snack bar.
    void errorOccurred(const QString &message);

private:
    void setStarting(bool starting);
    QCoro::Task<void> runGuestStart();

    QPointer<BusinessService> m_businesses;
    std::function<GuestModeService &()> m_guestMode;
    std::function<Preferences &()> m_preferences;
    AnalyticsService *m_analytics = nullptr;
    bool m_starting = false;
    Step m_step = Step::Pitch;
    QString m_languageCode = QStringLiteral("tr");
    bool m_lastPhoneChecked = false;
};

} // namespace kp
