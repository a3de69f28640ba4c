/*
 * Drives the spoken cash sale screen: a tap starts the recording, the next one stops it, and the
 * audio then becomes a transcript, the transcript lines, and the lines a queued sale once the user
 * accepts them. Saving is a separate step that loads the catalogue and runs the queue. The slots
 * start coroutines in the background, and m_processing marks the stretches when one of them waits
 * for recognition or saving. Since the object can be deleted during such a wait, each coroutine
 * holds a QPointer to it and touches members again only after checking that.
 */
#include "features/smart_entry/voice_cash_sale_state.h"

#include "core/background_task.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/ledger/transaction_repository.h"
#include "features/products/product_repository.h"
#include "features/smart_entry/audio_capture_device.h"
#include "features/smart_entry/program_microphone.h"
#include "features/smart_entry/smart_entry_session.h"
#include "features/smart_entry/transcription_service.h"
#include "features/smart_entry/voice_ledger_parser.h"
#include "features/smart_entry/voice_recorder.h"

#include <QFile>
#include <QPointer>

#include <cmath>

namespace kp {

namespace {

/// The quantity as the screen shows it: cut to a whole number (1.5 shows as 1).
QString wholeQuantity(double quantity)
{
    // Only the text is cut. The item keeps its full quantity, and totals are worked out from that.
    return QString::number(qint64(std::trunc(quantity)));
}

} // namespace

// Connects the state to the running app. The transcription service and the parser are not chosen
// here: where their ports are null, the process-wide instances are used at the call.
VoiceCashSaleState::Ports VoiceCashSaleState::appPorts()
{
    Ports p;
    p.microphone = programMicrophone();
    p.businessId = currentVoiceBusinessId;
    p.sector = currentVoiceSector;
    p.userId = voiceWritingUserId;
    p.catalogue = []() -> QCoro::Task<QList<CatalogueProduct>> {
        ProductQuery query;
        query.businessId = currentVoiceBusinessId().value_or(QString());
        auto reading = ProductRepository::instance()->getProducts(query);
        const Result<QVector<db::Product>> rows = co_await reading;
        QList<CatalogueProduct> products;
        if (rows.isFailure())
            co_return products;
        // Inactive products are left out, so a spoken name cannot match one and take stock from
        // it.
        for (const db::Product &row : rows.value())
            if (row.isActive)
                products.append({ row.id, row.name, row.unit });
        co_return products;
    };
    p.writeCashSale = [](CashSaleInput input) {
        return TransactionRepository::instance()->createCashSale(std::move(input));
    };
    return p;
}

VoiceCashSaleState::VoiceCashSaleState(QObject *parent)
    : VoiceCashSaleState(appPorts(), parent)
{ }

// The recorder and the queue are built from m_ports, not from the parameter, which has been moved
// from by then. m_ports must therefore stay declared before both in the class.
VoiceCashSaleState::VoiceCashSaleState(Ports ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
    , m_recorder(std::make_unique<VoiceRecorder>(m_ports.microphone, m_ports.clock))
    , m_queue(m_ports.clock, m_ports.ids)
{
    connect(m_recorder.get(), &VoiceRecorder::recordingChanged, this,
        &VoiceCashSaleState::recordingChanged);
    // The text under the button follows the recording.
    connect(m_recorder.get(), &VoiceRecorder::recordingChanged, this,
        &VoiceCashSaleState::permissionChanged);
    QPointer<VoiceCashSaleState> self(this);
    // A recording left running ends as if the user had tapped.
    m_recorder->setOnLimit([self] {
        // toggleRecording starts a recording when none is running, so without the isRecording
        // check a limit arriving just after the user stopped would begin a new one.
        if (self && self->isRecording())
            startInBackground(self->toggleRecording(), QStringLiteral("Sesli satış kaydı: "));
    });
}

VoiceCashSaleState::~VoiceCashSaleState()
{
    m_recorder->dispose();
}

QString VoiceCashSaleState::microphoneText() const
{
    // The order decides the text: a missing microphone comes before everything else, and a running
    // recording before the wait for the permission answer.
    if (!recordingAvailable())
        return translate(QStringLiteral("Bu bilgisayarda ses kaydı kullanılamıyor"));
    if (isRecording())
        return translate(QStringLiteral("Dinliyorum...\nBitirmek için tekrar dokunun"));
    if (!m_permissionAnswered)
        return translate(QStringLiteral("Ses servisi başlatılıyor..."));
    return translate(QStringLiteral("Kayıt başlatmak için dokunun"));
}

QVariantList VoiceCashSaleState::itemRows() const
{
    QVariantList rows;
    for (const VoiceParsedItem &item : m_items)
        rows.append(QVariantMap { { QStringLiteral("quantityText"), wholeQuantity(item.quantity) },
            { QStringLiteral("name"), item.productName },
            { QStringLiteral("priceText"),
                translate(QStringLiteral("{0} x {1}"),
                    { formatMoney(item.unitPrice), wholeQuantity(item.quantity) }) },
            { QStringLiteral("totalText"), formatMoney(item.writtenTotal()) } });
    return rows;
}

QString VoiceCashSaleState::itemsTotalText() const
{
    // Added up from the same writtenTotal() the queue uses, so the screen shows what will be
    // queued rather than a plain quantity × price.
    double total = 0;
    for (const VoiceParsedItem &item : m_items)
        total += item.writtenTotal();
    return translate(QStringLiteral("Toplam: {0}"), { formatMoney(total) });
}

QVariantList VoiceCashSaleState::queueRows() const
{
    QVariantList rows;
    for (const PendingVoiceSale &sale : m_queue.sales()) {
        QStringList names;
        for (const VoiceParsedItem &item : sale.items)
            names.append(item.productName);
        rows.append(QVariantMap { { QStringLiteral("id"), sale.id },
            { QStringLiteral("countText"), QString::number(sale.items.size()) },
            { QStringLiteral("names"), names.join(QStringLiteral(", ")) },
            { QStringLiteral("timeText"), sale.createdAt.toString(QStringLiteral("HH:mm")) },
            { QStringLiteral("totalText"), formatMoney(sale.total) } });
    }
    return rows;
}

QString VoiceCashSaleState::waitingText() const
{
    return translate(QStringLiteral("{0} satış bekliyor"), { queuedCount() });
}

QCoro::Task<void> VoiceCashSaleState::start()
{
    // Once the permission has been answered, opening the screen again neither asks nor reports an
    // error a second time.
    if (!m_ports.microphone || m_permissionAnswered)
        co_return;
    QPointer<VoiceCashSaleState> self(this);
    auto asking = m_ports.microphone->hasPermission();
    const bool granted = co_await asking;
    // The object may have been deleted while the question was open; self is then null, and any
    // member access would be invalid.
    if (!self)
        co_return;
    m_permission = granted;
    m_permissionAnswered = true;
    emit permissionChanged();
    if (!granted)
        setError(translate(QStringLiteral("Mikrofon izni verilmedi. Ayarlar > Uygulamalar > "
                                          "Kalvoren+ > İzinler bölümünden mikrofon iznini açın.")));
}

void VoiceCashSaleState::open()
{
    startInBackground(start(), QStringLiteral("Sesli satış mikrofonu: "));
}

void VoiceCashSaleState::tapMicrophone()
{
    // While processing, a tap is ignored, because starting a recording clears the transcript and
    // items that the running step is about to fill.
    if (!recordingAvailable() || !m_permission || m_processing)
        return;
    startInBackground(toggleRecording(), QStringLiteral("Sesli satış kaydı: "));
}

void VoiceCashSaleState::recognize()
{
    startInBackground(recognizeProducts(), QStringLiteral("Sesli satış tanıma: "));
}

void VoiceCashSaleState::saveAll()
{
    startInBackground(saveQueuedSales(), QStringLiteral("Sesli satış kaydetme: "));
}

bool VoiceCashSaleState::isRecording() const
{
    return m_recorder->isRecording();
}

// One method for both taps: the recorder's state when it is called picks the half that runs. The
// first half ends once the recording has started; the second stops it and carries on through
// transcription to recognised lines.
QCoro::Task<void> VoiceCashSaleState::toggleRecording()
{
    QPointer<VoiceCashSaleState> self(this);
    if (!isRecording()) {
        // A new recording starts from nothing: lines recognised earlier but not yet queued are
        // dropped here, even if the start then fails.
        setTranscript({});
        setError({});
        setItems({});
        auto starting = m_recorder->start();
        const Result<bool> started = co_await starting;
        if (!self)
            co_return;
        // Two different outcomes: a Failure means that starting went wrong and carries a message,
        // while a success holding false is reported as missing permission.
        if (started.isFailure())
            emit errorShown(translate(
                QStringLiteral("Kayıt başlatılamadı: {0}"), { started.failure().message() }));
        else if (!started.value())
            emit errorShown(translate(QStringLiteral("Mikrofon izni gerekli")));
        co_return;
    }
    auto stopping = m_recorder->stop();
    const std::optional<QString> file = co_await stopping;
    if (!self)
        co_return;
    if (!file) {
        emit errorShown(translate(QStringLiteral("Kayıt alınamadı, tekrar deneyin")));
        co_return;
    }
    setProcessing(true);
    TranscriptionService &service
        = m_ports.transcription ? *m_ports.transcription : TranscriptionService::instance();
    // Only the path is passed, so parse stays false and the reply is text alone. The lines are
    // read afterwards by recognizeProducts, which can therefore be repeated without transcribing
    // again.
    auto transcribing = service.transcribeAudio(*file);
    const Result<TranscriptionResult> text = co_await transcribing;
    if (!self)
        co_return;
    setProcessing(false);
    if (text.isFailure()) {
        // The recording stays, so nothing said is lost.
        const QString message = text.failure().message();
        setError(message.isEmpty() ? translate(QStringLiteral("Ses çözümlenemedi")) : message);
        co_return;
    }
    // The service leaves the file alone, so it is deleted here, and only once the transcript has
    // arrived.
    QFile::remove(*file);
    setTranscript(text.value().transcript);
    // Processing was switched off above and is switched on again inside this call, so listeners
    // see it change between the two steps.
    auto recognizing = recognizeProducts();
    co_await recognizing;
}

QCoro::Task<void> VoiceCashSaleState::recognizeProducts()
{
    // Trimmed for the check and the parser only; the transcript shown and later queued keeps its
    // form.
    const QString text = m_transcript.trimmed();
    if (text.isEmpty()) {
        emit errorShown(translate(QStringLiteral("Henüz hiçbir şey söylemediniz")));
        co_return;
    }
    QPointer<VoiceCashSaleState> self(this);
    const QString sector = m_ports.sector ? m_ports.sector() : QString();
    setProcessing(true);
    setError({});
    VoiceLedgerParser &parser = m_ports.parser ? *m_ports.parser : VoiceLedgerParser::instance();
    auto parsing = parser.parse(sector.isEmpty() ? QStringLiteral("GENEL") : sector, text);
    const Result<VoiceParseResult> lines = co_await parsing;
    if (!self)
        co_return;
    setProcessing(false);
    // In the first two cases the items are left as they were, and the transcript stays in every
    // case, so recognition can be tried again without speaking.
    if (lines.isFailure())
        emit errorShown(lines.failure().message());
    else if (lines.value().items.isEmpty())
        emit errorShown(translate(QStringLiteral("Ürün tanınamadı, lütfen tekrar deneyin")));
    else
        setItems(lines.value().items);
}

void VoiceCashSaleState::addToQueue()
{
    if (m_items.isEmpty())
        return;
    // Both an unset port and a port that returns no business stop here, before anything is
    // cleared, so the lines can still be queued once a business is chosen.
    if (!m_ports.businessId || !m_ports.businessId()) {
        emit errorShown(translate(QStringLiteral("İşletme seçilmedi")));
        return;
    }
    // add returns nothing only for an empty list, which was ruled out above, so the result can be
    // dereferenced below.
    const auto sale = m_queue.add(m_items, m_transcript);
    // Cleared once queued, so a second tap finds no items and cannot queue the same lines twice.
    setItems({});
    setTranscript({});
    emit queueChanged();
    emit successShown(translate(QStringLiteral("{0} ürün kuyruğa eklendi ({1})"),
        { int(sale->items.size()), formatMoney(sale->total) }));
}

void VoiceCashSaleState::cancelItems()
{
    // The transcript stays, so recognize() can read the lines from it again.
    setItems({});
}

void VoiceCashSaleState::removeQueued(const QString &id)
{
    // The queue refuses an unknown id and any removal during a save run; the rows have not changed
    // then, and no signal is sent.
    if (m_queue.remove(id))
        emit queueChanged();
}

QCoro::Task<void> VoiceCashSaleState::saveQueuedSales()
{
    // The flag is shared with transcription and recognition, so a save requested during either is
    // ignored without a message.
    if (m_processing)
        co_return;
    if (m_queue.sales().isEmpty()) {
        emit errorShown(translate(QStringLiteral("Kaydedilecek satış yok")));
        co_return;
    }
    const std::optional<QString> business
        = m_ports.businessId ? m_ports.businessId() : std::nullopt;
    if (!business) {
        emit errorShown(translate(QStringLiteral("İşletme seçilmedi")));
        co_return;
    }
    QPointer<VoiceCashSaleState> self(this);
    setProcessing(true);
    // Loaded once per run, so every sale of the run is matched against the same list of products.
    auto loading = m_ports.catalogue();
    const QList<CatalogueProduct> catalogue = co_await loading;
    if (!self)
        co_return;
    auto saving = m_queue.saveAll(*business, m_ports.userId(), catalogue, m_ports.writeCashSale);
    const VoiceCashSaveReport report = co_await saving;
    if (!self)
        co_return;
    setProcessing(false);
    // Sent even after a failure, since the sales written before it have already left the queue. If
    // the third of three fails, saved is 2: the error is shown first, then the success message for
    // the two.
    emit queueChanged();
    if (report.failure) {
        const QString message = report.failure->message();
        emit errorShown(
            message.isEmpty() ? translate(QStringLiteral("Satış kaydedilemedi")) : message);
    }
    if (report.saved > 0)
        emit successShown(translate(QStringLiteral("{0} satış kaydedildi! Toplam: {1}"),
            { report.saved, formatMoney(report.savedTotal) }));
    if (!report.unmatchedNames.isEmpty())
        emit uncataloguedShown(report.unmatchedNames);
}

// Like the transcript and error setters, this signals only a real change, so callers may set the
// same value again freely.
void VoiceCashSaleState::setProcessing(bool processing)
{
    if (m_processing == processing)
        return;
    m_processing = processing;
    emit processingChanged();
}

void VoiceCashSaleState::setTranscript(const QString &text)
{
    if (m_transcript == text)
        return;
    m_transcript = text;
    emit transcriptChanged();
}

void VoiceCashSaleState::setError(const QString &message)
{
    if (m_error == message)
        return;
    m_error = message;
    emit errorMessageChanged();
}

// Unlike the other setters this one does not compare: each call sends itemsChanged, also when an
// empty list replaces an empty one.
void VoiceCashSaleState::setItems(QList<VoiceParsedItem> items)
{
    m_items = std::move(items);
    emit itemsChanged();
}

} // namespace kp
