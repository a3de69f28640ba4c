// The import screen's state without a window: reading a picked file (size cap, strict UTF-8),
// the preview, the owner rule, and the import with its outcome.
#include "core/utils/language_guard.h"
#include "features/customers/import_file_reader.h"
#include "features/customers/import_screen_state.h"
#include "features/ledger_screens/screen_fixture.h"
#include "support/qstring_printing.h"
#include "support/temp_dir.h"
#include "ui/clipboard_service.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::ScreenFixture;
using kp::test::TempDir;

namespace {

/// Records the backups asked for.
class RecordingUploader : public BackupUploader
{
public:
    // Business ids in the order the uploads were asked for. An empty list means no backup was
    // requested, and the size shows whether it was asked for more than once.
    QStringList businesses;
    // The same id the tests sign in as the owner; "u2" plays the staff member.
    std::optional<QString> currentUserId() const override { return QStringLiteral("u1"); }
    QCoro::Task<Result<int>> uploadAllExclusive(QString businessId) override
    {
        businesses << businessId;
        co_return Success(0);
    }
};

QString writeFile(const TempDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.file(name);
    QFile file(path);
    // EXPECT, since ASSERT can't be used in a function that returns a value. The file is closed
    // when the QFile goes out of scope, so the bytes are on disk before the caller uses the path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

/// "ad;telefon" and n customers "Yeni i".
QByteArray customers(int n, int from = 1)
{
    // customers(2, 5) gives "Yeni 5;05320000005" and "Yeni 6;05320000006". A later file can start
    // at a higher number to avoid the names and phones of customers already imported.
    QByteArray text = "ad;telefon\n";
    for (int i = from; i < from + n; ++i)
        text += QStringLiteral("Yeni %1;0532%2\n").arg(i).arg(i, 7, 10, QLatin1Char('0')).toUtf8();
    return text;
}

// A screen state wired to a test session, ledger and recording uploader. Tests drive it as the
// screen would: read a file, look at the preview, then import.
class ImportScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.setSession(&f.session);
        state.setDatabase(f.ledger.handle());
        state.setBackupUploader(uploader);
    }

    // Reading finishes later, so this waits until the state is no longer busy. A failed ASSERT
    // here leaves only this helper and the test body goes on, which is why tests check canImport()
    // or the preview themselves afterwards.
    void read(const QString &path)
    {
        state.readFile(QUrl::fromLocalFile(path));
        ASSERT_TRUE(f.ledger.settleUntil([&] { return !state.busy(); }));
    }

    // Members are destroyed in reverse order, so the state goes first, while the session and
    // ledger it was given are still alive. Keep it declared last.
    ScreenFixture f;
    TempDir dir;
    std::shared_ptr<RecordingUploader> uploader = std::make_shared<RecordingUploader>();
    ImportScreenState state;
};

} // namespace

TEST(ImportFileReader, SizeCapAndStrictUtf8)
{
    TempDir dir;
    const QByteArray turkish = QStringLiteral("ad\nŞeker\n").toUtf8();
    QFile big(dir.file("big.csv"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize() sets the length without 3 MB of content having to be built in memory.
    ASSERT_TRUE(big.resize(3 * 1024 * 1024)); // 3 MB, refused on its reported size
    big.close();
    struct Case
    {
        const char *what;
        QString path;
        // Decides which branch of the loop checks the case: with text the read must succeed,
        // without it the message must match.
        std::optional<QString> text; // none: refused with `error`
        QString error;
    };
    // The cap is inclusive: kImportMaxBytes bytes pass and one more is refused. Bad UTF-8 must be
    // refused rather than replaced: a lone 0xDE, a lead byte 0xC5 with nothing after it, and the
    // overlong pair C0 AF. "\xDE" and "eker" are separate literals because a hex escape would
    // otherwise take the following "e" as a digit. The byte-order mark is gone from the text
    // returned.
    const Case cases[] = {
        { "3 MB", dir.file("big.csv"), std::nullopt, "Dosya en fazla 2 MB olabilir" },
        { "one byte past the cap", writeFile(dir, "over.csv", QByteArray(kImportMaxBytes + 1, 'a')),
            std::nullopt, "Dosya en fazla 2 MB olabilir" },
        { "exactly at the cap", writeFile(dir, "cap.csv", QByteArray(kImportMaxBytes, 'a')),
            QString(kImportMaxBytes, u'a'), {} },
        { "Windows-1254 Turkish letters",
            writeFile(dir, "ansi.csv",
                QByteArray("ad\n\xDE"
                           "eker\n")),
            std::nullopt,
            "Dosya UTF-8 biçiminde değil. Excel'de \"CSV UTF-8\" olarak kaydedip yeniden seçin." },
        { "a truncated sequence", writeFile(dir, "cut.csv", QByteArray("ad\n\xC5")), std::nullopt,
            "Dosya UTF-8 biçiminde değil. Excel'de \"CSV UTF-8\" olarak kaydedip yeniden seçin." },
        { "an overlong encoding", writeFile(dir, "long.csv", QByteArray("ad\n\xC0\xAF")),
            std::nullopt,
            "Dosya UTF-8 biçiminde değil. Excel'de \"CSV UTF-8\" olarak kaydedip yeniden seçin." },
        { "CSV UTF-8 with its byte-order mark",
            writeFile(dir, "bom.csv", QByteArray("\xEF\xBB\xBF") + turkish),
            QStringLiteral("ad\nŞeker\n"), {} },
        { "no such file", dir.file("missing.csv"), std::nullopt, "Dosya açılamadı" },
    };
    for (const Case &c : cases) {
        const Result<QString> r = readImportFile(c.path);
        if (c.text) {
            // The outcome is asserted before the value or the failure is taken out, so a wrong
            // outcome stops the test instead of reading the missing half.
            ASSERT_TRUE(r.isSuccess()) << c.what;
            EXPECT_EQ(r.value(), *c.text) << c.what;
        } else {
            ASSERT_TRUE(r.isFailure()) << c.what;
            EXPECT_EQ(r.failure().message(), c.error) << c.what;
        }
    }
}

TEST_F(ImportScreen, OnlyTheOwnerSeesTheImport)
{
    EXPECT_TRUE(state.ownerMayImport());
    // The session changes after it was given to the state, so ownerMayImport() has to answer from
    // the current user and not from a value kept at set-up.
    f.session.setSignedInUserId(QStringLiteral("u2")); // staff
    EXPECT_FALSE(state.ownerMayImport());
    f.session.setSignedInUserId(QString()); // no account
    EXPECT_FALSE(state.ownerMayImport());
    EXPECT_EQ(
        state.ownerOnlyText(), QStringLiteral("Yalnız işletme sahibi toplu aktarım yapabilir."));
    // Nothing is written for a user who is not the owner, even with a good file read.
    f.session.setSignedInUserId(QStringLiteral("u1"));
    read(writeFile(dir, "a.csv", customers(2)));
    ASSERT_TRUE(state.canImport());
    // The file was read by the owner and the user changes only now. importRecords() must therefore
    // check the owner itself; a good preview from earlier is not enough.
    f.session.setSignedInUserId(QStringLiteral("u2"));
    state.importRecords();
    // Settling gives a wrongly started write time to land, so that the zero count below means
    // something.
    f.ledger.settle();
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(f.customerCount(), 0);
}

TEST_F(ImportScreen, ProductPreviewWithErrorsKeepsImportDisabled)
{
    // Set before the read, because the checks depend on the kind: products need a price column and
    // customers don't.
    state.setKind(ImportKind::products);
    EXPECT_EQ(state.title(), QStringLiteral("Ürünleri içe aktar"));
    read(writeFile(dir, "urunler.csv",
        "ad;satis_fiyati;birim\nÇay;25,50;kg\nŞeker;-3;kg\nUn;10;çuval\nTuz;on;adet\n"));
    EXPECT_TRUE(state.hasPreview());
    EXPECT_EQ(state.fileName(), QStringLiteral("urunler.csv"));
    EXPECT_EQ(state.previewSummary(), QStringLiteral("1 geçerli kayıt · 3 hata"));
    EXPECT_EQ(state.previewErrors().size(), 3);
    EXPECT_FALSE(state.canImport());
    // The label counts the valid records even while errors keep the import disabled.
    EXPECT_EQ(state.importLabel(), QStringLiteral("1 kaydı ekle"));
    ASSERT_EQ(state.previewRecords()->count(), 1);
    // The first part is the name; the other columns follow as "column: value" with the value as
    // typed, so "25,50" keeps its comma.
    EXPECT_EQ(state.previewRecords()->row(0),
        (ImportPreviewRow {
            QStringLiteral("Çay"), QStringLiteral("satis_fiyati: 25,50 · birim: kg") }));
    // Called directly, past the disabled button: the state must refuse by itself while errors
    // remain.
    state.importRecords();
    f.ledger.settle();
    EXPECT_EQ(f.ledger.count(QStringLiteral("SELECT COUNT(*) FROM products")), 0);
}

TEST_F(ImportScreen, LongFilesShowTheFirstErrorsAndRecords)
{
    // 25 records and 31 errors are both above what the preview shows, 20 records and 30 errors.
    // The summary still gives the full counts; only the lists are cut.
    QByteArray text = customers(25);
    for (int i = 0; i < 31; ++i)
        text += "Eksik\n"; // one cell short
    read(writeFile(dir, "uzun.csv", text));
    EXPECT_EQ(state.previewSummary(), QStringLiteral("25 geçerli kayıt · 31 hata"));
    EXPECT_EQ(state.previewErrors().size(), ImportScreenState::kShownErrors);
    EXPECT_EQ(state.moreErrorsNote(),
        QStringLiteral("İlk 30 hata gösteriliyor. Dosyayı düzelterek yeniden seçin."));
    EXPECT_EQ(state.previewRecords()->count(), ImportScreenState::kShownRecords);
    EXPECT_EQ(state.moreRecordsNote(), QStringLiteral("Önizlemede ilk 20 kayıt gösteriliyor."));

    // A second read replaces the first preview completely. Two records and no errors are below
    // both limits, so both notes must become empty again.
    read(writeFile(dir, "kisa.csv", customers(2)));
    EXPECT_EQ(state.moreErrorsNote(), QString());
    EXPECT_EQ(state.moreRecordsNote(), QString());
    EXPECT_TRUE(state.canImport());
}

TEST_F(ImportScreen, AFailedReadClearsThePreviewAndWritesNothing)
{
    // A good preview comes first, so the checks below show that the failed read cleared it and
    // that it wasn't simply never there.
    read(writeFile(dir, "iyi.csv", customers(3)));
    ASSERT_TRUE(state.canImport());
    QFile big(dir.file("buyuk.csv"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(3 * 1024 * 1024));
    big.close();
    read(big.fileName());
    // The reader's own message, with the screen's prefix in front.
    EXPECT_EQ(state.error(), QStringLiteral("Dosya okunamadı: Dosya en fazla 2 MB olabilir"));
    EXPECT_FALSE(state.hasPreview());
    EXPECT_EQ(state.fileName(), QString());
    EXPECT_FALSE(state.canImport());
    state.importRecords();
    f.ledger.settle();
    EXPECT_EQ(f.customerCount(), 0);

    read(writeFile(dir, "ansi.csv",
        QByteArray("ad\n\xDE"
                   "eker\n")));
    EXPECT_TRUE(state.error().startsWith(QStringLiteral("Dosya okunamadı: Dosya UTF-8")));
    EXPECT_FALSE(state.canImport());
}

TEST_F(ImportScreen, ASuccessfulImportAsksForABackupAndCloses)
{
    read(writeFile(dir, "musteriler.csv", customers(12)));
    ASSERT_TRUE(state.canImport());
    EXPECT_EQ(state.importLabel(), QStringLiteral("12 kaydı ekle"));
    QSignalSpy closed(&state, &ImportScreenState::closeRequested);
    // Holding the database keeps the import from finishing, so the busy state can be looked at
    // before release() lets it go on.
    f.ledger.hold();
    state.importRecords();
    EXPECT_TRUE(state.busy());
    EXPECT_FALSE(state.canImport());
    state.readFile(QUrl::fromLocalFile(dir.file("musteriler.csv"))); // ignored while busy
    f.ledger.release();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return closed.count() == 1; }));
    // The signal's argument is true after a successful import.
    EXPECT_EQ(closed.at(0).at(0), QVariant(true));
    EXPECT_EQ(f.customerCount(), 12);
    EXPECT_EQ(SnackBars::instance().message(),
        QStringLiteral("12 kayıt eklendi. Buluta gönderim sıraya alındı."));
    // The backup is waited for separately, as the close signal alone doesn't show that the upload
    // has been asked for.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return uploader->businesses.size() == 1; }));
    EXPECT_EQ(uploader->businesses, QStringList { QStringLiteral("b1") });
}

TEST_F(ImportScreen, AFailedImportKeepsThePreviewAndSaysWhy)
{
    f.addCustomer(QStringLiteral("c1"), QStringLiteral("Yeni 7"));
    read(writeFile(dir, "on.csv", customers(10)));
    ASSERT_TRUE(state.canImport());
    QSignalSpy closed(&state, &ImportScreenState::closeRequested);
    state.importRecords();
    // Waiting for the message as well as for the idle state makes sure the outcome has been
    // reported before it is compared.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !state.busy() && !state.error().isEmpty(); }));
    EXPECT_EQ(state.error(),
        QStringLiteral("Aktarım tamamlanmadı. Hiçbir kayıt eklenmedi. Satır 8: mevcut kayıtla "
                       "eşleşiyor (Yeni 7). Kayıtlar değiştirilmedi."));
    EXPECT_TRUE(state.hasPreview());
    // The preview survives, so the user can try again without picking the file a second time.
    EXPECT_TRUE(state.canImport());
    EXPECT_EQ(closed.count(), 0);
    // Only the customer added beforehand. "Yeni 1" to "Yeni 6" stand before the clash and must not
    // be kept either: the import is all or nothing.
    EXPECT_EQ(f.customerCount(), 1);
    EXPECT_TRUE(uploader->businesses.isEmpty());
}

TEST_F(ImportScreen, TemplatesReadBackAsOneValidRecord)
{
    // Both templates of both kinds go through the real checks, so a template and the import rules
    // can't drift apart unnoticed.
    for (const ImportKind kind : { ImportKind::customers, ImportKind::products }) {
        state.setKind(kind);
        for (const QString &text : { state.csvTemplate(), state.jsonTemplate() }) {
            const ImportParseResult r = validateImportFile(text, kind);
            EXPECT_TRUE(r.importable()) << text.toStdString();
            EXPECT_EQ(r.records.size(), 1);
        }
    }
    // The loop ended on products, so this is the product header.
    EXPECT_EQ(state.csvTemplate().section(u'\n', 0, 0),
        QStringLiteral("ad;barkod;satis_fiyati;alis_fiyati;stok;birim;koli_adedi"));
}

TEST_F(ImportScreen, CopyingTheTemplatePutsTheKindsCsvOnTheClipboard)
{
    // Keeps the text in memory, so the test neither needs nor changes the system clipboard.
    class MemoryClipboard : public ClipboardService
    {
    public:
        QString held;
        void setText(const QString &text) override { held = text; }
        QString text() const override { return held; }
    } clipboard;
    // The service is given a pointer to a local object, so it must be reset before the test
    // returns. No ASSERT stands in between that could leave early and skip the reset.
    ClipboardService::setInstance(&clipboard);
    state.setKind(ImportKind::products);
    state.copyTemplate();
    ClipboardService::setInstance(nullptr);
    EXPECT_EQ(clipboard.held,
        QStringLiteral("ad;barkod;satis_fiyati;alis_fiyati;stok;birim;koli_adedi\n"
                       "Örnek ürün;8690000000001;25,50;20;100;adet;12"));
    EXPECT_EQ(SnackBars::instance().message(),
        QStringLiteral("Örnek şablon kopyalandı. Örnek satırı kendi kayıtlarınızla değiştirin."));
}

TEST_F(ImportScreen, ACancelledDialogChangesNothing)
{
    read(writeFile(dir, "a.csv", customers(2)));
    // Created after the first read, so that read's own busy changes aren't counted.
    QSignalSpy busy(&state, &ImportScreenState::busyChanged);
    // An empty URL is what a cancelled dialog hands over. The state must not even turn busy, and
    // the earlier preview stays.
    state.readFile(QUrl());
    f.ledger.settle();
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(state.fileName(), QStringLiteral("a.csv"));
    EXPECT_TRUE(state.canImport());
}

TEST_F(ImportScreen, LeavingDuringTheImportStillWritesAndBacksUp)
{
    // A separate state on the heap, since the fixture's own can't be destroyed halfway through a
    // test.
    auto leaving = std::make_unique<ImportScreenState>();
    leaving->setSession(&f.session);
    leaving->setDatabase(f.ledger.handle());
    leaving->setBackupUploader(uploader);
    leaving->readFile(QUrl::fromLocalFile(writeFile(dir, "m.csv", customers(3))));
    ASSERT_TRUE(f.ledger.settleUntil([&] { return leaving->canImport(); }));
    // Held before the import starts; otherwise the write might be over before the state is
    // destroyed and the test would prove nothing.
    f.ledger.hold();
    leaving->importRecords();
    leaving.reset(); // the screen closes while the writer waits for the database
    f.ledger.release();
    // The state can't be asked any more, so the shared uploader, which the fixture also holds,
    // shows when the work is done.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return uploader->businesses.size() == 1; }));
    EXPECT_EQ(f.customerCount(), 3);
}

TEST_F(ImportScreen, TheCountsReadInTheLanguagesSingularAndPlural)
{
    // One record is "1 record" in English, several are "records"; Turkish keeps one form.
    const struct
    {
        const char *language;
        int count;
        const char *summary;
        const char *label;
        const char *added;
    } cases[] = {
        { "en", 1, "1 valid record · 0 errors", "Add 1 record",
            "1 record added. Upload to the cloud is queued." },
        { "en", 3, "3 valid records · 0 errors", "Add 3 records",
            "3 records added. Upload to the cloud is queued." },
        { "tr", 1, "1 geçerli kayıt · 0 hata", "1 kaydı ekle",
            "1 kayıt eklendi. Buluta gönderim sıraya alındı." },
        { "tr", 2, "2 geçerli kayıt · 0 hata", "2 kaydı ekle",
            "2 kayıt eklendi. Buluta gönderim sıraya alındı." },
    };
    // First number for the next file. It runs 1, 2, 5, 6 and ends at 8, so the files share no
    // names or phones and a later import can't fail as a duplicate of an earlier one.
    int next = 1;
    for (const auto &c : cases) {
        // Lives for one round, so the preview, the import and the snack bar text are all made in
        // this language.
        kp::test::LanguageGuard language(QString::fromLatin1(c.language));
        const QString file = QStringLiteral("k%1.csv").arg(next);
        read(writeFile(dir, file, customers(c.count, next)));
        next += c.count;
        ASSERT_TRUE(state.canImport()) << state.error().toStdString();
        EXPECT_EQ(state.previewSummary(), QString::fromUtf8(c.summary)) << c.language << c.count;
        EXPECT_EQ(state.importLabel(), QString::fromUtf8(c.label)) << c.language << c.count;
        // A fresh spy each round, so waiting for a count of 1 can't be met by the close signal of
        // an earlier round.
        QSignalSpy closed(&state, &ImportScreenState::closeRequested);
        state.importRecords();
        ASSERT_TRUE(f.ledger.settleUntil([&] { return closed.count() == 1; }));
        EXPECT_EQ(SnackBars::instance().message(), QString::fromUtf8(c.added))
            << c.language << c.count;
    }
    // 1 + 3 + 1 + 2 = 7 customers, which equals next - 1.
    EXPECT_EQ(f.customerCount(), next - 1);
}
