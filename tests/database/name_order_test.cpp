// The names' sort keys: ordering by name_sort_key(name) must give exactly the order of
// "COLLATE TURKCE" (the list's order), ties and all, for the names a shop's book holds.

#include "database/name_order.h"
#include "database/sqlite_connection.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace kp::db;

namespace {

/// The rowids of table n in the order of `orderBy`.
QList<qint64> order(SqliteConnection &c, const QString &orderBy)
{
    QList<qint64> rows;
    for (const Row &r : c.query(QStringLiteral("SELECT rowid FROM n ORDER BY ") + orderBy))
        rows << r.value(QStringLiteral("rowid")).toLongLong();
    return rows;
}

/// Fills table n with the names, each as one row.
void fill(SqliteConnection &c, const QStringList &names)
{
    c.exec(QStringLiteral("DROP TABLE IF EXISTS n"));
    c.exec(QStringLiteral("CREATE TABLE n (name TEXT)"));
    for (const QString &name : names)
        c.execute(QStringLiteral("INSERT INTO n (name) VALUES (?)"), { name });
}

} // namespace

TEST(NameOrder, ListsNamesInTheTurkishAlphabetsOrder)
{
    // Each name is the one right after the name before it in the list's order.
    const QStringList ordered { "", "0 Bakkal", "10", "9", "Ali", "ali veli", "Ayşe", "Cem",
        "Çağla", "çiğdem", "Deniz", "Gül", "Ğ", "Hakan", "Irmak", "ısık", "Işık", "İbrahim",
        "ismail", "İsmail", "Oya", "Ömer", "Selim", "Şahin", "şule", "Uğur", "Ülkü", "Zeynep" };
    for (qsizetype i = 1; i < ordered.size(); ++i) {
        SCOPED_TRACE(ordered[i - 1].toStdString() + " < " + ordered[i].toStdString());
        EXPECT_LT(nameSortKey(ordered[i - 1]), nameSortKey(ordered[i]));
    }
    EXPECT_EQ(nameSortKey(u"Şahin"), nameSortKey(QStringLiteral("Şahin")));
    EXPECT_NE(nameSortKey(u"S\u0327ahin"), nameSortKey(u"Şahin"))
        << "one name decomposed: equal to the collator, apart by their code units";
}

TEST(NameOrder, OrdersEveryNameAsTheListsCollationDoes)
{
    SqliteConnection c(QStringLiteral(":memory:"));
    // Names made of the letters, marks and signs a book holds, short so that many share their
    // start and many are written twice (equal names are ordered by rowid both ways).
    const QStringList pieces { "a", "A", "b", "c", "C", "ç", "Ç", "g", "ğ", "Ğ", "h", "ı", "I", "i",
        "İ", "o", "ö", "Ö", "s", "ş", "Ş", "u", "ü", "Ü", "z", "â", "î", "û", " ", "  ", "-", ".",
        "'", "&", "0", "1", "9", "10", "\u0327", "\u0307", "\u00e9", "e\u0301", "é", "\U0001F600",
        "ß", "ä", "\u200b" };
    QRandomGenerator random(57);
    QStringList names { QString(), QStringLiteral("") };
    for (int i = 0; i < 6000; ++i) {
        QString name;
        const int length = int(random.bounded(7));
        for (int j = 0; j < length; ++j)
            name += pieces[int(random.bounded(qsizetype(pieces.size())))];
        names << name;
    }
    fill(c, names);
    EXPECT_EQ(order(c, QStringLiteral("name_sort_key(name), rowid")),
        order(c, QStringLiteral("name COLLATE TURKCE, rowid")));
    EXPECT_EQ(order(c, QStringLiteral("name_sort_key(name) DESC, rowid")),
        order(c, QStringLiteral("name COLLATE TURKCE DESC, rowid")));
    // Equal keys exactly for equal names.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(DISTINCT name_sort_key(name)) FROM n WHERE "
                                      "name IS NOT NULL"))
                  .toInt(),
        c.scalar(QStringLiteral("SELECT COUNT(DISTINCT name) FROM n")).toInt());
    EXPECT_TRUE(c.scalar(QStringLiteral("SELECT name_sort_key(NULL) IS NULL")).toBool());
}
