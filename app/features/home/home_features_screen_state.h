#pragma once

// The usage-focus screen "/settings/home-features": which groups of features (credit ledger,
// stock, suppliers, cash and reports, orders) the current business's home shows. The
// first-time form offers five ready-made presets and a way to pick the groups by hand, then
// opens the home; the settings form lists the groups with check boxes and closes itself after
// the save. The choice is stored through HomeFeaturesProvider::saveChosen.

#include "features/business/business_service.h"
#include "features/home/home_features_provider.h"
#include "features/home/navigation_policy.h"
#include "ui/row_list_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

/// One card or row of the screen: a preset or a group.
struct UsageFocusOption
{
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(bool checked MEMBER checked)

public:
    /// The member name ("salesAndStock", "cashAndReports").
    QString key;
    /// Turkish keys, translated by the screen.
    QString label;
    QString subtitle;
    QString icon;
    /// The chosen preset, or a group in the selection.
    bool checked = false;
};

#ifdef Q_MOC_RUN
class UsageFocusOptionListModel : public kp::CountedListModel
#else
class UsageFocusOptionListModel : public RowListModel<UsageFocusOption>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by HomeFeaturesScreenState")

public:
    enum Role {
        KeyRole = Qt::UserRole, ///< the member name
        LabelRole, ///< title key
        SubtitleRole, ///< line under the title
        IconRole, ///< glyph ("glyph")
        CheckedRole, ///< chosen or ticked ("ticked")
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    /// Ticks exactly the rows whose key is listed, telling the view only of the rows that
    /// changed (the rows stay, so the keyboard focus stays on the row the user pressed).
    void setChecked(const QStringList &keys);
};

/// The presets in their order, with their labels, subtitles and glyphs.
QVector<UsageFocusOption> usageFocusPresets();
/// The groups in their fixed order, with their titles, subtitles and glyphs.
QVector<UsageFocusOption> usageFocusGroups();

class HomeFeaturesScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The business context whose current business the choice belongs to.
    Q_PROPERTY(kp::BusinessService *businessService READ businessService WRITE setBusinessService
            NOTIFY businessServiceChanged)
    /// The holder that stores the choice and tells the current groups.
    Q_PROPERTY(
        kp::HomeFeaturesProvider *provider READ provider WRITE setProvider NOTIFY providerChanged)
    /// The first-time form (presets, then the home) rather than the settings form.
    Q_PROPERTY(bool firstTime READ firstTime WRITE setFirstTime NOTIFY stateChanged)
    /// "Kendim seçeyim" was pressed: the first-time form shows the group list for good.
    Q_PROPERTY(bool manual READ manual NOTIFY stateChanged)
    /// The presets are shown (first-time form, not manual); otherwise the group list.
    Q_PROPERTY(bool showsPresets READ showsPresets NOTIFY stateChanged)
    /// The app bar's title key.
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    /// The app bar has a back button (the settings form only).
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY stateChanged)
    /// The chosen preset's member name; empty while none is chosen.
    Q_PROPERTY(QString chosenPreset READ chosenPreset NOTIFY stateChanged)
    /// A save runs: the buttons show their busy captions and do nothing.
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    /// "Ana ekranımı hazırla" acts: a preset is chosen and nothing is being saved.
    Q_PROPERTY(bool canSavePreset READ canSavePreset NOTIFY stateChanged)
    /// The preset button's caption key ("Ana ekranımı hazırla", "Hazırlanıyor…" while saving).
    Q_PROPERTY(QString presetButtonLabel READ presetButtonLabel NOTIFY stateChanged)
    /// The list button's caption key ("Ekranımı hazırla", "Kaydediliyor…" while saving).
    Q_PROPERTY(QString listButtonLabel READ listButtonLabel NOTIFY stateChanged)
    /// The five presets, the chosen one checked.
    Q_PROPERTY(kp::UsageFocusOptionListModel *presets READ presets CONSTANT)
    /// The five groups, those of the selection checked.
    Q_PROPERTY(kp::UsageFocusOptionListModel *groups READ groups CONSTANT)

public:
    explicit HomeFeaturesScreenState(QObject *parent = nullptr);

    BusinessService *businessService() const { return m_businesses; }
    void setBusinessService(BusinessService *service);
    HomeFeaturesProvider *provider() const { return m_provider; }
    void setProvider(HomeFeaturesProvider *provider);
    bool firstTime() const { return m_firstTime; }
    void setFirstTime(bool firstTime);
    bool manual() const { return m_manual; }
    bool showsPresets() const { return m_firstTime && !m_manual; }
    QString title() const;
    bool showsBack() const { return !m_firstTime; }
    QString chosenPreset() const;
    bool saving() const { return m_saving; }
    bool canSavePreset() const { return m_preset.has_value() && !m_saving; }
    QString presetButtonLabel() const;
    QString listButtonLabel() const;
    UsageFocusOptionListModel *presets() { return &m_presets; }
    UsageFocusOptionListModel *groups() { return &m_groups; }
    /// The groups the list shows ticked: the user's selection, or the business's current
    /// groups until the list is touched.
    QList<AppFeaturePreference> selection() const;

    /// A tap on a preset card; ignored while saving or for an unknown name.
    Q_INVOKABLE void choosePreset(const QString &name);
    /// "Kendim seçeyim": the group list, starting from the business's current groups.
    Q_INVOKABLE void chooseManually();
    /// A tap on a group row: adds or removes it; ignored while saving.
    Q_INVOKABLE void toggleGroup(const QString &name);
    /// The shown form's button: the preset step saves with the chosen preset, the group list
    /// without one.
    Q_INVOKABLE void save();
    /// Stores the choice for the current business: the preset's groups, else the selection
    /// (an empty one becomes credit only). Nothing happens without a current business or while
    /// a save runs. Ends in homeRequested() (first-time) or closeRequested(); saving stays on,
    /// since the screen leaves.
    void saveHomeFeatureChoice(std::optional<FeatureSetupPreset> preset);

Q_SIGNALS:
    void businessServiceChanged();
    void providerChanged();
    void stateChanged();
    /// Open "/home", removing every other route.
    void homeRequested();
    /// Close the screen.
    void closeRequested();

private:
    void publish();
    QCoro::Task<void> store(QString businessId, QList<AppFeaturePreference> groups,
        std::optional<FeatureSetupPreset> preset);

    QPointer<BusinessService> m_businesses;
    QPointer<HomeFeaturesProvider> m_provider;
    bool m_firstTime = false;
    bool m_manual = false;
    bool m_saving = false;
    std::optional<FeatureSetupPreset> m_preset;
    std::optional<QList<AppFeaturePreference>> m_selection;
    UsageFocusOptionListModel m_presets;
    UsageFocusOptionListModel m_groups;
};

} // namespace kp
