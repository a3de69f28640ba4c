#pragma once

// The customers' search index caught up in the background. A bulk write (an import, a rename
// of every customer, an earlier release's file) leaves the gram index and the sort keys behind
// the keys; the opening takes one batch of them, so the home comes first, and this takes the
// rest a batch per database job once the home is up. Searches meanwhile stay correct (slower
// for the rows not caught up yet); the customer list says the search is being prepared and how
// far it is.
//
//   Label { visible: CustomerSearchCatchUp.running; text: CustomerSearchCatchUp.text }

#include "database/database_handle.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

class QQmlEngine;
class QJSEngine;

namespace kp {

class CustomerSearchCatchUp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// A catch-up of more than one batch is under way.
    Q_PROPERTY(bool running READ running NOTIFY changed)
    /// How much of it is done, 0–100.
    Q_PROPERTY(int percent READ percent NOTIFY changed)
    /// "Müşteri araması hazırlanıyor… %N" while running, translated; empty otherwise.
    Q_PROPERTY(QString text READ text NOTIFY changed)
public:
    /// No default constructor: QML's singleton is the process-wide one, from create().
    explicit CustomerSearchCatchUp(QObject *parent);

    static CustomerSearchCatchUp &instance();
    static CustomerSearchCatchUp *create(QQmlEngine *, QJSEngine *);

    bool running() const { return m_running; }
    int percent() const { return m_percent; }
    QString text() const;

    /// Catches the index up a batch per job until nothing is behind, telling how far it is. A
    /// call while one runs ends at once; a failed job is logged and ends the run (the next
    /// opening and every search go on catching up).
    QCoro::Task<void> run(db::DatabaseHandle database = {});

signals:
    void changed();

private:
    void show(bool running, int percent);

    bool m_running = false;
    bool m_active = false;
    int m_percent = 0;
};

} // namespace kp
