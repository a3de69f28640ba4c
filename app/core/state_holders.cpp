/*
 * Creates shared objects by name from registered factories, on first lookup, and remembers their
 * order for teardown. A factory receives the registry and may look up other holders, so creation
 * nests and dependencies are recorded first. Lookups from QML use the same registry and mark what
 * they return as owned by C++.
 */
#include "core/state_holders.h"

#include "core/language_change.h"

#include <QJSEngine>

#include <algorithm>

namespace kp {

StateHolders::StateHolders(QObject *parent)
    : QObject(parent)
{ }

StateHolders &StateHolders::instance()
{
    // Registration works on h directly, since calling instance() in here would re-enter the
    // initialisation of this static. The static is a plain pointer, so process exit does not
    // delete the registry.
    static StateHolders *holders = [] {
        auto *h = new StateHolders;
        registerAppStateHolders(*h);
        return h;
    }();
    return *holders;
}

StateHolders *StateHolders::create(QQmlEngine *, QJSEngine *engine)
{
    StateHolders &h = instance();
    // Without this the QML engine would delete the registry together with itself.
    engine->setObjectOwnership(&h, QJSEngine::CppOwnership);
    return &h;
}

const QStringList &StateHolders::holderOrder()
{
    static const QStringList order {
        QStringLiteral("AuthController"),
        QStringLiteral("BusinessService"),
        QStringLiteral("ProductProvider"),
        QStringLiteral("CustomerNotifier"),
        QStringLiteral("DashboardProvider"),
        QStringLiteral("TransactionNotifier"),
        QStringLiteral("SmartReadingProvider"),
        QStringLiteral("BatchUploadProvider"),
        QStringLiteral("StockProvider"),
        QStringLiteral("OrdersProvider"),
        QStringLiteral("FinanceProvider"),
        QStringLiteral("ReportsProvider"),
        QStringLiteral("SearchProvider"),
        QStringLiteral("SettingsProvider"),
        QStringLiteral("HomeFeaturesProvider"),
        QStringLiteral("NotesProvider"),
        QStringLiteral("LocaleProvider"),
        QStringLiteral("ThemeProvider"),
        QStringLiteral("TeamService"),
    };
    return order;
}

void StateHolders::setFactory(const QString &name, Factory factory)
{
    m_factories.insert(name, std::move(factory));
}

QObject *StateHolders::get(const QString &name)
{
    // The map holds QPointers: a holder deleted elsewhere reads as null here and is created again.
    if (QObject *existing = m_created.value(name))
        return existing;
    // A copy, so the running factory survives a setFactory() call for its own name.
    const auto factory = m_factories.value(name);
    if (!factory)
        return nullptr;
    QObject *holder = factory(*this);
    if (!holder)
        return nullptr;
    if (!holder->parent())
        holder->setParent(this);
    // Recorded only after the factory returns. If A's factory looks up B, the order is B, A, and
    // dispose() deletes A while B still lives. Factories must not look each other up in a circle.
    m_created.insert(name, holder);
    m_creationOrder.push_back(name);
    // Every shared holder's texts follow a switch of language at run time.
    followLanguage(holder);
    emit holderCreated(name);
    return holder;
}

QStringList StateHolders::createdOrder() const
{
    return QStringList(m_creationOrder.begin(), m_creationOrder.end());
}

void StateHolders::dispose()
{
    while (!m_creationOrder.empty()) {
        const QString name = m_creationOrder.back();
        m_creationOrder.pop_back();
        // A name is listed twice when its holder was deleted elsewhere and made again; the second
        // take() gives null, and deleting null does nothing.
        delete m_created.take(name).data();
    }
    m_created.clear();
}

void StateHolders::reset()
{
    dispose();
    m_factories.clear();
    registerAppStateHolders(*this);
}

QString StateHolders::holderNameOf(const QMetaObject &meta)
{
    // "kp::OrdersProvider" gives "OrdersProvider", the form used in holderOrder().
    return QString::fromLatin1(meta.className()).section(QLatin1String("::"), -1);
}

QObject *holderForQml(const QString &name, QJSEngine *engine)
{
    QObject *holder = StateHolders::instance().get(name);
    if (holder)
        engine->setObjectOwnership(holder, QJSEngine::CppOwnership);
    return holder;
}

} // namespace kp
