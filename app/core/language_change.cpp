#include "core/language_change.h"

#include <QAbstractItemModel>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>

namespace kp {

namespace {

void reannounceProperties(QObject *holder)
{
    const QMetaObject *meta = holder->metaObject();
    QList<int> sent;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaMethod notify = meta->property(i).notifySignal();
        if (!notify.isValid() || notify.parameterCount() != 0
            || sent.contains(notify.methodIndex()))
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
    QObject::connect(&LanguageChange::instance(), &LanguageChange::changed, holder, [watched] {
        if (!watched)
            return;
        reannounceProperties(watched);
        if (auto *model = qobject_cast<QAbstractItemModel *>(watched.data()))
            reannounceRows(model);
        const auto children = watched->findChildren<QAbstractItemModel *>();
        for (QAbstractItemModel *model : children)
            reannounceRows(model);
    });
}

} // namespace kp
