#pragma once

// The server's rows of one shop for a first download big enough to span several batches of
// the download (customers, credit sales and payments, products with a wrong stock figure and
// their movements), and a backend over them that counts the rows it sends per table. Shared by
// the resume test and the child program it kills.

#include "sync_download/merge_fixture.h"
#include "sync_download/paged_backend.h"

#include <QHash>

#include <cmath>

namespace kp::test {

struct FirstDownloadShop
{
    static constexpr int customers = 3000;
    static constexpr int sales = 12000;
    static constexpr int products = 10;
    static constexpr int movements = 600;

    static QString stamp(qint64 micros)
    {
        return sync::serverMicrosText(secondsAt(12) * 1'000'000 + micros);
    }
    static QString customerId(int i)
    {
        return QStringLiteral("c%1").arg(i, 5, 10, QLatin1Char('0'));
    }

    /// A credit of i % 7 + 1 lira or, every third row, a payment of 1 lira.
    static bool isPayment(int sale) { return sale % 3 == 2; }
    static double amount(int sale) { return isPayment(sale) ? 1.0 : sale % 7 + 1; }

    /// The balance every copy must rebuild for the customer.
    static double balanceOf(int customer)
    {
        double balance = 0;
        for (int s = customer; s < sales; s += customers)
            balance += isPayment(s) ? -amount(s) : amount(s);
        return balance;
    }

    /// Every table's rows as the server holds them.
    static void fill(PagedBackend &backend)
    {
        backend.tables["businesses"] = { { { "id", "B" }, { "user_id", "U" }, { "name", "Dükkan" },
            { "updated_at", serverTime(8) }, { "server_updated_at", stamp(0) } } };
        qint64 at = 1;
        for (int i = 0; i < customers; ++i)
            backend.tables["customers"]
                << QJsonObject { { "id", customerId(i) }, { "user_id", "U" },
                       { "business_id", "B" }, { "name", QStringLiteral("Müşteri %1").arg(i) },
                       { "phone", QStringLiteral("0532%1").arg(i, 7, 10, QLatin1Char('0')) },
                       { "balance", 999.0 }, { "updated_at", serverTime(9) },
                       { "server_updated_at", stamp(at++) } };
        for (int i = 0; i < sales; ++i)
            backend.tables["sales"]
                << QJsonObject { { "id", QStringLiteral("s%1").arg(i, 6, 10, QLatin1Char('0')) },
                       { "user_id", "U" }, { "business_id", "B" },
                       { "customer_id", customerId(i % customers) },
                       { "sale_number", QStringLiteral("S-%1").arg(i) },
                       { "sale_type", isPayment(i) ? "payment" : "credit" },
                       { "total_amount", amount(i) }, { "sale_date", serverTime(10) },
                       { "updated_at", serverTime(10) }, { "server_updated_at", stamp(at++) } };
        for (int p = 0; p < products; ++p)
            backend.tables["products"]
                << QJsonObject { { "id", QStringLiteral("p%1").arg(p) }, { "user_id", "U" },
                       { "business_id", "B" }, { "name", QStringLiteral("Ürün %1").arg(p) },
                       { "sale_price", 10.0 }, { "stock_quantity", 12345.0 },
                       { "updated_at", serverTime(9) }, { "server_updated_at", stamp(at++) } };
        for (int m = 0; m < movements; ++m) {
            const bool in = m % 4 != 3;
            backend.tables["stock_movements"] << QJsonObject {
                { "id", QStringLiteral("m%1").arg(m, 4, 10, QLatin1Char('0')) }, { "user_id", "U" },
                { "business_id", "B" }, { "product_id", QStringLiteral("p%1").arg(m % products) },
                { "movement_type", in ? "IN" : "OUT" }, { "quantity", double(m % 5 + 1) },
                { "converted_quantity", double(m % 5 + 1) }, { "movement_date", serverTime(10) },
                { "updated_at", serverTime(10) }, { "server_updated_at", stamp(at++) }
            };
        }
    }

    /// The stock every copy must rebuild for the product: its movements' sum.
    static double stockOf(int product)
    {
        double stock = 0;
        for (int m = product; m < movements; m += products)
            stock += (m % 4 != 3 ? 1 : -1) * double(m % 5 + 1);
        return stock;
    }
};

/// A PagedBackend that counts the rows each table's answers carried and may tell each answer
/// as it goes out.
class CountingBackend : public PagedBackend
{
public:
    QCoro::Task<Result<QJsonValue>> rest(RestRequest request) override
    {
        auto answering = PagedBackend::rest(request);
        Result<QJsonValue> answer = co_await answering;
        if (answer.isSuccess()) {
            const int rows = int(answer.value().toArray().size());
            sent[request.table] += rows;
            if (onAnswer)
                onAnswer(request.table, rows);
        }
        co_return answer;
    }

    QHash<QString, int> sent;
    std::function<void(const QString &table, int rows)> onAnswer;
};

} // namespace kp::test
