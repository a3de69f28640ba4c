#pragma once

// The current business's chosen feature groups: which parts of the program (credit ledger,
// stock, suppliers, cash and reports, orders) its home shows. The choice is kept per business
// on this computer and, for a signed-in user, in the backend row `user_settings.home_features`
// (a JSON object from business id to group names), so that it follows the user to another
// computer. Until a choice exists every group is on.
//
//   co_await features.loadForBusiness(id);              // device first, then the cloud's copy
//   features.isTargetEnabled(NavHedef::stokYonetimi);   // false once stock is switched off
//   co_await features.saveChosen(id, { credit }, FeatureSetupPreset::credit, "preset");
//
// Nothing here fails to its caller: backend errors are logged and the local choice stays.

#include "core/change_signals.h"
#include "core/result.h"
#include "core/state_holders.h"
#include "features/home/navigation_policy.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class AnalyticsService;
class BackendClient;
class Preferences;

/// Every preset in its order.
QList<FeatureSetupPreset> allFeatureSetupPresets();
/// The member name ("salesAndStock").
QString featureSetupPresetName(FeatureSetupPreset preset);
/// "FeatureSetupPreset." followed by the member name.
QString toString(FeatureSetupPreset preset);
/// The groups a preset stands for, in the fixed group order.
QList<AppFeaturePreference> presetGroups(FeatureSetupPreset preset);

class HomeFeaturesProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    KP_STATE_HOLDER_SINGLETON(HomeFeaturesProvider)
    /// The business whose choice is held; empty before the first load.
    Q_PROPERTY(QString businessId READ businessIdText NOTIFY businessIdChanged)
    /// The member names of the enabled groups.
    Q_PROPERTY(QStringList enabledGroups READ enabledNames NOTIFY featuresChanged)
    /// A stored or saved choice applies; while false every group is on.
    Q_PROPERTY(bool chosen READ isChosen NOTIFY featuresChanged)

public:
    /// Preference keys; the business id follows.
    static inline const QString kListKeyPrefix = QStringLiteral("home_features_v1_");
    static inline const QString kChosenKeyPrefix = QStringLiteral("home_features_chosen_v1_");
    /// The analytics event of a saved choice.
    static inline const QString kChosenEvent = QStringLiteral("ana_ekran_ozellikleri_secildi");

    /// Null arguments stand for the process-wide preferences and analytics; without a backend
    /// getter the process-wide client is asked at every call. There is no default constructor
    /// on purpose: Qt 6.4 would build QML's singleton with it, a second holder beside the
    /// root's, instead of asking create() for the root's one.
    explicit HomeFeaturesProvider(Preferences *prefs, std::function<BackendClient &()> backend = {},
        AnalyticsService *analytics = nullptr, QObject *parent = nullptr);

    std::optional<QString> businessId() const { return m_businessId; }
    QString businessIdText() const { return m_businessId.value_or(QString()); }
    /// The enabled groups: in the fixed group order after a load, in the given order after a
    /// save (which is also the order of the stored names).
    QList<AppFeaturePreference> enabled() const { return m_enabled; }
    QStringList enabledNames() const;
    bool isChosen() const { return m_chosen; }
    bool isEnabled(AppFeaturePreference group) const { return m_enabled.contains(group); }

    /// True when the target has no group, nothing is chosen yet, or its group is enabled.
    bool isTargetEnabled(NavHedef target) const;
    /// isTargetEnabled for QML, with the target's index; false for an index out of range.
    Q_INVOKABLE bool isTargetIndexEnabled(int target) const;

    /// Loads the business's choice from this computer, then merges the signed-in user's cloud
    /// copy: a cloud entry for the business wins and is written to this computer; without one,
    /// a choice made on this computer is written to the cloud. A load that is overtaken by the
    /// load of another business drops its cloud answer. Loading the held business again does
    /// nothing. Never fails.
    QCoro::Task<void> loadForBusiness(QString businessId);

    /// Stores a new choice for the business (an empty one as credit only) on this computer,
    /// holds it, notifies, writes it to the cloud when signed in (a failure is only logged) and
    /// sends "ana_ekran_ozellikleri_secildi". `source` is "preset" or "manual". Never fails.
    QCoro::Task<void> saveChosen(QString businessId, QList<AppFeaturePreference> groups,
        std::optional<FeatureSetupPreset> preset, QString source);

    /// The analytics fields of a saved choice: the number of groups, 1/0 per group, the source
    /// and the preset's member name when one was given.
    static QVariantMap chosenEventFields(const QList<AppFeaturePreference> &groups,
        const std::optional<FeatureSetupPreset> &preset, const QString &source);

Q_SIGNALS:
    void businessIdChanged();
    void featuresChanged();
    /// Any change the listeners (the home shell, the dashboard) rebuild for.
    void changed();

private:
    void applyNames(const QStringList &names);
    void writeLocal(const QString &businessId, const QList<AppFeaturePreference> &groups);
    /// The signed-in user's map, none without a session; a failed read is a failure.
    QCoro::Task<Result<std::optional<QJsonObject>>> readRemote();
    /// Writes the business's names into the user's map (read first unless given); nothing
    /// without a session.
    QCoro::Task<Result<>> writeRemote(
        QString businessId, QStringList names, std::optional<QJsonObject> current);
    void notify();

    Preferences &prefs() const;
    BackendClient &backend() const;
    AnalyticsService &analytics() const;

    Preferences *m_prefs;
    std::function<BackendClient &()> m_backend;
    AnalyticsService *m_analytics;
    std::optional<QString> m_businessId;
    QList<AppFeaturePreference> m_enabled;
    bool m_chosen = false;
    ChangeSignals m_signals { this };
};

} // namespace kp
