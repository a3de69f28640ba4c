/*
 * Checks the text half of the import: CSV and JSON text becomes rows of cells, and those rows
 * become records or error messages. Nothing is read from disk or written to a ledger; a test hands
 * over a string and compares what comes back. The reader tests go through rowsOrError, which folds
 * a thrown format error into the row list, so good and bad inputs fit in one table. The validation
 * tests mostly compare the exact error list of validateImportFile, so the wording, order and line
 * numbers of messages are part of what they pin down.
 */
#include "features/customers/import_file_rules.h"
#include "features/customers/import_json_reader.h"
#include "support/qstring_printing.h"

#include <gtest/gtest.h>

using namespace kp;

namespace {

// The mark as one decoded character, not as its UTF-8 bytes. A test puts it in front of the
// header, where a mark left in place would make the first column something other than "ad".
const QString kBom = QString(QChar(0xFEFF));

/// The rows a reader makes of a text, or its format error's message as the only "row".
QList<QStringList> rowsOrError(QList<QStringList> (*read)(const QString &), const QString &text)
{
    // Only ImportFormatError becomes a row. Another exception type passes through to the test
    // framework and fails the test, so a wrong kind of error can't look like an expected one.
    try {
        return read(text);
    } catch (const ImportFormatError &e) {
        // One row with one cell, the same shape the tables write as { { "ERROR: ..." } }. Rows
        // read before the error are lost with the throw, so a bad second line leaves no trace of
        // the header.
        return { { QStringLiteral("ERROR: ") + e.message() } };
    }
}

QList<QStringList> csvOrError(const QString &text)
{
    return rowsOrError(parseImportCsv, text);
}

QList<QStringList> jsonOrError(const QString &text)
{
    return rowsOrError(importRecordsFromJson, text);
}

/// n customer rows "Müşteri i;05550000i" after the header.
QString customerFile(int rows)
{
    QString text = QStringLiteral("ad;telefon\n");
    // The number is padded to seven digits: i = 12 gives "Müşteri 12;05550000012". Names and
    // phones differ on each row, so the duplicate checks stay quiet and a test sees only the
    // effect of the row count. Row i sits on line i + 2 of the file.
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("Müşteri %1;0555%2\n").arg(i).arg(i, 7, 10, QLatin1Char('0'));
    return text;
}

} // namespace

// The parser hands cells back raw: spaces stay, blank lines stay as rows and the header gets no
// special check. The separator is picked once, from the first line, so "ad;x,y" followed by
// "A;b,c" splits on semicolons alone and keeps the commas inside the cells.
TEST(ImportCsv, CellsRowsQuotesAndLineEnds)
{
    struct Case
    {
        const char *what;
        QString text;
        QList<QStringList> rows;
    };
    const Case cases[] = {
        { "final line end adds no row", QStringLiteral("ad;telefon\nBakkal;0555\n"),
            { { "ad", "telefon" }, { "Bakkal", "0555" } } },
        { "CRLF is one line end", QStringLiteral("ad;telefon\r\nBakkal;0555\r\n"),
            { { "ad", "telefon" }, { "Bakkal", "0555" } } },
        { "a lone CR ends a line", QStringLiteral("ad\rA"), { { "ad" }, { "A" } } },
        { "comma when the first line has no semicolon", QStringLiteral("ad,telefon\nA,1"),
            { { "ad", "telefon" }, { "A", "1" } } },
        { "semicolon wins when the first line has one", QStringLiteral("ad;x,y\nA;b,c"),
            { { "ad", "x,y" }, { "A", "b,c" } } },
        { "separator inside quotes", QStringLiteral("ad;not\n\"a;b\";x"),
            { { "ad", "not" }, { "a;b", "x" } } },
        { "doubled quote gives one", QStringLiteral("ad\n\"say \"\"hi\"\"\""),
            { { "ad" }, { "say \"hi\"" } } },
        { "line end inside quotes stays in the cell", QStringLiteral("ad;x\n\"a\r\nb\";1\n"),
            { { "ad", "x" }, { "a\r\nb", "1" } } },
        { "blank middle line is a row of one empty cell", QStringLiteral("ad\n\nA\n"),
            { { "ad" }, { "" }, { "A" } } },
        { "empty quoted last cell is still a row", QStringLiteral("ad\n\"\""),
            { { "ad" }, { "" } } },
        { "cells keep their spaces", QStringLiteral("ad\n  A  "), { { "ad" }, { "  A  " } } },
        { "empty text has no rows", QString(), {} },
        { "formula-looking cells are plain text", QStringLiteral("ad\n=1+2\n@SUM(A1)"),
            { { "ad" }, { "=1+2" }, { "@SUM(A1)" } } },
        { "quote in the middle of a cell", QStringLiteral("ad\nA\"B"),
            { { "ERROR: CSV tırnak biçimi geçersiz" } } },
        { "text right after a closing quote", QStringLiteral("ad\n\"A\"B"),
            { { "ERROR: CSV tırnak biçimi geçersiz" } } },
        { "quote left open", QStringLiteral("ad\n\"A;B\n"),
            { { "ERROR: CSV içinde kapanmamış tırnak" } } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(csvOrError(c.text), c.rows) << c.what;
}

// A list of objects is flattened into the same shape as CSV: a header row, then one row per
// object. Columns appear in the order they are first met, so "adres", seen only in the second
// object, comes last and the first object gets an empty cell there.
TEST(ImportJson, TablesAndErrors)
{
    struct Case
    {
        const char *what;
        QString text;
        QList<QStringList> rows;
    };
    const Case cases[] = {
        { "English keys mapped, 20.0 read as 20",
            QStringLiteral(R"([{"name": "A", "price": 20.0}])"),
            { { "ad", "satis_fiyati" }, { "A", "20" } } },
        { "keys trimmed and lower-cased, columns in file order, missing cells empty",
            QStringLiteral(R"([{" Telefon ": "1", "AD": "x"}, {"ad": "y", "adres": null}])"),
            { { "telefon", "ad", "adres" }, { "1", "x", "" }, { "", "y", "" } } },
        { "numbers, booleans and big whole numbers as text",
            QStringLiteral(R"([{"ad": "x", "stok": 25.5, "barkod": 8690000000001, "b": true}])"),
            { { "ad", "stok", "barkod", "b" }, { "x", "25.5", "8690000000001", "true" } } },
        { "a nested list is found under an object",
            QStringLiteral(R"({"meta": {"v": 1}, "kayitlar": [{"isim": "A"}]})"),
            { { "ad" }, { "A" } } },
        { "escapes decoded",
            QStringLiteral(R"([{"ad": "\u015eeker \"1\"", "adres": "a\nb\t\/\\"}])"),
            { { "ad", "adres" }, { "Şeker \"1\"", "a\nb\t/\\" } } },
        { "an unknown escape", QStringLiteral(R"([{"ad": "\x41"}])"),
            { { "ERROR: JSON biçimi geçersiz" } } },
        { "a non-object element", QStringLiteral("[1, 2]"),
            { { "ERROR: JSON listesindeki her kayıt nesne olmalı" } } },
        { "ad and isim in one object", QStringLiteral(R"([{"ad": "A", "isim": "B"}])"),
            { { "ERROR: Aynı kayıtta \"ad\" alanı iki kez var" } } },
        { "the same key twice", QStringLiteral(R"([{"telefon": "1", "telefon": "2"}])"),
            { { "ERROR: Aynı kayıtta \"telefon\" alanı iki kez var" } } },
        { "a list value", QStringLiteral(R"([{"ad": ["A"]}])"),
            { { "ERROR: \"ad\" alanı düz değer olmalı" } } },
        { "an object without a list", QStringLiteral(R"({"ad": "A"})"),
            { { "ERROR: JSON bir kayıt listesi olmalı: [ { \"ad\": ... }, ... ]" } } },
        { "broken JSON", QStringLiteral(R"([{"ad": "A",}])"),
            { { "ERROR: JSON biçimi geçersiz" } } },
        { "trailing text", QStringLiteral(R"([{"ad": "A"}] x)"),
            { { "ERROR: JSON biçimi geçersiz" } } },
        { "unclosed list", QStringLiteral(R"([{"ad": "A"})"),
            { { "ERROR: JSON biçimi geçersiz" } } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(jsonOrError(c.text), c.rows) << c.what;
}

TEST(ImportJson, DeepNestingIsASyntaxErrorNotACrash)
{
    // The brackets balance, so depth is the one thing wrong with this text. A reader that recursed
    // without a limit could exhaust the stack here instead of returning.
    const QString deep = QString(100000, u'[') + QString(100000, u']');
    EXPECT_FALSE(readImportJson(deep).has_value());
    // Exactly the maximum depth must still pass, which makes the limit inclusive. readImportJson
    // is called directly because this text is sound as syntax but holds no record objects.
    const QString fine = QString(kImportJsonMaxDepth, u'[') + QString(kImportJsonMaxDepth, u']');
    EXPECT_TRUE(readImportJson(fine).has_value());
    EXPECT_EQ(jsonOrError(deep), (QList<QStringList> { { "ERROR: JSON biçimi geçersiz" } }));
}

// A problem with the file as a whole gives one message and no records, even where rows could also
// be faulted. The text past 2 MB, for instance, also holds a far too long name, yet only the size
// is reported.
TEST(ImportValidation, FileLevelErrorsAreTheOnlyError)
{
    struct Case
    {
        const char *what;
        QString text;
        ImportKind kind;
        QString error;
    };
    // Blank rows are skipped before their cells are counted: " " has one cell under a two-column
    // header and still brings no column-count error. Header names are compared without case, so
    // "ad;Ad" is a repeat. "[{" is recognised as JSON from its content, since validateImportFile
    // is given no file name.
    const Case cases[] = {
        { "header only", QStringLiteral("ad;telefon\n"), ImportKind::customers,
            "Dosyada veri satırı yok" },
        { "empty file", QString(), ImportKind::customers, "Dosyada veri satırı yok" },
        { "blank rows only", QStringLiteral("ad;telefon\n;\n \n"), ImportKind::customers,
            "Aktarılacak kayıt yok" },
        { "no ad column", QStringLiteral("isim;telefon\nA;1"), ImportKind::customers,
            "ad sütunu gerekli" },
        { "repeated header", QStringLiteral("ad;Ad\nA;B"), ImportKind::customers,
            "Sütun adları tekrar edemez" },
        { "products need a price column", QStringLiteral("ad;barkod\nA;1"), ImportKind::products,
            "satis_fiyati sütunu gerekli" },
        { "unknown columns listed in header order", QStringLiteral("ad;x,y;not;telefon\nA;1;2;3"),
            ImportKind::customers, "Tanınmayan sütun: x,y, not" },
        { "a customer file read as products", QStringLiteral("ad;satis_fiyati;telefon\nA;1;2"),
            ImportKind::products, "Tanınmayan sütun: telefon" },
        { "quote error", QStringLiteral("ad\nA\"B"), ImportKind::customers,
            "CSV tırnak biçimi geçersiz" },
        { "open quote", QStringLiteral("ad\n\"A"), ImportKind::customers,
            "CSV içinde kapanmamış tırnak" },
        { "broken JSON", QStringLiteral("[{"), ImportKind::customers, "JSON biçimi geçersiz" },
        { "5001 data rows", customerFile(5001), ImportKind::customers,
            "Tek dosyada en fazla 5000 kayıt aktarılabilir" },
        { "text past 2 MB", QStringLiteral("ad\n") + QString(kImportMaxChars, u'a'),
            ImportKind::customers, "Dosya en fazla 2 MB olabilir" },
    };
    for (const Case &c : cases) {
        const ImportParseResult r = validateImportFile(c.text, c.kind);
        // Comparing with a one-entry list checks the message and also that no second error came
        // with it.
        EXPECT_EQ(r.errors, QStringList { c.error }) << c.what;
        EXPECT_TRUE(r.records.isEmpty()) << c.what;
        EXPECT_FALSE(r.importable()) << c.what;
    }
}

// Validation normalises what the CSV parser leaves alone: the header "Ad" becomes "ad" and the
// cell " Bakkal " loses its spaces.
TEST(ImportValidation, ByteOrderMarkAndCrlfAreRead)
{
    const ImportParseResult r = validateImportFile(
        kBom + QStringLiteral("Ad;Telefon\r\n Bakkal ;0555\r\n"), ImportKind::customers);
    ASSERT_TRUE(r.errors.isEmpty()) << r.errors.join(u'\n').toStdString();
    // ASSERT rather than EXPECT, because the lines below index records[0] and must not run on an
    // empty list.
    ASSERT_EQ(r.records.size(), 1);
    EXPECT_EQ(r.records[0].lineNumber, 2);
    EXPECT_EQ(r.records[0].columns, (QStringList { "ad", "telefon" }));
    EXPECT_EQ(r.records[0].field("ad"), QStringLiteral("Bakkal"));
    EXPECT_EQ(r.records[0].field("telefon"), QStringLiteral("0555"));
    // The header has no "eposta" column, and field() answers that with nullopt.
    EXPECT_EQ(r.records[0].field("eposta"), std::nullopt);
}

TEST(ImportValidation, FiveThousandRowsPass)
{
    const ImportParseResult r = validateImportFile(customerFile(5000), ImportKind::customers);
    EXPECT_TRUE(r.errors.isEmpty());
    ASSERT_EQ(r.records.size(), 5000);
    EXPECT_EQ(r.records.last().lineNumber, 5001);
}

TEST(ImportValidation, CustomerRowErrors)
{
    // QString counts UTF-16 units, and "ş" is one unit but two bytes in UTF-8. The 200-letter name
    // takes 400 bytes and must pass, so the limit has to be measured in characters, not bytes.
    const QString longName = QString(201, u'ş');
    const QString maxName = QString(200, u'ş');
    const QString text = QStringLiteral("ad;telefon;eposta\n"
                                        "Bakkal;0555;\n" // 2 passes
                                        "bakkal;0555;\n" // 3 same name (case aside) and phone
                                        "Bakkal;0666;\n" // 4 same name, other phone: passes
                                        "Manav;0555;\n" // 5 phone seen before
                                        ";;\n" // 6 blank: skipped
                                        "Kasap;0777\n" // 7 one cell short
                                        " ;0888;x\n" // 8 no name
                             )
        + longName + QStringLiteral(";;\n") // 9 too long
        + maxName
        + QStringLiteral(";;\n" // 10 passes
                         "\"=HYPERLINK(\"\"x\"\")\";+90;@a\n"); // 11 passes, kept as typed
    const ImportParseResult r = validateImportFile(text, ImportKind::customers);
    EXPECT_EQ(r.errors,
        (QStringList { "Satır 3: Dosyada tekrarlanan kayıt", "Satır 5: Dosyada tekrarlanan telefon",
            "Satır 7: Sütun sayısı başlıkla uyuşmuyor", "Satır 8: Ad 1–200 karakter olmalı",
            "Satır 9: Ad 1–200 karakter olmalı" }));
    // Valid rows are kept beside the faulty ones and carry their own line numbers, so the result
    // has gaps where lines were refused or skipped.
    QList<int> lines;
    for (const ImportRecord &record : r.records)
        lines << record.lineNumber;
    EXPECT_EQ(lines, (QList<int> { 2, 4, 10, 11 }));
    EXPECT_EQ(r.records.last().field("ad"), QStringLiteral("=HYPERLINK(\"x\")"));
    EXPECT_EQ(r.records.last().field("telefon"), QStringLiteral("+90"));
    EXPECT_EQ(r.records.last().field("eposta"), QStringLiteral("@a"));
}

TEST(ImportValidation, ProductRowErrors)
{
    struct Case
    {
        QString row;
        QString error; // empty: the row passes
    };
    // The rows form one file, so M, N and m must stay in this order: N repeats only the barcode of
    // M, while m repeats its name as well, case aside, and gets the other message. Each row has
    // six semicolons for seven columns. Units are matched with case ("Adet" fails, "adet" passes),
    // and a comma is a decimal mark, but "1.234,50" with a thousands point is refused.
    const Case cases[] = {
        { "A;;25,50;20;100;adet;12", {} },
        { "B;;;;;;", {} }, // empty price, stock, unit and box: 0, 0, adet, 1
        { "C;;-1;;;;", "satis_fiyati sıfır veya pozitif sayı olmalı" },
        { "D;;1.234,50;;;;", "satis_fiyati sıfır veya pozitif sayı olmalı" },
        { "E;;abc;;;;", "satis_fiyati sıfır veya pozitif sayı olmalı" },
        { "F;;inf;;;;", "satis_fiyati sıfır veya pozitif sayı olmalı" },
        { "G;;1;x;;;", "alis_fiyati sıfır veya pozitif sayı olmalı" },
        { "H;;1;;-2;;", "stok sıfır veya pozitif sayı olmalı" },
        { "I;;1;;;Adet;", "Birim tanınmıyor" },
        { "J;;1;;;kg;0", "koli_adedi pozitif tam sayı olmalı" },
        { "K;;1;;;kg;2,5", "koli_adedi pozitif tam sayı olmalı" },
        { "L;;1000000000000;;;;", "Tutar çok büyük (en fazla 999.999.999.999,99)" },
        { "M;869;1;;;;", {} },
        { "N;869;1;;;;", "Dosyada tekrarlanan barkod" },
        { "m;869;1;;;;", "Dosyada tekrarlanan kayıt" },
    };
    QString text = QStringLiteral("ad;barkod;satis_fiyati;alis_fiyati;stok;birim;koli_adedi\n");
    QStringList expected;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        text += cases[i].row + u'\n';
        if (!cases[i].error.isEmpty())
            expected << QStringLiteral("Satır %1: %2").arg(i + 2).arg(cases[i].error);
    }
    const ImportParseResult r = validateImportFile(text, ImportKind::products);
    EXPECT_EQ(r.errors, expected);
    // The three rows that pass are A, B and M.
    EXPECT_EQ(r.records.size(), 3);
}

TEST(ImportValidation, ProductsPreviewOneValidThreeErrors)
{
    // One good row, then a negative price, an unknown unit and a price written as a word. The
    // header names only three columns, so barcode, purchase price, stock and box count may be left
    // out altogether.
    const QString text = QStringLiteral("ad;satis_fiyati;birim\n"
                                        "Çay;25,50;kg\n"
                                        "Şeker;-3;kg\n"
                                        "Un;10;çuval\n"
                                        "Tuz;on;adet\n");
    const ImportParseResult r = validateImportFile(text, ImportKind::products);
    EXPECT_EQ(r.records.size(), 1);
    EXPECT_EQ(r.errors,
        (QStringList { "Satır 3: satis_fiyati sıfır veya pozitif sayı olmalı",
            "Satır 4: Birim tanınmıyor", "Satır 5: satis_fiyati sıfır veya pozitif sayı olmalı" }));
    // One valid record is not enough: a file with errors is not importable, even in part.
    EXPECT_FALSE(r.importable());
}

TEST(ImportValidation, JsonFileGoesThroughTheSameChecks)
{
    // White space before the opening brace must not make the text count as CSV. Both objects stand
    // on the same line of the text, yet they are numbered 2 and 3: JSON records are numbered as
    // rows under a header. "price" and "fiyat" both land in satis_fiyati.
    const ImportParseResult r = validateImportFile(
        QStringLiteral(
            "  \n"
            R"({"urunler": [{"name": "A", "price": 20.0}, {"urun_adi": "B", "fiyat": -1}]})"),
        ImportKind::products);
    ASSERT_EQ(r.records.size(), 1);
    EXPECT_EQ(r.records[0].lineNumber, 2);
    EXPECT_EQ(r.records[0].field("satis_fiyati"), QStringLiteral("20"));
    EXPECT_EQ(r.errors, QStringList { "Satır 3: satis_fiyati sıfır veya pozitif sayı olmalı" });
}

// An empty cell has a default, 0 for an amount and 1 for a box count, while nullopt means the text
// was refused. Callers must keep an amount of 0.0 apart from nullopt.
TEST(ImportValidation, AmountsAndBoxCounts)
{
    EXPECT_EQ(importAmount(QString()), 0.0);
    EXPECT_EQ(importAmount(QStringLiteral("25,50")), 25.5);
    EXPECT_EQ(importAmount(QStringLiteral("0")), 0.0);
    EXPECT_EQ(importAmount(QStringLiteral("-0,01")), std::nullopt);
    EXPECT_EQ(importAmount(QStringLiteral("nan")), std::nullopt);
    EXPECT_EQ(importUnitsPerBox(QString()), 1);
    EXPECT_EQ(importUnitsPerBox(QStringLiteral("12")), 12);
    // A box count must be written as plain digits. A JSON 12.0 would not hit this rule, as the
    // JSON reader writes whole numbers without the fraction, the way it turns 20.0 into "20".
    EXPECT_EQ(importUnitsPerBox(QStringLiteral("12.0")), std::nullopt);
}
