// Turkish text in the database, through real HTTP: ilike takes Turkish case (ı/I, i/İ), the
// product-name suggestions fold as the app's own search does, and a database that cannot hold
// Turkish text is named at start.

#include "backend_fixture.h"

#include "database/search_text.h"
#include "pg_cluster.h"

#include <QJsonArray>
#include <QUrl>

using namespace kpb;
using namespace kpb::test;

namespace {

// The text is encoded as UTF-8 bytes, while the asterisk is left out of the encoding because it is
// the ilike wildcard: "şule ç*" becomes "%C5%9Fule%20%C3%A7*". The result is plain ASCII, so
// fromLatin1 loses nothing.
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "*"));
}

// The business and user ids must match the seedShop call of the test, whose owner's token reads
// these rows back.
QJsonObject customer(const QString &id, const QString &name)
{
    return row({ { "id", id }, { "user_id", "owner" }, { "business_id", "B" }, { "name", name },
        { "updated_at", "2025-01-31T09:15:02.000Z" },
        { "created_at", "2025-01-31T09:15:02.000Z" } });
}

} // namespace

TEST_F(BackendTest, IlikeMatchesTurkishCase)
{
    seedShop("B", "owner", "staff");
    seed("customers",
        { customer("c1", "Şule Çelik"), customer("c2", "DOĞAN ÖZTÜRK"), customer("c3", "İnci Işık"),
            customer("c4", "irfan ılgaz") });
    const QByteArray owner = tokenFor("owner");
    struct Case
    {
        QString pattern;
        QStringList ids;
    };
    // A pattern without an asterisk has to match the whole name, so "ŞULE ÇELİK" finds c1 only by
    // equality under Turkish case, while "*ışık" accepts whatever stands before the ending.
    const QList<Case> cases {
        { "şule ç*", { "c1" } }, // ş/Ş, ç/Ç
        { "ŞULE ÇELİK", { "c1" } }, { "*doğan*", { "c2" } }, // ğ/Ğ
        { "*öztürk", { "c2" } }, // ö/Ö, ü/Ü
        { "inci*", { "c3" } }, // i/İ
        { "*ışık", { "c3" } }, // ı/I
        { "İRFAN*", { "c4" } }, { "*ILGAZ", { "c4" } },
        { "ırfan*", {} }, // dotless ı is another letter than i
    };
    for (const Case &c : cases) {
        const Response r
            = get("/rest/v1/customers?select=id&order=id&name=ilike." + encoded(c.pattern), owner);
        // The status is checked before the rows: for "ırfan*" an error answer without rows would
        // otherwise look just like the expected empty list.
        ASSERT_EQ(r.status, 200) << qPrintable(c.pattern) << r.body.constData();
        QStringList ids;
        for (const QJsonValue &v : r.rows())
            ids.append(v.toObject().value("id").toString());
        // The request orders by id, so the two lists can be compared element by element.
        EXPECT_EQ(ids, c.ids) << qPrintable(c.pattern);
    }
}

TEST_F(BackendTest, ProductSuggestionsFoldTurkishLetters)
{
    // The catalogue names a product only once two businesses keep it: both shops keep them all.
    seedShop("B", "owner", "staff");
    seedShop("B2", "owner2", "staff2");
    // "Tuz" is in none of the expected lists. It shows that a query selects by its letters and
    // doesn't return the whole catalogue.
    const QStringList names { "Çay 1 kg", "çay demlik", "ŞEKER", "şeker pancarı", "YOĞURT",
        "yoğun krema", "ÖZEL SABUN", "özlem lokumu", "ÜZÜM", "üzüm sirkesi", "İNCİR", "incik",
        "ILIK SÜT", "ılık su", "Tuz" };
    QJsonArray products;
    // The business is part of the product id ("B-n0", "B2-n0"), which keeps the 15 names times two
    // shops as 30 separate rows.
    for (const QString business : { "B", "B2" }) {
        for (int i = 0; i < names.size(); ++i)
            products.append(row({ { "id", QStringLiteral("%1-n%2").arg(business).arg(i) },
                { "user_id", business == "B" ? "owner" : "owner2" }, { "business_id", business },
                { "name", names[i] }, { "sale_price", 5 } }));
    }
    seed("products", products);
    const QByteArray owner = tokenFor("owner");
    struct Case
    {
        const char *query;
        QStringList found;
    };
    // Each prefix is asked in lower and upper case with the same expected list. "ILI" is the
    // telling one: a plain lowercase gives "ili" with dotted letters, which does not begin "ılık
    // su".
    const QList<Case> cases {
        { "ça", { "Çay", "Çay 1 kg", "çay demlik" } },
        { "ÇA", { "Çay", "Çay 1 kg", "çay demlik" } },
        { "şe", { "ŞEKER", "şeker pancarı" } },
        { "ŞE", { "ŞEKER", "şeker pancarı" } },
        { "yoğ", { "YOĞURT", "yoğun krema" } },
        { "YOĞ", { "YOĞURT", "yoğun krema" } },
        { "öz", { "ÖZEL SABUN", "özlem lokumu" } },
        { "ÖZ", { "ÖZEL SABUN", "özlem lokumu" } },
        { "üz", { "ÜZÜM", "üzüm sirkesi" } },
        { "ÜZ", { "ÜZÜM", "üzüm sirkesi" } },
        { "inc", { "incik", "İNCİR" } },
        { "İNC", { "incik", "İNCİR" } },
        { "ılı", { "ILIK SÜT", "ılık su" } },
        { "ILI", { "ILIK SÜT", "ılık su" } },
    };
    for (const Case &c : cases) {
        const Response r = call("POST", "/rest/v1/rpc/urun_onerisi_ad",
            QJsonDocument(QJsonObject { { "p_metin", QString::fromUtf8(c.query) } })
                .toJson(QJsonDocument::Compact),
            owner);
        ASSERT_EQ(r.status, 200) << c.query << ' ' << r.body.constData();
        QStringList found;
        for (const QJsonValue &v : r.rows())
            found.append(v.toObject().value("ad").toString());
        // Both lists are sorted the same way, so the order of the rows is not part of the test. A
        // missing or repeated name still fails, since the lists would differ in length.
        found.sort(Qt::CaseSensitive);
        QStringList expected = c.found;
        expected.sort(Qt::CaseSensitive);
        EXPECT_EQ(found, expected) << c.query;
    }
}

TEST_F(BackendTest, TheDatabaseFoldIsTheAppsSearchFold)
{
    // Besides the Turkish letters the samples hold outer and doubled spaces, and the single
    // character "ﬁ", which some kinds of Unicode folding split into two letters.
    const QStringList samples { "Ç Ş Ö Ü Ğ İ ı I", "çşöüğiı", "  Yoğurt   1 kg ", "İSTANBUL",
        "ılık", "IĞDIR", "Şule Çelik", "ﬁle" };
    for (const QString &text : samples) {
        const auto r = db().exec("SELECT kp.search_fold($1)", { text.toUtf8() });
        ASSERT_TRUE(r);
        // The expected value comes from the app's own function, not from a literal, so a change to
        // either fold fails here until the other one follows.
        EXPECT_EQ(r->text(0, 0), kp::db::searchFold(text)) << qPrintable(text);
    }
}

TEST_F(BackendTest, ADatabaseThatCannotHoldTurkishTextIsNamedAtStart)
{
    // PostgreSQL accepts an encoding and locale other than the template's only when copying
    // template0, and the C locale goes with any encoding.
    ASSERT_TRUE(db().exec("CREATE DATABASE kp_ascii_check ENCODING 'SQL_ASCII'"
                          " LOCALE_PROVIDER libc LOCALE 'C'"
                          " TEMPLATE template0"));
    QString error;
    {
        // The inner block ends this connection before the drop below, because PostgreSQL refuses
        // to drop a database that still has a session.
        auto ascii
            = PgConnection::open(SharedCluster::instance().conninfo("kp_ascii_check"), &error);
        ASSERT_TRUE(ascii) << qPrintable(error);
        EXPECT_FALSE(PgCluster::checkDatabase(*ascii, &error));
        EXPECT_TRUE(error.contains("kp_ascii_check")) << qPrintable(error);
        EXPECT_TRUE(error.contains("UTF8")) << qPrintable(error);
    }
    db().exec("DROP DATABASE kp_ascii_check");
    error.clear();
    // The fixture's own database passes the same check, which shows that the refusal above depends
    // on the database examined.
    EXPECT_TRUE(PgCluster::checkDatabase(db(), &error)) << qPrintable(error);
}
