#pragma once

// Saving a reviewed voice entry: the checks in the order the shop owner sees them, the second
// look at unusually large amounts, and one write of the whole entry: one credit sale for the
// customer, or in order mode one dealer order. The save id is made by the first attempt that
// writes and kept for every later one (also across screens that reopen the same review record),
// and both writers skip an id that exists, so pressing save twice, or again after an error,
// writes one entry.
//
//   VoiceReviewSave save;
//   if (const auto problem = VoiceReviewSave::entryProblem(hasCustomer, lines)) show(*problem);
//   if (VoiceReviewSave::needsLargeAmountConfirmation(lines) && !co_await askAgain()) co_return;
//   const Result<QString> id = co_await save.saveCredit(entry, write);

#include "core/priced_parts.h"
#include "core/result.h"
#include "features/ledger/ledger_writer.h"
#include "features/orders/order_repository.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class IdSource;

/// One reviewed line, as the review screen holds it.
struct VoiceReviewLine
{
    /// The product the line is linked to, none for a free line.
    std::optional<QString> productId {};
    QString name {};
    double quantity = 0;
    double unitPrice = 0;
    std::optional<QString> unit {};
    /// How sure the reading was, 0 to 1 (0 for a line typed in).
    double confidence = 0;
    /// The line's total as it was said ("3 ekmek 10 lira"), kept while its quantity and price
    /// stay as read; none when the total is quantity × unit price.
    std::optional<double> statedTotal {};

    /// What the writer will write for the line: the stated total, else quantity × unit price,
    /// to the kuruş.
    double total() const;
    /// The line as the writer's parts: one when its total is quantity × unit price, else the
    /// last unit carrying what the stated total leaves (partsCarryingTotal).
    QList<PricedPart> parts() const;
};

/// The reviewed entry to write.
struct VoiceReviewEntry
{
    QString businessId {};
    QString customerId {};
    QString userId {};
    QList<VoiceReviewLine> lines {};
    /// The transcript the lines were read from, kept in the note.
    QString transcript {};
};

class VoiceReviewSave : public QObject
{
    Q_OBJECT
    /// A write runs: the screen shows only its progress and may not be left.
    Q_PROPERTY(bool saving READ isSaving NOTIFY savingChanged)
public:
    using CreditWriter = std::function<QCoro::Task<Result<QString>>(CreditSaleInput)>;
    using OrderWriter = std::function<QCoro::Task<Result<QString>>(NewOrder)>;

    /// Above this total, or a line above maxPlainQuantity, the user is asked to look again.
    static constexpr double maxPlainTotal = 1'000'000;
    static constexpr double maxPlainQuantity = 100'000;

    explicit VoiceReviewSave(IdSource *ids = nullptr, QObject *parent = nullptr);

    /// The first reason the entry cannot be saved, as the user reads it; none when it can.
    static std::optional<QString> entryProblem(
        bool hasCustomer, const QList<VoiceReviewLine> &lines);
    /// Σ quantity × unit price of the lines: what the sheet, the check and the balance show is
    /// what is written.
    static double linesTotal(const QList<VoiceReviewLine> &lines);
    static bool needsLargeAmountConfirmation(const QList<VoiceReviewLine> &lines);

    /// Writes one credit sale under the save id; a second call while one runs fails with
    /// "save_running" and writes nothing.
    QCoro::Task<Result<QString>> saveCredit(VoiceReviewEntry entry, CreditWriter write);
    /// Writes one order under the save id.
    QCoro::Task<Result<QString>> saveOrder(VoiceReviewEntry entry, OrderWriter write);

    bool isSaving() const { return m_saving; }
    /// The id every attempt writes under; made by the first one.
    std::optional<QString> saveId() const { return m_saveId; }
    /// Continues with an id kept from before (a review record reopened after leaving).
    void setSaveId(const QString &id) { m_saveId = id; }

    /// "Ses kaydı ile eklendi\n\nOrijinal kayıt: {0}".
    static QString noteFor(const QString &transcript);

Q_SIGNALS:
    void savingChanged();

private:
    template <typename Write> QCoro::Task<Result<QString>> guarded(Write write);
    QString takeSaveId();
    void setSaving(bool saving);

    IdSource *m_ids;
    std::optional<QString> m_saveId;
    bool m_saving = false;
};

} // namespace kp
