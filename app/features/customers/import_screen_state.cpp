/*
 * Takes a picked file from reading through preview to writing. readFile() starts readFileFlow(),
 * which reads the text off the UI thread, checks it and stores text, name and result through
 * setFile(); importRecords() then starts importFlow(), which hands that stored text, not the
 * previewed records, to ImportService. m_busy keeps the two flows from overlapping. Both are
 * coroutines that may outlast the screen, so each takes a weak alive handle before its wait and
 * tests it before touching members again.
 */
#include "features/customers/import_screen_state.h"

#include "core/background_task.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "database/database_handle.h"
#include "features/customers/import_file_reader.h"
#include "features/customers/import_service.h"
#include "ui/clipboard_service.h"
#include "ui/snack_bars.h"

#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace kp {

namespace {

// The path is taken by value and copied into the lambda, so neither the suspended coroutine nor
// the worker depends on the caller's string.
QCoro::Task<Result<QString>> readOnWorker(QString path)
{
    auto future = QtConcurrent::run([path] { return readImportFile(path); });
    co_return co_await future;
}

/// The second line of a previewed record: its columns after "ad", "name: value" each.
QString previewDetail(const ImportRecord &record)
{
    QStringList parts;
    for (qsizetype i = 0; i < record.columns.size(); ++i) {
        if (record.columns.at(i) == QLatin1String("ad"))
            continue;
        // value(i) gives an empty string where at(i) would be out of range, should a record hold
        // fewer cells than columns.
        parts << record.columns.at(i) + QStringLiteral(": ") + record.values.value(i);
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace

ImportScreenState::ImportScreenState(QObject *parent)
    : ScreenStateBase(parent)
    , m_previewRecords(new ImportPreviewListModel(this))
    , m_database(std::make_unique<db::DatabaseHandle>())
    , m_backup(BackupUploader::instance())
    , m_readFile(readOnWorker)
{
    // canImport() is computed from m_busy and m_preview on each call, so bindings would keep an
    // old answer if these changes were not passed on as canImportChanged.
    connect(this, &ImportScreenState::busyChanged, this, &ImportScreenState::canImportChanged);
    connect(this, &ImportScreenState::fileChanged, this, &ImportScreenState::canImportChanged);
    connect(this, &ImportScreenState::errorChanged, this, &ImportScreenState::canImportChanged);
}

// Defined here because the header only forward-declares DatabaseHandle, and unique_ptr needs the
// complete type to delete it.
ImportScreenState::~ImportScreenState() = default;

QString ImportScreenState::kindName() const
{
    return m_kind == ImportKind::products ? QStringLiteral("products")
                                          : QStringLiteral("customers");
}

void ImportScreenState::setKindName(const QString &name)
{
    // Any name other than "products" selects customers.
    setKind(name == QLatin1String("products") ? ImportKind::products : ImportKind::customers);
}

void ImportScreenState::setKind(ImportKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    // A file read for the other kind is checked against the wrong columns.
    setFile(std::nullopt, std::nullopt, std::nullopt);
    // Emitted after the old file is dropped, so a listener never sees the new kind beside the
    // other kind's preview.
    emit kindChanged();
}

QString ImportScreenState::title() const
{
    return translate(m_kind == ImportKind::products ? QStringLiteral("Ürünleri içe aktar")
                                                    : QStringLiteral("Müşterileri içe aktar"));
}

bool ImportScreenState::ownerMayImport() const
{
    const QString user = session().signedInUserId();
    // Without the empty checks, a missing user id and a missing owner id would compare equal and
    // let nobody in particular import.
    return !user.isEmpty() && !session().businessId().isEmpty()
        && user == session().businessOwnerId();
}

QString ImportScreenState::ownerOnlyText() const
{
    return translate(QStringLiteral("Yalnız işletme sahibi toplu aktarım yapabilir."));
}

QString ImportScreenState::introText() const
{
    return translate(QStringLiteral(
        "Excel dosyanızı CSV UTF-8 olarak kaydedin ya da JSON dosyası seçin. Şablondaki alan "
        "adlarını kullanın. Mevcut kayıtlar değiştirilmez; eşleşen kayıt veya hatalı satır varsa "
        "aktarım durur."));
}

// The template separates cells with ";", which the CSV reader prefers when the first line holds
// one, so the price "25,50" stays a single cell.
QString ImportScreenState::csvTemplate() const
{
    // Column names and example cells are what the file itself holds: they stay as they are in
    // every language.
    if (m_kind == ImportKind::products)
        return QStringLiteral("ad;barkod;satis_fiyati;alis_fiyati;stok;birim;koli_adedi\n"
                              "Örnek ürün;8690000000001;25,50;20;100;adet;12");
    return QStringLiteral(
        "ad;telefon;eposta;adres\nÖrnek müşteri;05550000000;ornek@eposta.com;Örnek adres");
}

// Phone and barcode are quoted strings: as a bare JSON number, 05550000000 would be refused for
// its leading zero.
QString ImportScreenState::jsonTemplate() const
{
    if (m_kind == ImportKind::products)
        return QStringLiteral("[\n  {\n    \"ad\": \"Örnek ürün\",\n    \"barkod\": "
                              "\"8690000000001\",\n    \"satis_fiyati\": 25.5,\n    "
                              "\"alis_fiyati\": 20,\n    \"stok\": 100,\n    \"birim\": "
                              "\"adet\",\n    \"koli_adedi\": 12\n  }\n]");
    return QStringLiteral("[\n  {\n    \"ad\": \"Örnek müşteri\",\n    \"telefon\": "
                          "\"05550000000\",\n    \"eposta\": \"ornek@eposta.com\",\n    "
                          "\"adres\": \"Örnek adres\"\n  }\n]");
}

QString ImportScreenState::previewSummary() const
{
    if (!m_preview)
        return {};
    return countText(QStringLiteral("{0} geçerli kayıt"), m_preview->records.size())
        + QStringLiteral(" · ") + countText(QStringLiteral("{0} hata"), m_preview->errors.size());
}

QStringList ImportScreenState::previewErrors() const
{
    return m_preview ? m_preview->errors.mid(0, kShownErrors) : QStringList();
}

QString ImportScreenState::moreErrorsNote() const
{
    // Exactly 30 errors give no note, 31 do. The number is spelled out in the text, so a change of
    // kShownErrors needs a new text too; the same goes for kShownRecords and its note.
    if (!m_preview || m_preview->errors.size() <= kShownErrors)
        return {};
    return translate(QStringLiteral("İlk 30 hata gösteriliyor. Dosyayı düzelterek yeniden seçin."));
}

QString ImportScreenState::moreRecordsNote() const
{
    if (!m_preview || m_preview->records.size() <= kShownRecords)
        return {};
    return translate(QStringLiteral("Önizlemede ilk 20 kayıt gösteriliyor."));
}

QString ImportScreenState::importLabel() const
{
    return countText(
        QStringLiteral("{0} kaydı ekle"), m_preview ? int(m_preview->records.size()) : 0);
}

bool ImportScreenState::canImport() const
{
    // One faulty row is enough to block the import, however many valid records the preview counts.
    return !m_busy && m_preview && m_preview->importable();
}

void ImportScreenState::readFile(const QUrl &file)
{
    if (m_busy || file.isEmpty())
        return;
    // A QCoro task runs at once up to its first wait, so busy is already set when this call
    // returns and a second pick is ignored.
    startInBackground(readFileFlow(file), QStringLiteral("Dosya okunamadı: "));
}

QCoro::Task<> ImportScreenState::readFileFlow(QUrl file)
{
    setBusy(true);
    setError(std::nullopt);
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    const std::weak_ptr<int> alive = this->alive();
    auto read = m_readFile(path);
    const Result<QString> text = co_await read;
    // The screen may have been destroyed during the wait; from here on every step uses its
    // members.
    if (alive.expired())
        co_return;
    if (text.isFailure()) {
        // Drops the earlier file too, so its records cannot be imported while the error speaks of
        // the new one.
        setFile(std::nullopt, std::nullopt, std::nullopt);
        setError(translate(QStringLiteral("Dosya okunamadı: {0}"), { text.failure().message() }));
    } else {
        // Uses m_kind as it stands after the wait, so a kind switched during the read is the one
        // the file is checked against.
        ImportParseResult preview = validateImportFile(text.value(), m_kind);
        setFile(text.value(), QFileInfo(path).fileName(), std::move(preview));
    }
    // Comes last: canImport() stays false until the file and its preview are both in place.
    setBusy(false);
}

void ImportScreenState::importRecords()
{
    // Ownership is tested here as well as in the property the screen shows, and importFlow()
    // relies on m_fileText being set.
    if (m_busy || !m_fileText || !ownerMayImport() || !canImport())
        return;
    startInBackground(importFlow(), QStringLiteral("Toplu aktarım başarısız: "));
}

QCoro::Task<> ImportScreenState::importFlow()
{
    setBusy(true);
    setError(std::nullopt);
    // Copied before the wait, so the write and the backup concern the same business even if the
    // session changes meanwhile.
    const QString businessId = session().businessId();
    const QString userId = session().signedInUserId();
    const std::weak_ptr<int> alive = this->alive();
    // The backup is asked for even when the screen has closed meanwhile: taken before the wait.
    const std::shared_ptr<BackupUploader> backup = m_backup;
    // The service's coroutine uses the service's own members, so this local has to keep it alive
    // across the wait.
    auto service = std::make_shared<ImportService>(*m_database, session().clock(), session().ids());
    auto write = service->importRecords(businessId, m_kind, *m_fileText, userId);
    const Result<int> written = co_await write;
    // Stands before the alive check because the records are written whether or not the screen is
    // still open.
    if (written.isSuccess())
        startInBackground(runBackup(backup, businessId,
                              { QStringLiteral("☁️ İçe aktarılan kayıtlar yedekleniyor: "),
                                  QStringLiteral("✅ İçe aktarılan kayıtlar yedeklendi: ") }),
            QStringLiteral("⚠️ Yedekleme başarısız: "));
    if (alive.expired())
        co_return;
    // A failed import leaves m_fileText and m_preview untouched, so clearing busy makes the button
    // work again for another try.
    setBusy(false);
    if (written.isFailure()) {
        setError(translate(QStringLiteral("Aktarım tamamlanmadı. Hiçbir kayıt eklenmedi. {0}"),
            { written.failure().message() }));
        co_return;
    }
    showSnackBarFor(countText(QStringLiteral("{0} kayıt eklendi. Buluta gönderim sıraya alındı."),
                        written.value()),
        kNoticeMs);
    // Kept as the last step, since the receiver may close the screen; no member is used after it.
    emit closeRequested(true);
}

void ImportScreenState::copyTemplate()
{
    ClipboardService::instance().setText(csvTemplate());
    showSnackBarFor(translate(QStringLiteral(
                        "Örnek şablon kopyalandı. Örnek satırı kendi kayıtlarınızla değiştirin.")),
        kNoticeMs);
}

void ImportScreenState::setDatabase(const db::DatabaseHandle &database)
{
    m_database = std::make_unique<db::DatabaseHandle>(database);
}

void ImportScreenState::setBackupUploader(std::shared_ptr<BackupUploader> uploader)
{
    m_backup = std::move(uploader);
}

void ImportScreenState::setFileReader(FileReader reader)
{
    m_readFile = std::move(reader);
}

void ImportScreenState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void ImportScreenState::setError(std::optional<QString> error)
{
    // An unchanged text emits nothing, so clearing an error that is not there does not disturb
    // bindings.
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

// Text, name and preview change together, either all set or all none. The rows are replaced before
// fileChanged goes out, so a listener finds the list and the summary telling of the same file.
void ImportScreenState::setFile(std::optional<QString> text, std::optional<QString> name,
    std::optional<ImportParseResult> preview)
{
    m_fileText = std::move(text);
    m_fileName = std::move(name);
    m_preview = std::move(preview);
    QVector<ImportPreviewRow> rows;
    if (m_preview) {
        for (const ImportRecord &record : m_preview->records.mid(0, kShownRecords))
            rows << ImportPreviewRow { record.text(QStringLiteral("ad")), previewDetail(record) };
    }
    m_previewRecords->setRows(std::move(rows));
    emit fileChanged();
}

} // namespace kp
