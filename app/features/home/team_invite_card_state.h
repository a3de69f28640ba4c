#pragma once

// The two dismissible cards at the end of the dashboard that invite an owner or partner who
// still works alone to build a team: "Ekibinizi kurun" in a wholesale business (field staff),
// "Ortağınız da aynı defteri görsün" in any other (a partner). A card shows only while its
// dismissal is not stored, the business's mode matches it, the user manages the business and
// the loaded team has exactly one member (nothing before the team is loaded). A dismissal is
// kept in the plain preferences, so it lasts across restarts; an unreadable preference hides
// the card.
//
//   TeamInviteCardState { wholesaleCard: true }   // in QML; follows the app's holders

#include "features/business/business_mode.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace kp {

class BusinessService;
class Preferences;
class TeamService;

class TeamInviteCardState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// true: the wholesale card ("ekip_rehberi_kapatildi"); false: the partner card
    /// ("ekip_seridi_kapatildi").
    Q_PROPERTY(
        bool wholesaleCard READ wholesaleCard WRITE setWholesaleCard NOTIFY wholesaleCardChanged)
    /// The card is drawn.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    /// The four steps of building a team (the wholesale card lists them).
    Q_PROPERTY(QStringList setupSteps READ setupSteps CONSTANT)

public:
    static inline const QString kSetupDismissedKey = QStringLiteral("ekip_rehberi_kapatildi");
    static inline const QString kPartnerDismissedKey = QStringLiteral("ekip_seridi_kapatildi");

    /// Follows the app's team and business holders and preferences once complete.
    explicit TeamInviteCardState(QObject *parent = nullptr);
    /// Follows the given pieces (tests).
    TeamInviteCardState(TeamService &team, std::function<std::optional<BusinessMode>()> mode,
        std::function<Preferences &()> prefs, QObject *parent = nullptr);

    void classBegin() override { }
    void componentComplete() override;

    bool wholesaleCard() const { return m_wholesaleCard; }
    void setWholesaleCard(bool wholesale);
    bool shown() const;
    QString dismissalKey() const;
    QStringList setupSteps() const;

    /// Hides the card at once and keeps the dismissal; a failure to store is ignored.
    Q_INVOKABLE void dismiss();
    /// Reads the stored dismissal (start, and a change of card).
    void readDismissal();
    /// The holders changed: the card decides again.
    void refresh();

Q_SIGNALS:
    void wholesaleCardChanged();
    void shownChanged();

private:
    void follow(TeamService &team);

    QPointer<TeamService> m_team;
    std::function<std::optional<BusinessMode>()> m_mode;
    std::function<Preferences &()> m_prefs;
    bool m_wholesaleCard = false;
    /// Unset until read; true after a dismissal or an unreadable preference.
    std::optional<bool> m_hidden;
    bool m_shown = false;
};

} // namespace kp
