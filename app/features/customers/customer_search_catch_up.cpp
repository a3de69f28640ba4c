#include "features/customers/customer_search_catch_up.h"

#include "core/log.h"
#include "core/translation_service.h"
#include "database/customer_search_keys.h"
#include "database/wal_checkpoints.h"

#include <QElapsedTimer>
#include <QQmlEngine>

#include <algorithm>

namespace kp {

namespace {
CustomerSearchCatchUp *g_instance = nullptr;

/// The log's checkpoint between two jobs of the catch-up, in a job of its own (a failure leaves
/// it to the next one).
QCoro::Task<void> checkpointBetweenJobs(db::DatabaseHandle database)
{
    auto between
        = database.job([](db::SqliteConnection &c) { return db::checkpointWalBetweenJobs(c); });
    co_await between;
}
} // namespace

CustomerSearchCatchUp::CustomerSearchCatchUp(QObject *parent)
    : QObject(parent)
{ }

CustomerSearchCatchUp &CustomerSearchCatchUp::instance()
{
    if (!g_instance)
        g_instance = new CustomerSearchCatchUp(nullptr);
    return *g_instance;
}

CustomerSearchCatchUp *CustomerSearchCatchUp::create(QQmlEngine *, QJSEngine *)
{
    auto *self = &instance();
    QQmlEngine::setObjectOwnership(self, QQmlEngine::CppOwnership);
    return self;
}

QString CustomerSearchCatchUp::text() const
{
    if (!m_running)
        return {};
    return translate(
        QStringLiteral("Müşteri araması hazırlanıyor… %{0}"), { QString::number(m_percent) });
}

void CustomerSearchCatchUp::show(bool running, int percent)
{
    if (running == m_running && percent == m_percent)
        return;
    m_running = running;
    m_percent = percent;
    emit changed();
}

QCoro::Task<void> CustomerSearchCatchUp::run(db::DatabaseHandle database)
{
    if (m_active)
        co_return;
    m_active = true;
    QElapsedTimer took;
    took.start();
    int batches = 0;
    qint64 start = -1;
    // The jobs' commits leave the log to a checkpoint between them (database/wal_checkpoints.h).
    auto deferring = database.job([](db::SqliteConnection &c) { db::deferWalCheckpoints(c); });
    const bool deferred = (co_await deferring).isSuccess();
    for (;;) {
        // One batch in a transaction of its own: a screen's reading waits for one batch at
        // most, never for the whole catch-up.
        auto batch = database.transaction(
            [](db::SqliteConnection &c) { return db::catchUpCustomerSearchGrams(c); },
            { AppFailure(translate(QStringLiteral("Müşteri araması hazırlanamadı")),
                QStringLiteral("customer_search_catch_up_failed")) });
        const Result<db::CustomerSearchBacklog> left = co_await batch;
        if (left.isFailure()) {
            logLine(QStringLiteral("⚠️ ") + left.failure().toString());
            break;
        }
        ++batches;
        if (deferred) {
            auto between = checkpointBetweenJobs(database);
            co_await between;
        }
        // The segment each batch writes is merged in bounded steps, each a job of its own, as
        // far as merging is due: no level of the gram index fills up and is merged whole inside
        // a later commit.
        bool merged = true;
        for (bool due = true; due;) {
            auto merge = database.transaction(
                [](db::SqliteConnection &c) {
                    return db::mergeCustomerSearchGrams(
                        c, db::kCustomerSearchMergePages, db::kCustomerSearchMergeJobMs);
                },
                { AppFailure(translate(QStringLiteral("Müşteri araması hazırlanamadı")),
                    QStringLiteral("customer_search_catch_up_failed")) });
            const Result<bool> step = co_await merge;
            if (step.isFailure()) {
                logLine(QStringLiteral("⚠️ ") + step.failure().toString());
                merged = false;
                break;
            }
            due = step.value();
            if (deferred) {
                auto between = checkpointBetweenJobs(database);
                co_await between;
            }
        }
        if (!merged)
            break;
        const qint64 behind = left.value().behind;
        if (behind == 0) {
            logLine(QStringLiteral("🔎 Müşteri araması hazır (%1 parti, %2 ms)")
                        .arg(batches)
                        .arg(took.elapsed()));
            break;
        }
        // Only a catch-up longer than the first batch is shown; its share is of what was behind
        // after that batch.
        if (start < 0)
            start = behind + db::kCustomerSearchCatchUpBatch;
        // What is behind is partly an estimate: the share shown never goes back.
        show(true,
            std::max(m_percent, int(std::clamp<qint64>(100 * (start - behind) / start, 0, 99))));
    }
    if (deferred) {
        auto resuming = database.job([](db::SqliteConnection &c) { db::resumeWalCheckpoints(c); });
        co_await resuming;
    }
    show(false, 0);
    m_active = false;
}

} // namespace kp
