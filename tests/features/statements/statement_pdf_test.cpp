// The statement document read back: pdftotext finds every row once, the total bar carrying the
// computed figures and "Sayfa i / N" on every page; pdfinfo the title, author and creator. The
// layout rules by content choice, the page header after a table that ended on an earlier page,
// and the small text rules (file name, numbers, initials, payment methods) as tables.

#include "core/money.h"
#include "core/number_format.h"
#include "features/reports/statement_pdf.h"

#include "support/temp_dir.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kp;

namespace {

// Renders statements with StatementPdfBuilder and checks what pdftotext and pdfinfo read from the
// files; both programs must be installed where the tests run. A test builds StatementData from
// made-up entries, render() turns it into a file and a page count, and pageText() gives one page
// whose lines linesWith(), bare() and totalBars() pick apart. Page breaks follow from the layout,
// so two tests search for the row count they need. A program that does not start or outlasts 60
// seconds is recorded as a failure.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

/// The PDF written to a file of the folder.
QString writePdf(const test::TempDir &dir, const QByteArray &bytes, const QString &name)
{
    QFile f(dir.file(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // For a person's eyes: KP_SCREENSHOT_DIR keeps a copy (pdftoppm turns it into pages).
    if (const QString keep = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !keep.isEmpty()) {
        // QFile::copy does not overwrite, so an earlier copy has to go first.
        QFile::remove(keep + QLatin1Char('/') + name);
        QFile::copy(f.fileName(), keep + QLatin1Char('/') + name);
    }
    return f.fileName();
}

// The same page as first and last limits the output to it, counted from 1. -layout keeps the cells
// of a row on one line, on which linesWith() and totalBars() depend, and the final - sends the
// text to standard output.
QString pageText(const QString &path, int page)
{
    return run(QStringLiteral("pdftotext"),
        { QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
            QStringLiteral("-l"), QString::number(page), path, QStringLiteral("-") });
}

// Takes the rest of the line after the field's colon. A field that is not there gives an empty
// string, which toInt() in render() turns into 0 pages.
QString info(const QString &path, const QString &field)
{
    const QRegularExpression re(
        QStringLiteral("^%1:\\s+(.*)$").arg(field), QRegularExpression::MultilineOption);
    return re.match(run(QStringLiteral("pdfinfo"), { path })).captured(1).trimmed();
}

// Day 0 is 1 March 2025 and minute 0 is 08:00; at(40, 0), 10 April, serves as now and lies after
// the records of every test. QTime wraps at midnight, so minutes must stay below 960.
QDateTime at(int day, int minutes)
{
    return QDateTime(
        QDate(2025, 3, 1).addDays(day), QTime(8, 0).addSecs(60 * minutes), Qt::LocalTime);
}

/// `count` records: every fifth a payment, the others credit purchases of one named item.
QVector<StatementEntry> records(int count)
{
    QVector<StatementEntry> out;
    for (int i = 0; i < count; ++i) {
        StatementEntry e;
        // Six records a day. The minutes wrap at 600, so a long list is not wholly in time order:
        // records 70 and 71 share day 11, at minutes 590 and 7.
        e.date = at(i / 6, i * 17 % 600);
        e.documentNumber = QStringLiteral("N-%1").arg(i, 4, 10, QChar('0'));
        if (i % 5 == 4) {
            e.kind = EkstreTur::odeme;
            e.amount = 40 + i;
            e.paymentMethod = QStringLiteral("cash");
            e.note = QStringLiteral("Tahsilat-%1").arg(i, 3, 10, QChar('0'));
        } else {
            e.kind = EkstreTur::veresiye;
            // Steps of 1.25 have exact binary values, so sums over these amounts carry no rounding
            // error.
            e.amount = 12.5 + i * 1.25;
            // The number is padded to three digits so that no key is part of another: Urun-1 would
            // also be found in Urun-10.
            e.items = { { QStringLiteral("Urun-%1").arg(i, 3, 10, QChar('0')), 2, "adet",
                e.amount / 2, e.amount } };
        }
        out << e;
    }
    return out;
}

StatementHeader header()
{
    return { QStringLiteral("Yılmaz Bakkal"), QStringLiteral("0212 555 44 33"),
        QStringLiteral("Ayşe Kaya"), QStringLiteral("0532 111 22 33") };
}

// A failed render gives the default value: no path, 0 pages and no table end.
struct Rendered
{
    QString path;
    int pages = 0;
    std::optional<int> tableEnd;
};

// Pages are counted by pdfinfo in the finished file, while the table's last page comes from the
// builder and is asked for after render(). Calling this again with the same name replaces the
// file, as the searching tests do.
Rendered render(const test::TempDir &dir, const StatementData &data, const QString &name)
{
    StatementPdfBuilder builder(data, header(), QStringLiteral("TRY"), at(40, 0));
    const Result<QByteArray> bytes = builder.render();
    EXPECT_TRUE(bytes.isSuccess());
    if (bytes.isFailure())
        return {};
    Rendered r;
    r.path = writePdf(dir, bytes.value(), name);
    r.pages = info(r.path, QStringLiteral("Pages")).toInt();
    r.tableEnd = builder.tableEndPage();
    return r;
}

/// Lines whose text holds the word.
QStringList linesWith(const QString &text, const QString &word)
{
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (line.contains(word))
            out << line;
    return out;
}

/// The text without white space: the document's letter-spaced capitals ("T O P L A M") read
/// back whole.
QString bare(QString text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.remove(space);
}

/// The total bar's line, without white space: "TOPLAM" and then its figures.
QStringList totalBars(const QString &text)
{
    // The sign or ₺ right after TOPLAM sets the bar apart from the card labels, which begin
    // TOPLAMALIŞVERİŞ, and the ^ from a column bar that ends in TOPLAM.
    static const QRegularExpression bar(QStringLiteral("^TOPLAM[-₺]"));
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (bare(line).contains(bar))
            out << bare(line);
    return out;
}

} // namespace

TEST(StatementPdf, AHundredAndTwentyRowsReadBackOnceEachWithTheTotalsAndPageNumbers)
{
    test::TempDir dir;
    StatementOptions options;
    options.showProductLines = true;
    const QVector<StatementEntry> entries = records(120);
    const StatementData data = buildStatementData(options, entries, 75, at(40, 0));
    ASSERT_EQ(data.rows.size(), 120);
    const Rendered r = render(dir, data, QStringLiteral("long.pdf"));
    ASSERT_GT(r.pages, 1);

    QString all;
    for (int page = 1; page <= r.pages; ++page) {
        const QString text = pageText(r.path, page);
        EXPECT_EQ(linesWith(text, QStringLiteral("Sayfa %1 / %2").arg(page).arg(r.pages)).size(), 1)
            << "page " << page;
        // From page 2 on, the page header names the customer and the business.
        if (page > 1) {
            EXPECT_FALSE(linesWith(text, QStringLiteral("Ayşe Kaya")).isEmpty());
            EXPECT_FALSE(linesWith(text, QStringLiteral("Yılmaz Bakkal")).isEmpty());
        }
        all += text;
    }
    for (int i = 0; i < 120; ++i) {
        // Payments are known by their note and purchases by their item, 24 and 96 of them. A count
        // of 1 over the joined pages catches a row lost at a page break as well as one printed
        // twice.
        const QString key = i % 5 == 4 ? QStringLiteral("Tahsilat-%1").arg(i, 3, 10, QChar('0'))
                                       : QStringLiteral("Urun-%1").arg(i, 3, 10, QChar('0'));
        EXPECT_EQ(all.count(key), 1) << key.toStdString();
    }
    // The total bar: the bought and paid sums of the printed rows and the closing balance,
    // each as the sum the test takes over the records.
    double bought = 0;
    // For these records bought is 96 × 12.5 + 1.25 × 5664 = 8280, paid is 24 × 40 + 1476 = 2436,
    // and the close 75 + 8280 - 2436 = 5919.
    double paid = 0;
    for (const StatementEntry &e : entries)
        (e.kind == EkstreTur::odeme ? paid : bought) += e.amount;
    const QStringList total = totalBars(all);
    ASSERT_EQ(total.size(), 1);
    // The bar was stripped of white space but the expected amounts were not, so this also relies
    // on formatMoney writing none.
    EXPECT_EQ(total[0],
        QStringLiteral("TOPLAM") + formatMoney(bought) + formatMoney(paid)
            + formatMoney(75 + bought - paid));
    EXPECT_DOUBLE_EQ(data.closingBalance, roundToKurus(75 + bought - paid));
    EXPECT_TRUE(all.contains(formatMoney(data.closingBalance)));
}

TEST(StatementPdf, AThreePageStatementEndsOnSayfa3Of3)
{
    test::TempDir dir;
    // If 40 rows ever filled more than three pages, the search would start too late; with no hit
    // below 120 the assertion after the loop fails on the last page count.
    int rows = 40;
    Rendered r;
    // The fewest rows that make three pages.
    for (; rows < 120; rows += 2) {
        r = render(
            dir, buildStatementData({}, records(rows), 0, at(40, 0)), QStringLiteral("three.pdf"));
        if (r.pages == 3)
            break;
    }
    ASSERT_EQ(r.pages, 3);
    EXPECT_TRUE(pageText(r.path, 3).contains(QStringLiteral("Sayfa 3 / 3")));
    EXPECT_TRUE(pageText(r.path, 1).contains(QStringLiteral("Sayfa 1 / 3")));
}

TEST(StatementPdf, TitleAuthorAndCreatorAreTheDocumentsInformation)
{
    test::TempDir dir;
    const Rendered r
        = render(dir, buildStatementData({}, records(3), 0, at(40, 0)), QStringLiteral("i.pdf"));
    EXPECT_EQ(info(r.path, QStringLiteral("Title")),
        QStringLiteral("Ayşe Kaya · Alışveriş ve ödeme dökümü"));
    EXPECT_EQ(info(r.path, QStringLiteral("Author")), QStringLiteral("Yılmaz Bakkal"));
    EXPECT_EQ(info(r.path, QStringLiteral("Creator")), QStringLiteral("Kalvoren+"));
    // The file stays one a reader takes whole: the rows are all there.
    EXPECT_TRUE(pageText(r.path, 1).contains(QStringLiteral("Urun-000")));
}

TEST(StatementPdf, TheColumnsTitleAndLastColumnFollowTheContent)
{
    const struct
    {
        EkstreIcerik content;
        QString title;
        QString columnBar;
        QStringList present;
        QStringList absent;
    } cases[] = {
        { EkstreIcerik::hepsi, "Alışveriş ve ödeme dökümü", "TARİHALDIKLARIALINANÖDENENKALANBORÇ",
            { "Urun-000", "Tahsilat-004" }, {} },
        { EkstreIcerik::alinanlar, "Alışveriş dökümü", "TARİHALDIKLARIALINANTOPLAM", { "Urun-000" },
            { "Tahsilat-004" } },
        { EkstreIcerik::odemeler, "Ödeme dökümü", "TARİHAÇIKLAMAÖDENENKALANBORÇ",
            { "Tahsilat-004" }, { "Urun-000" } },
    };
    for (const auto &c : cases) {
        test::TempDir dir;
        StatementOptions options;
        options.content = c.content;
        // A previous balance: the previous-balance row shows unless only purchases are listed.
        options.startDate = at(0, 0);
        QVector<StatementEntry> entries = records(10);
        // 26 February lies before the start, so this entry becomes the previous balance of 99 and
        // not a row.
        entries.prepend({ at(-3, 0), EkstreTur::veresiye, "N-OLD", 99, "cash" });
        const Rendered r = render(dir, buildStatementData(options, entries, 0, at(40, 0)), "c.pdf");
        const QString plain = pageText(r.path, 1);
        QString text;
        // Stripped line by line, since linesWith() needs the breaks; the title is looked for in
        // the plain text because it has spaces.
        for (const QString &line : plain.split(QLatin1Char('\n')))
            text += bare(line) + QLatin1Char('\n');
        EXPECT_TRUE(plain.contains(c.title)) << c.title.toStdString();
        const QStringList bars = linesWith(text, QStringLiteral("TARİH"));
        ASSERT_EQ(bars.size(), 1);
        EXPECT_EQ(bars[0], c.columnBar);
        for (const QString &word : c.present)
            EXPECT_TRUE(text.contains(word)) << word.toStdString();
        for (const QString &word : c.absent)
            EXPECT_FALSE(text.contains(word)) << word.toStdString();
        // The previous-balance card always; its row ("Önceki borç" a second time) not with
        // purchases only.
        EXPECT_EQ(
            text.count(QStringLiteral("Öncekiborç")), c.content == EkstreIcerik::alinanlar ? 0 : 1);
        // The card has its label in capitals and the row does not, so a case-sensitive count tells
        // the two apart.
        EXPECT_EQ(text.count(QStringLiteral("ÖNCEKİBORÇ")), 1);
    }
}

TEST(StatementPdf, AnOverpaidCloseShowsFazlaOdemeWithoutSignAndTheBarWithIt)
{
    test::TempDir dir;
    const QVector<StatementEntry> entries { { at(1, 0), EkstreTur::veresiye, "A", 10 },
        { at(2, 0), EkstreTur::odeme, "B", 22.5, "eft" },
        { at(3, 0), EkstreTur::odeme, "C", 0.0001, "" } };
    const StatementData data = buildStatementData({}, entries, 0, at(40, 0));
    // 10 - 22.5 - 0.0001 = -12.5001, rounded to whole kuruş. The tiny payment is there for its
    // empty method, which reads "Ödeme yapıldı", and does not move the printed figures.
    ASSERT_DOUBLE_EQ(data.closingBalance, -12.5);
    const Rendered r = render(dir, data, QStringLiteral("over.pdf"));
    const QString text = pageText(r.path, 1);
    // The cards: "Fazla ödeme" in place of "Kalan borç", and 12.5 without its sign.
    QStringList labels;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (bare(line).startsWith(QStringLiteral("TOPLAMALIŞVERİŞ")))
            labels << bare(line);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0], QStringLiteral("TOPLAMALIŞVERİŞTOPLAMÖDENENFAZLAÖDEME"));
    // The cards stand above the table, so the first line with 22,50 is the cards' line and not the
    // payment's row.
    const QStringList figures = linesWith(text, formatMoney(22.5));
    ASSERT_FALSE(figures.isEmpty());
    EXPECT_TRUE(bare(figures[0]).endsWith(QStringLiteral("₺22,50₺12,50")))
        << figures[0].toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Ödeme · Havale / EFT")));
    EXPECT_TRUE(text.contains(QStringLiteral("Ödeme yapıldı")));
    const QStringList total = totalBars(text);
    ASSERT_EQ(total.size(), 1);
    EXPECT_TRUE(total[0].endsWith(formatMoney(-12.5))) << total[0].toStdString();
}

TEST(StatementPdf, APageAfterTheTableShowsTheNamesWithoutTheColumnBar)
{
    test::TempDir dir;
    // The fewest rows whose table ends on page 1 while the total bar moves to page 2.
    for (int rows = 5; rows < 60; ++rows) {
        const Rendered r = render(
            dir, buildStatementData({}, records(rows), 0, at(40, 0)), QStringLiteral("e.pdf"));
        if (r.tableEnd == 1 && r.pages == 2) {
            const QString second = pageText(r.path, 2);
            EXPECT_TRUE(second.contains(QStringLiteral("Ayşe Kaya")));
            EXPECT_EQ(totalBars(second).size(), 1);
            EXPECT_FALSE(bare(second).contains(QStringLiteral("TARİH")));
            // Page 1 must have the column bar, or its absence on page 2 would prove nothing.
            EXPECT_TRUE(bare(pageText(r.path, 1)).contains(QStringLiteral("TARİH")));
            return;
        }
    }
    // Reached when no count from 5 to 59 fits, so the test cannot pass without having looked at
    // such a page.
    FAIL() << "no row count put the total bar alone on page 2";
}

TEST(StatementPdf, NoRowsSaysSo)
{
    test::TempDir dir;
    const Rendered r
        = render(dir, buildStatementData({}, {}, 250, at(40, 0)), QStringLiteral("n.pdf"));
    const QString text = pageText(r.path, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Bu tarihlerde kayıt yok.")));
    EXPECT_TRUE(text.contains(QStringLiteral("Sayfa 1 / 1")));
    EXPECT_TRUE(text.contains(formatMoney(250)));
}

TEST(StatementTexts, FileNamesNumbersInitialsAndMethods)
{
    // A run of characters other than letters and digits becomes one underscore, and Turkish
    // letters stay. The dot of "Ltd." gives one and the separator before the date another, hence
    // two in a row.
    EXPECT_EQ(statementFileName(QStringLiteral("Çınar & Kalem Ltd."), QDate(2024, 3, 14)),
        QStringLiteral("dokum_Çınar_Kalem_Ltd__20240314.pdf"));
    EXPECT_EQ(statementFileName(QStringLiteral("__Ali__Veli"), QDate(2025, 1, 2)),
        QStringLiteral("dokum__Ali_Veli_20250102.pdf"));
    // The leading "../" shrinks to one underscore, and no slash is left in the name.
    EXPECT_EQ(statementFileName(QStringLiteral("../etc/passwd"), QDate(2025, 1, 2)),
        QStringLiteral("dokum__etc_passwd_20250102.pdf"));

    const struct
    {
        double value;
        int decimals;
        QString text;
    } numbers[] = { { 1234567.891, 2, "1.234.567,89" }, { -1500, 0, "-1.500" }, { 0.5, 2, "0,50" },
        { -0.001, 2, "0,00" }, { 999, 0, "999" } };
    for (const auto &n : numbers)
        EXPECT_EQ(formatGroupedNumber(n.value, n.decimals), n.text) << n.value;

    // Trailing zeros drop, as does the comma of a whole number, while three decimals are kept:
    // 0.125 reads 0,125.
    EXPECT_EQ(statementQuantityText(3), QStringLiteral("3"));
    EXPECT_EQ(statementQuantityText(1.5), QStringLiteral("1,5"));
    EXPECT_EQ(statementQuantityText(0.125), QStringLiteral("0,125"));
    EXPECT_EQ(statementQuantityText(1200.25), QStringLiteral("1.200,25"));

    // Turkish capitals keep the dot apart: i becomes İ and ı becomes I. Leading blanks are
    // skipped, and an empty name falls back to İ.
    EXPECT_EQ(initialLetter(QStringLiteral("  ilkay")), QStringLiteral("İ"));
    EXPECT_EQ(initialLetter(QStringLiteral("ışık")), QStringLiteral("I"));
    EXPECT_EQ(initialLetter(QStringLiteral("çarşı")), QStringLiteral("Ç"));
    EXPECT_EQ(initialLetter(QString()), QStringLiteral("İ"));

    // Known codes get a label, an empty method stays empty and an unknown one such as Çek comes
    // back as written.
    EXPECT_EQ(paymentMethodLabel(QString()), QString());
    EXPECT_EQ(paymentMethodLabel(QStringLiteral("cash")), QStringLiteral("Nakit"));
    EXPECT_EQ(paymentMethodLabel(QStringLiteral("credit_card")), QStringLiteral("Kart"));
    EXPECT_EQ(paymentMethodLabel(QStringLiteral("bank_transfer")), QStringLiteral("Havale / EFT"));
    EXPECT_EQ(paymentMethodLabel(QStringLiteral("Çek")), QStringLiteral("Çek"));
}
