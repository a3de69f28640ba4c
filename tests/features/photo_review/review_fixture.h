#pragma once

// The photo review over a real ledger: the screen fixture's businesses, customers and session,
// a reading provider filled by a reading that answers at once, the review screen writing into
// the test ledger, and a backup that records when it was started and what the ledger held then.

#include "features/ledger_screens/screen_fixture.h"

#include "core/backup_uploader.h"
#include "features/smart_entry/ocr_review_page_state.h"
#include "features/smart_entry/ocr_review_screen_state.h"
#include "features/smart_entry/smart_reading_provider.h"
#include "support/await_task.h"

#include <memory>

namespace kp::test {

/// Counts backups and reads the ledger's sales at each one.
class RecordingBackup : public BackupUploader
{
public:
    explicit RecordingBackup(TestLedger &ledger)
        : m_ledger(ledger)
    { }
    std::optional<QString> currentUserId() const override { return QStringLiteral("u1"); }
    QCoro::Task<Result<int>> uploadAllExclusive(QString businessId) override
    {
        businesses.append(businessId);
        auto job = m_ledger.database().executor().run([](db::SqliteConnection &c) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt();
        });
        salesSeen.append(co_await job);
        co_return Success(0);
    }
    QStringList businesses;
    /// The sales committed when each backup ran.
    QList<int> salesSeen;

private:
    TestLedger &m_ledger;
};

inline OcrItem readItem(const char *name, double quantity, double unitPrice,
    double confidence = 0.9, std::optional<QString> unit = std::nullopt)
{
    OcrItem i;
    i.productName = QString::fromUtf8(name);
    i.quantity = quantity;
    i.unitPrice = unitPrice;
    i.totalPrice = quantity * unitPrice;
    i.confidence = confidence;
    i.unit = unit;
    i.originalLine = QString::fromUtf8(name) + QStringLiteral(" satırı");
    return i;
}

inline OcrTransaction readTransaction(
    std::optional<QString> customer, QList<OcrItem> items, QStringList unknown = {})
{
    OcrTransaction t;
    t.customerName = std::move(customer);
    t.items = std::move(items);
    t.unrecognizedLines = std::move(unknown);
    return t;
}

class ReviewFixture : public ScreenFixture
{
public:
    ReviewFixture()
    {
        screen.setProvider(&provider);
        ReviewSavePorts ports;
        ports.database = ledger.handle();
        ports.clock = &clock;
        ports.ids = &ids;
        ports.backup = backup;
        screen.setSavePorts(ports);
    }

    /// The provider holds the records of a reading of these transactions.
    void read(QList<OcrTransaction> transactions)
    {
        reading = OcrParseResult { true, std::move(transactions), std::nullopt };
        awaitTask(provider.readPhoto(QStringLiteral("sayfa.jpg")));
    }
    /// A page for the record at this position, started as the view starts it.
    std::unique_ptr<OcrReviewPageState> page(int index)
    {
        auto p = std::make_unique<OcrReviewPageState>();
        p->setScreen(&screen);
        p->setRecordKey(provider.records()[index].key);
        p->start();
        return p;
    }
    int sales() { return ledger.count(QStringLiteral("SELECT COUNT(*) FROM sales")); }
    QString snack() const { return SnackBars::instance().message(); }

    OcrParseResult reading;
    SmartReadingProvider provider { [this](QString, QString, QList<ReadingCatalogueEntry>,
                                        OcrProgressCallback) -> QCoro::Task<OcrParseResult> {
        OcrParseResult r = reading;
        co_return r;
    } };
    std::shared_ptr<RecordingBackup> backup = std::make_shared<RecordingBackup>(ledger);
    OcrReviewScreenState screen;
};

} // namespace kp::test
