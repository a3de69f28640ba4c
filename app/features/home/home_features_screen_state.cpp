/*
 * Holds the two option lists and the user's pending choice, and hands that choice to the provider
 * for storing. Ticks are never set directly by a tap: choosePreset(), chooseManually() and
 * toggleGroup() change m_preset, m_manual or m_selection, and publish() then derives both lists'
 * ticks from them and emits stateChanged(). A save runs through save(), saveHomeFeatureChoice()
 * and the coroutine store(), which ends by asking the screen to leave. m_saving is set on the way
 * and blocks further taps.
 */
#include "features/home/home_features_screen_state.h"

namespace kp {

QVariant UsageFocusOptionListModel::data(const QModelIndex &index, int role) const
{
    // The list is flat, so an index with a parent is refused along with invalid and out-of-range
    // ones; the row lookup below does no check of its own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const UsageFocusOption &o = m_rows[index.row()];
    switch (role) {
    case KeyRole:
        return o.key;
    case LabelRole:
        return o.label;
    case SubtitleRole:
        return o.subtitle;
    case IconRole:
        return o.icon;
    case CheckedRole:
        return o.checked;
    default:
        return {};
    }
}

QHash<int, QByteArray> UsageFocusOptionListModel::roleNames() const
{
    // Delegates bind to these strings. Two of them, "glyph" and "ticked", differ from the row
    // struct's icon and checked.
    return { { KeyRole, "key" }, { LabelRole, "label" }, { SubtitleRole, "subtitle" },
        { IconRole, "glyph" }, { CheckedRole, "ticked" } };
}

void UsageFocusOptionListModel::setChecked(const QStringList &keys)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        const bool checked = keys.contains(m_rows[i].key);
        // Going from "credit" to "all" in the preset list thus signals rows 0 and 4 and leaves the
        // three between them alone.
        if (m_rows[i].checked == checked)
            continue;
        m_rows[i].checked = checked;
        emit dataChanged(index(i), index(i), { CheckedRole });
    }
}

QVector<UsageFocusOption> usageFocusPresets()
{
    // Each key has to equal what featureSetupPresetName() returns for its preset: publish() ticks
    // by comparing the two, and choosePreset() looks a name up the same way.
    return {
        { QStringLiteral("credit"), QStringLiteral("Veresiye takibi"),
            QStringLiteral("Müşteri borçlarını ve tahsilatları takip edin."), QStringLiteral("✎") },
        { QStringLiteral("salesAndStock"), QStringLiteral("Satış ve stok"),
            QStringLiteral("Ürün, stok, satış ve kasa işlemlerini yönetin."), QStringLiteral("▥") },
        { QStringLiteral("ordersAndDelivery"), QStringLiteral("Sipariş ve dağıtım"),
            QStringLiteral("Sipariş, teslimat, rota ve araç stoğunu yönetin."),
            QStringLiteral("⇆") },
        { QStringLiteral("incomeAndExpense"), QStringLiteral("Gelir gider takibi"),
            QStringLiteral("Kasa hareketlerini, giderleri ve raporları görün."),
            QStringLiteral("₺") },
        { QStringLiteral("all"), QStringLiteral("Hepsini kullanacağım"),
            QStringLiteral("Bütün çalışma alanlarını ana ekranda gösterin."), QStringLiteral("▦") },
    };
}

QVector<UsageFocusOption> usageFocusGroups()
{
    // These keys have to match featureGroupName(), which publish() compares them with, and be
    // accepted by parseFeatureGroup(), or a tap on the row would do nothing.
    return {
        { QStringLiteral("credit"), QStringLiteral("Veresiye ve müşteri takibi"),
            QStringLiteral("Borç yazın, tahsilat alın, müşterileri yönetin."),
            QStringLiteral("✎") },
        { QStringLiteral("stock"), QStringLiteral("Ürün ve stok yönetimi"),
            QStringLiteral("Ürün, barkod, fiyat ve stok hareketlerini takip edin."),
            QStringLiteral("▥") },
        { QStringLiteral("suppliers"), QStringLiteral("Tedarikçi ödemeleri"),
            QStringLiteral("Toptancı borçlarını ve yaptığınız ödemeleri görün."),
            QStringLiteral("⇄") },
        { QStringLiteral("cashAndReports"), QStringLiteral("Kasa, gider ve raporlar"),
            QStringLiteral("Gelir gideri ve işletme özetlerini takip edin."), QStringLiteral("₺") },
        { QStringLiteral("orders"), QStringLiteral("Sipariş ve saha işleri"),
            QStringLiteral("Sipariş, rota ve araç stoğu araçlarını kullanın."),
            QStringLiteral("⇆") },
    };
}

HomeFeaturesScreenState::HomeFeaturesScreenState(QObject *parent)
    : QObject(parent)
{
    // The rows must be in place before publish(), because setChecked() only walks existing rows.
    // With no provider yet, all groups start ticked.
    m_presets.setRows(usageFocusPresets());
    m_groups.setRows(usageFocusGroups());
    publish();
}

void HomeFeaturesScreenState::setBusinessService(BusinessService *service)
{
    if (m_businesses == service)
        return;
    m_businesses = service;
    emit businessServiceChanged();
}

void HomeFeaturesScreenState::setProvider(HomeFeaturesProvider *provider)
{
    if (m_provider == provider)
        return;
    // Without this the former provider's changes would go on triggering publish() here.
    if (m_provider)
        disconnect(m_provider, nullptr, this, nullptr);
    m_provider = provider;
    // Until the list is touched it shows the business's current groups.
    if (m_provider)
        connect(m_provider, &HomeFeaturesProvider::featuresChanged, this,
            &HomeFeaturesScreenState::publish);
    emit providerChanged();
    // The new provider's groups may differ from those shown. A selection the user has already made
    // stays and still takes precedence.
    publish();
}

void HomeFeaturesScreenState::setFirstTime(bool firstTime)
{
    if (m_firstTime == firstTime)
        return;
    m_firstTime = firstTime;
    publish();
}

QString HomeFeaturesScreenState::title() const
{
    if (!m_firstTime)
        return QStringLiteral("Ana ekranı özelleştir");
    return m_manual ? QStringLiteral("Neleri kullanacaksınız?")
                    : QStringLiteral("Ana ekranınızı hazırlayalım");
}

QString HomeFeaturesScreenState::chosenPreset() const
{
    return m_preset ? featureSetupPresetName(*m_preset) : QString();
}

QString HomeFeaturesScreenState::presetButtonLabel() const
{
    return m_saving ? QStringLiteral("Hazırlanıyor…") : QStringLiteral("Ana ekranımı hazırla");
}

QString HomeFeaturesScreenState::listButtonLabel() const
{
    return m_saving ? QStringLiteral("Kaydediliyor…") : QStringLiteral("Ekranımı hazırla");
}

QList<AppFeaturePreference> HomeFeaturesScreenState::selection() const
{
    // An empty selection still counts as one: after unticking the last group the list shows no
    // ticks and does not fall back to the provider's groups.
    if (m_selection)
        return *m_selection;
    return m_provider ? m_provider->enabled() : allFeatureGroups();
}

void HomeFeaturesScreenState::publish()
{
    m_presets.setChecked(m_preset ? QStringList { chosenPreset() } : QStringList());
    QStringList selected;
    for (const AppFeaturePreference group : selection())
        selected << featureGroupName(group);
    m_groups.setChecked(selected);
    emit stateChanged();
}

void HomeFeaturesScreenState::choosePreset(const QString &name)
{
    if (m_saving)
        return;
    for (const FeatureSetupPreset preset : allFeatureSetupPresets()) {
        if (featureSetupPresetName(preset) == name) {
            // Tapping the chosen card again keeps it chosen; only another preset replaces it.
            m_preset = preset;
            publish();
            return;
        }
    }
}

void HomeFeaturesScreenState::chooseManually()
{
    if (m_saving || m_manual)
        return;
    m_manual = true;
    // Freezes the groups shown now as the user's own selection, so a later featuresChanged() no
    // longer alters the ticks. A preset chosen earlier stays in m_preset, but save() ignores it
    // once the list is shown.
    m_selection = selection();
    publish();
}

void HomeFeaturesScreenState::toggleGroup(const QString &name)
{
    const auto group = parseFeatureGroup(name);
    if (m_saving || !group)
        return;
    // The first tap starts from the groups currently in force. A group that is added goes to the
    // end, so the order follows the taps: with credit, stock and orders selected, tapping credit
    // twice gives stock, orders, credit.
    QList<AppFeaturePreference> selected = selection();
    if (selected.contains(*group))
        selected.removeAll(*group);
    else
        selected.append(*group);
    m_selection = selected;
    publish();
}

void HomeFeaturesScreenState::save()
{
    if (showsPresets()) {
        if (m_preset)
            saveHomeFeatureChoice(m_preset);
        return;
    }
    saveHomeFeatureChoice(std::nullopt);
}

void HomeFeaturesScreenState::saveHomeFeatureChoice(std::optional<FeatureSetupPreset> preset)
{
    const QString businessId = m_businesses ? m_businesses->currentBusinessId() : QString();
    if (businessId.isEmpty() || m_saving || !m_provider)
        return;
    // Set before the task starts, so that a second press returns at the check above.
    m_saving = true;
    publish();
    const QList<AppFeaturePreference> groups = preset ? presetGroups(*preset) : selection();
    QCoro::Task<void> storing = store(businessId, groups, preset);
    // Dropping a QCoro task does not stop its coroutine; store() runs on by itself.
    Q_UNUSED(storing); // ends in homeRequested() or closeRequested()
}

QCoro::Task<void> HomeFeaturesScreenState::store(QString businessId,
    QList<AppFeaturePreference> groups, std::optional<FeatureSetupPreset> preset)
{
    // The screen may be destroyed while the save is awaited, so members may be touched afterwards
    // only if this pointer is still set. The arguments are taken by value and live in the
    // coroutine's frame.
    QPointer<HomeFeaturesScreenState> self(this);
    QPointer<HomeFeaturesProvider> provider = m_provider;
    QCoro::Task<void> saving = provider->saveChosen(
        businessId, groups, preset, preset ? QStringLiteral("preset") : QStringLiteral("manual"));
    co_await saving;
    if (!self)
        co_return;
    if (m_firstTime)
        emit homeRequested();
    else
        emit closeRequested();
}

} // namespace kp
