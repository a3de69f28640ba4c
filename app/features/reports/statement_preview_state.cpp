/*
 * Drives a statement preview: a changed customer or option queues one render, which lays out the
 * PDF, writes it into a temporary folder and gives the page its URL. Saving and printing go
 * through runAction, which renders again instead of reusing the preview's file. Each coroutine
 * takes a life token before its first co_await and tests it before touching members afterwards,
 * since the page may close meanwhile. Overlapping renders are told apart by m_renders, while
 * m_busy keeps a second save or print from starting during the first one's render.
 */
#include "features/reports/statement_preview_state.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "core/ledger_event_sink.h"
#include "core/translation_service.h"
#include "ui/desktop_file_saver.h"
#include "ui/document_printer.h"

#include "database/database_handle.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace kp {

StatementPreviewState::StatementPreviewState(QObject *parent)
    : ScreenStateBase(parent)
{
    // m_canPrint stays false until the answer arrives, so printDocument does nothing before then.
    startInBackground(askPrinter(), QStringLiteral("⚠️ Yazıcı sorulamadı: "));
}

StatementPreviewState::~StatementPreviewState() = default;

void StatementPreviewState::setCustomerId(const QString &id)
{
    if (id == m_customerId)
        return;
    m_customerId = id;
    emit requestChanged();
    scheduleRender();
}

void StatementPreviewState::setOptions(const QVariant &options)
{
    // The parsed options are compared, not the variants, so two arguments that parse alike cause
    // neither a signal nor a render.
    const StatementOptions parsed = StatementOptions::fromArgument(options);
    if (parsed == m_options)
        return;
    m_options = parsed;
    emit requestChanged();
    scheduleRender();
}

void StatementPreviewState::scheduleRender()
{
    // The page sets the customer and the options one after the other: one render follows both.
    if (m_renderQueued)
        return;
    m_renderQueued = true;
    // A zero timer fires once control is back in the event loop, after both setters have run. With
    // this as its context, the call is dropped if the state is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the reload, so a change arriving while that render runs can queue the
        // next one.
        m_renderQueued = false;
        reload();
    });
}

void StatementPreviewState::reload()
{
    // Options set before the customer end here; setting the customer later queues the render that
    // counts.
    if (m_customerId.isEmpty())
        return;
    startInBackground(render(), QStringLiteral("❌ Döküm oluşturulamadı: "));
}

// Gathers the members and the session's business as they are at the moment of the call; a change
// made during a render reaches only the next one.
StatementRequest StatementPreviewState::request() const
{
    StatementRequest r;
    r.customerId = m_customerId;
    r.businessId = session().businessId();
    r.businessName = session().businessName().isEmpty() ? QStringLiteral("Kalvoren+")
                                                        : session().businessName();
    r.currency = currency().isEmpty() ? QStringLiteral("TRY") : currency();
    r.options = m_options;
    return r;
}

void StatementPreviewState::setView(View view)
{
    if (view == m_view)
        return;
    m_view = view;
    emit viewChanged();
}

void StatementPreviewState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

QCoro::Task<> StatementPreviewState::render()
{
    const auto life = alive();
    // If render 1 is still waiting when new options start render 2, m_renders is 2; render 1 then
    // resumes with mine at 1 and leaves without touching the page.
    const int mine = ++m_renders;
    // Going through Rendering also makes a second failure in a row a change of view, so
    // viewChanged fires and the page reads the new failure text.
    setView(Rendering);
    db::AppDatabase *database = session().database();
    auto task = renderStatementPdf(database ? db::DatabaseHandle(database) : db::DatabaseHandle(),
        request(), session().clock().now().toLocalTime());
    const Result<StatementDocument> document = co_await task;
    // The life token is tested first, because m_renders must not be read once the object is gone.
    if (life.expired() || mine != m_renders)
        co_return;
    if (document.isFailure()) {
        // Set before the view, because failureText has no signal of its own and is announced by
        // viewChanged.
        m_failureText = translate(
            QStringLiteral("Döküm oluşturulamadı: {0}"), { document.failure().message() });
        setView(Failed);
        co_return;
    }
    // Created by the first render that succeeds and kept for later ones, whose files gather in it
    // until the folder is removed.
    if (!m_folder)
        m_folder = std::make_unique<QTemporaryDir>();
    // A new name for every render, so the view loads the new document instead of its cache.
    const QString path
        = QDir(m_folder->path()).filePath(QStringLiteral("onizleme_%1.pdf").arg(mine));
    QFile file(path);
    // A write that stores fewer bytes than the document has counts as a failure, as does a folder
    // that could not be created.
    if (!m_folder->isValid() || !file.open(QIODevice::WriteOnly)
        || file.write(document.value().pdf) != document.value().pdf.size()) {
        m_failureText = translate(QStringLiteral("Döküm oluşturulamadı: {0}"),
            { translate(QStringLiteral("Önizleme dosyası yazılamadı")) });
        setView(Failed);
        co_return;
    }
    // Closing flushes the buffered bytes, so the file is complete before the view gets its URL.
    file.close();
    m_customerName = document.value().customerName;
    m_fileName = document.value().fileName;
    m_documentUrl = QUrl::fromLocalFile(path);
    // One signal announces the title, file name and URL, so all three are set first; the view
    // turns to Shown only after that.
    emit documentChanged();
    setView(Shown);
}

void StatementPreviewState::save()
{
    if (m_busy || m_customerId.isEmpty())
        return;
    startInBackground(runAction(Action::save), QStringLiteral("❌ Döküm kaydedilemedi: "));
}

void StatementPreviewState::printDocument()
{
    if (m_busy || m_customerId.isEmpty() || !m_canPrint)
        return;
    startInBackground(runAction(Action::print), QStringLiteral("❌ Döküm yazdırılamadı: "));
}

void StatementPreviewState::showFailure(const QString &reason) const
{
    showError(translate(QStringLiteral("Döküm oluşturulamadı: {0}"), { reason }));
}

QCoro::Task<> StatementPreviewState::runAction(Action action)
{
    const auto life = alive();
    // Set before the first co_await, so a second click on save or print already finds the guard
    // closed.
    setBusy(true);
    db::AppDatabase *database = session().database();
    auto task = renderStatementPdf(database ? db::DatabaseHandle(database) : db::DatabaseHandle(),
        request(), session().clock().now().toLocalTime());
    const Result<StatementDocument> document = co_await task;
    if (life.expired())
        co_return;
    // Cleared before the result is examined, so a failed render frees the buttons too.
    setBusy(false);
    // A failed save or print is said on the page: a button that silently does nothing looks
    // like a saved file to a hurried owner.
    if (document.isFailure()) {
        showFailure(document.failure().message());
        co_return;
    }
    const StatementDocument &d = document.value();
    if (action == Action::save) {
        const Result<QString> saved
            = DesktopFileSaver::instance()->saveToDesktopAndReveal(d.pdf, d.fileName);
        if (saved.isFailure()) {
            showFailure(saved.failure().message());
            co_return;
        }
        LedgerEventSink::analytics().recordReviewTrigger(QStringLiteral("paylasim"));
        co_return;
    }
    const Result<> printed = DocumentPrinter::instance().printPdf(d.pdf, d.fileName);
    // A print the user cancelled is no error and stays silent. A failure without a code becomes
    // the empty text here, which does not match, so it is shown.
    if (printed.isFailure()
        && printed.failure().code().value_or(QString()) != QLatin1String("print_cancelled"))
        showFailure(printed.failure().message());
}

QCoro::Task<> StatementPreviewState::askPrinter()
{
    const auto life = alive();
    // The worker captures only the printer, not this state, so the page may close while the
    // question is still open.
    DocumentPrinter *printer = &DocumentPrinter::instance();
    // The printing service may take a moment to answer: the action appears when it has.
    QFuture<bool> asked = QtConcurrent::run([printer] { return printer->canPrint(); });
    const bool can = co_await asked;
    if (life.expired() || can == m_canPrint)
        co_return;
    m_canPrint = can;
    emit canPrintChanged();
}

} // namespace kp
