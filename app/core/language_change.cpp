#include "core/language_change.h"

#include <QAbstractItemModel>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>

#include <memory>

namespace kp {

namespace {

/// The values of a holder's notifying properties, noted before a switch of language.
struct NotedValues
{
    QList<int> properties;
    QList<QVariant> values;
};

NotedValues noteValues(QObject *holder)
{
    NotedValues noted;
    const QMetaObject *meta = holder->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.hasNotifySignal() || property.notifySignal().parameterCount() != 0)
            continue;
        noted.properties.append(i);
        noted.values.append(property.read(holder));
    }
    return noted;
}

void reannounceChanged(QObject *holder, const NotedValues &noted)
{
    const QMetaObject *meta = holder->metaObject();
    QList<int> sent;
    for (qsizetype n = 0; n < noted.properties.size(); ++n) {
        const QMetaProperty property = meta->property(noted.properties[n]);
        const QMetaMethod notify = property.notifySignal();
        if (sent.contains(notify.methodIndex()) || property.read(holder) == noted.values[n])
            continue;
        sent.append(notify.methodIndex());
        notify.invoke(holder, Qt::DirectConnection);
    }
}

void reannounceRows(QAbstractItemModel *model)
{
    const int rows = model->rowCount();
    if (rows > 0)
        emit model->dataChanged(model->index(0, 0), model->index(rows - 1, 0));
}

} // namespace

LanguageChange &LanguageChange::instance()
{
    static LanguageChange *notifier = new LanguageChange();
    return *notifier;
}

void LanguageChange::prepare(const QString &code)
{
    if (code != m_code)
        emit aboutToChange();
}

void LanguageChange::announce(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    emit changed();
}

void followLanguage(QObject *holder)
{
    QPointer<QObject> watched(holder);
    auto noted = std::make_shared<NotedValues>();
    QObject::connect(
        &LanguageChange::instance(), &LanguageChange::aboutToChange, holder, [watched, noted] {
            if (watched)
                *noted = noteValues(watched);
        });
    QObject::connect(
        &LanguageChange::instance(), &LanguageChange::changed, holder, [watched, noted] {
            if (!watched)
                return;
            reannounceChanged(watched, *noted);
            *noted = {};
            if (auto *model = qobject_cast<QAbstractItemModel *>(watched.data()))
                reannounceRows(model);
            const auto children = watched->findChildren<QAbstractItemModel *>();
            for (QAbstractItemModel *model : children)
                reannounceRows(model);
        });
}

} // namespace kp
