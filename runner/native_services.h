#pragma once

// The native services the host offers the app, registered in a fixed order before the app's
// first frame. The app finds them in the QML engine's root context as "nativeServices"
// (service(name) gives one). Services that this desktop lacks are stand-ins that answer
// "unavailable" (available == false), which the app treats like a missing plug-in.

#include <QObject>
#include <QStringList>
#include <QVariantMap>

class QQmlEngine;

namespace kp::host {

class NativeService : public QObject
{
    Q_OBJECT
    /// Whether this desktop really offers the service.
    Q_PROPERTY(bool available READ available CONSTANT)
public:
    NativeService(const QString &name, bool available, QObject *parent);
    bool available() const { return m_available; }
    /// A call on the service's channel; stand-ins answer an empty map.
    Q_INVOKABLE virtual QVariant call(const QString &method, const QVariantMap &arguments);

private:
    bool m_available;
};

class NativeServiceRegistry : public QObject
{
    Q_OBJECT
public:
    explicit NativeServiceRegistry(QObject *parent = nullptr);
    /// Names in registration order.
    QStringList names() const { return m_order; }
    Q_INVOKABLE QObject *service(const QString &name) const;
    void add(NativeService *service);

private:
    QStringList m_order;
};

/// The registration order of the native services; the crash-report service gets a
/// registrar only.
QStringList nativeServiceOrder();

/// Registers every native service, in order, and exposes the registry to the engine.
NativeServiceRegistry *registerNativeServices(QQmlEngine *engine);

} // namespace kp::host
