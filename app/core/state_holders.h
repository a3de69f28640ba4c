#pragma once

// The shared state holders of the app, owned by the root. One creation step per holder is
// registered in the fixed holder order; a holder is created the first time anything looks it
// up and disposed with the root, newest first. Screens reach a holder from C++ with
// StateHolders::instance().get<OrdersProvider>() and from QML through its own singleton
// (AuthController.status) or Holders.get("OrdersProvider").
//
// Holders of subsystems that are not built yet are stand-ins with the state their first
// lookup must show; each feature replaces its entry (replace("OrdersProvider", ...)) or its
// stand-in class when it lands.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

class QJSEngine;
class QQmlEngine;

namespace kp {

class StateHolders : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Holders)
    QML_SINGLETON
public:
    using Factory = std::function<QObject *(StateHolders &)>;

    /// The process-wide registry, with the app's creation steps registered.
    static StateHolders &instance();
    static StateHolders *create(QQmlEngine *, QJSEngine *);

    /// The nineteen holder names in their creation-step order.
    static const QStringList &holderOrder();

    /// Registers or replaces the creation step of a holder; a holder already created keeps
    /// living until dispose().
    void setFactory(const QString &name, Factory factory);

    /// The holder, created on first lookup; null for an unknown name.
    Q_INVOKABLE QObject *get(const QString &name);
    /// The holder of type T (named after the class without namespace).
    template <typename T> T &get()
    {
        return *qobject_cast<T *>(get(holderNameOf(T::staticMetaObject)));
    }
    /// Whether the holder exists already.
    bool isCreated(const QString &name) const { return m_created.contains(name); }
    /// Names of the created holders, in creation order.
    QStringList createdOrder() const;

    /// Disposes every created holder, newest first; the creation steps stay registered.
    void dispose();
    /// dispose() and the app's own creation steps again (tests).
    void reset();

    static QString holderNameOf(const QMetaObject &meta);

Q_SIGNALS:
    /// A holder was created.
    void holderCreated(const QString &name);

private:
    explicit StateHolders(QObject *parent = nullptr);

    QHash<QString, Factory> m_factories;
    QHash<QString, QPointer<QObject>> m_created;
    std::vector<QString> m_creationOrder;
};

/// Registers the app's creation steps for all nineteen holders.
void registerAppStateHolders(StateHolders &holders);

/// The create() of a holder's QML singleton: the registry's instance, owned by C++.
QObject *holderForQml(const QString &name, QJSEngine *engine);

} // namespace kp

/// Declares the QML singleton factory of a holder class.
#define KP_STATE_HOLDER_SINGLETON(Class)                                                           \
public:                                                                                            \
    static Class *create(QQmlEngine *, QJSEngine *engine)                                          \
    {                                                                                              \
        return qobject_cast<Class *>(::kp::holderForQml(QStringLiteral(#Class), engine));          \
    }                                                                                              \
                                                                                                   \
private:
