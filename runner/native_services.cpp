/*
 * Builds the set of named services that QML code reaches through one registry object.
 * registerNativeServices walks the fixed name order, creates a working class for two names and a
 * plain NativeService for the others, and adds each to the registry. Lookup then goes by object
 * name among the registry's children, so the QObject tree serves as both the owner and the index.
 */
#include "native_services.h"

#include "host_constants.h"

#include <QDesktopServices>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimeZone>
#include <QUrl>

namespace kp::host {

NativeService::NativeService(const QString &name, bool available, QObject *parent)
    : QObject(parent)
    , m_available(available)
{
    // The object name is the key service() searches by, so renaming a service later would make it
    // unfindable.
    setObjectName(name);
}

// This is also the fallback of the overriding classes: a method they do not know gets an empty
// map, not an error.
QVariant NativeService::call(const QString &, const QVariantMap &)
{
    return QVariantMap();
}

namespace {

class UrlLauncher : public NativeService
{
public:
    explicit UrlLauncher(QObject *parent)
        : NativeService(QStringLiteral("url_launcher"), true, parent)
    { }
    QVariant call(const QString &method, const QVariantMap &arguments) override
    {
        // The answer is openUrl's success as a bool, unlike the map other methods give; a missing
        // "url" argument turns into an empty URL.
        if (method == QLatin1String("launch"))
            return QDesktopServices::openUrl(
                QUrl(arguments.value(QStringLiteral("url")).toString()));
        return NativeService::call(method, arguments);
    }
};

class TimeZoneService : public NativeService
{
public:
    explicit TimeZoneService(QObject *parent)
        : NativeService(QStringLiteral("timezone"), true, parent)
    { }
    QVariant call(const QString &method, const QVariantMap &arguments) override
    {
        // The id arrives as bytes, for instance "Europe/Istanbul", and is converted so that QML
        // receives a string.
        if (method == QLatin1String("getLocalTimezone"))
            return QString::fromUtf8(QTimeZone::systemTimeZoneId());
        return NativeService::call(method, arguments);
    }
};

} // namespace

NativeServiceRegistry::NativeServiceRegistry(QObject *parent)
    : QObject(parent)
{ }

QObject *NativeServiceRegistry::service(const QString &name) const
{
    // An unknown name gives null. Only direct children are searched, so objects nested inside a
    // service cannot be mistaken for one.
    return findChild<NativeService *>(name, Qt::FindDirectChildrenOnly);
}

void NativeServiceRegistry::add(NativeService *service)
{
    // The registry takes ownership here, and the service is deleted with it. The name must already
    // be set, as it is copied into the order list now.
    service->setParent(this);
    m_order << service->objectName();
}

QStringList nativeServiceOrder()
{
    QStringList order;
    for (const char *name : kNativeServiceOrder)
        order << QString::fromLatin1(name);
    return order;
}

NativeServiceRegistry *registerNativeServices(QQmlEngine *engine)
{
    // The engine becomes the parent and deletes the registry; with a null engine there is no
    // parent, and the caller owns the result.
    auto *registry = new NativeServiceRegistry(engine);
    for (const QString &name : nativeServiceOrder()) {
        NativeService *service = nullptr;
        if (name == QLatin1String("url_launcher"))
            service = new UrlLauncher(registry);
        else if (name == QLatin1String("timezone"))
            service = new TimeZoneService(registry);
        else {
            // Offered by Qt on this desktop: connectivity, file dialogs, printing, sharing of
            // files through the file manager, and SQLCipher (linked by the app). The rest
            // (battery, position, Windows Hello, permissions, recording, speech, Firebase,
            // crash reporting) are stand-ins.
            static const QStringList present = { QStringLiteral("app_links"),
                QStringLiteral("connectivity"), QStringLiteral("file_selector"),
                QStringLiteral("secure_storage"), QStringLiteral("printing"),
                QStringLiteral("share"), QStringLiteral("sqlcipher") };
            // The list decides only the available flag: either way call() gives the base class's
            // empty map.
            service = new NativeService(name, present.contains(name), registry);
        }
        registry->add(service);
    }
    // The property has to be set before QML that uses the name is created, so registration comes
    // before the root component.
    if (engine)
        engine->rootContext()->setContextProperty(QStringLiteral("nativeServices"), registry);
    return registry;
}

} // namespace kp::host
