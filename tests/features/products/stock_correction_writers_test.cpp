// Stock corrections from two programs on one ledger file: each correction reads the stock it
// replaces and writes the movement of the difference in one transaction, so the stock always
// equals the sum of its movements, however the two writers interleave.

#include "support/temp_dir.h"
#include "support/test_ledger.h"

#include "core/clock.h"
#include "database/record_statements.h"
#include "features/products/product_repository.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::db;

namespace {

const char *const kWriterFile = "KP_STOCK_WRITER_FILE";
const char *const kWriterSeed = "KP_STOCK_WRITER_SEED";
constexpr int kCorrectionsPerWriter = 300;

class RandomIds : public IdSource
{
public:
    QString newId() override { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
};

QProcess *startWriter(const QString &file, int seed)
{
    auto *writer = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kWriterFile), file);
    env.insert(QString::fromLatin1(kWriterSeed), QString::number(seed));
    writer->setProcessEnvironment(env);
    writer->setProcessChannelMode(QProcess::ForwardedChannels);
    writer->start(QCoreApplication::applicationFilePath(),
        { QStringLiteral(
            "--gtest_filter=StockCorrectionWriter.CorrectsTheStockOfTheFileItIsGiven") });
    return writer;
}

} // namespace

// The writer the test below starts twice: it corrects the product's stock again and again to
// values of its own. Run by itself (no file given) it has nothing to do.
TEST(StockCorrectionWriter, CorrectsTheStockOfTheFileItIsGiven)
{
    const QString file = qEnvironmentVariable(kWriterFile);
    if (file.isEmpty())
        GTEST_SKIP() << "started only by the two-writer test";
    const int seed = qEnvironmentVariableIntValue(kWriterSeed);
    SqliteConnection c(file);
    RandomIds ids;
    for (int i = 0; i < kCorrectionsPerWriter; ++i) {
        const double quantity = seed * 1000 + (i % 7) * 10;
        ASSERT_TRUE(ProductRepository::setStockQuantity(
            c, QStringLiteral("p1"), quantity, QStringLiteral("u1"), Clock::system().now(), ids));
    }
}

TEST(StockCorrection, TwoWriterProgramsLeaveTheStockEqualToItsMovements)
{
    test::TempDir dir;
    const QString file = dir.file(QStringLiteral("ledger.db"));
    {
        test::TestLedger ledger({ .path = file });
        ledger.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        ledger.sync([](SqliteConnection &c) {
            AppDatabase::insertBusiness(c, BusinessesCompanion::insert("b1", "u1", "Dükkan"));
            AppDatabase::insertProduct(c,
                ProductsCompanion::insert("p1", "u1", "b1", "Çay", 10.0, { .stockQuantity = 0.0 }));
        });
    }

    std::unique_ptr<QProcess> first(startWriter(file, 1));
    std::unique_ptr<QProcess> second(startWriter(file, 2));
    for (QProcess *writer : { first.get(), second.get() }) {
        ASSERT_TRUE(writer->waitForFinished(120000));
        ASSERT_EQ(writer->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(writer->exitCode(), 0);
    }

    SqliteConnection c(file);
    const auto row = c.query(QStringLiteral(
        "SELECT p.stock_quantity, "
        "  (SELECT COALESCE(SUM(CASE movement_type WHEN 'IN' THEN converted_quantity "
        "                       ELSE -converted_quantity END), 0) "
        "   FROM stock_movements WHERE product_id = p.id), "
        "  (SELECT COUNT(*) FROM stock_movements WHERE product_id = p.id) "
        "FROM products p WHERE p.id = 'p1'"));
    ASSERT_EQ(row.size(), 1);
    const double stock = row.at(0).at(0).toDouble();
    // Each writer's last correction is to 1050 or 2050; whichever came last stands.
    EXPECT_TRUE(stock == 1050 || stock == 2050) << stock;
    EXPECT_DOUBLE_EQ(row.at(0).at(1).toDouble(), stock)
        << "the movements add up to the stock they explain";
    EXPECT_GE(row.at(0).at(2).toInt(), kCorrectionsPerWriter);
}
