#pragma once

// The review of a spoken entry before it is written: the customer it is for (the spoken name
// matched against the business's customers, with a decision panel where the match is unsure,
// and a new customer opened from it), its lines (name, quantity, unit and price, editable, each
// linked to a product of the business where the name matches), the total as Σ quantity × price,
// and the save as one credit sale, or in order mode one dealer order, through VoiceReviewSave:
// each line keeps its product only when its unit converts into the product's, a line no product
// matches opens one, and the post-save sheet follows. While a save runs (and while its sheet is
// open) the screen shows only its progress and may not be left.
//
//   VoiceCreditReviewState { parseResult: page.parseResult; originalTranscript: ... }
//   state.start();             // customers and products loaded, the spoken name matched
//   state.chooseCustomer(id);  // a decision button
//   state.save();              // the sheet (prompts), then saved() and followUp(route, ...)

#include "database/rows/customer.h"
#include "database/rows/product.h"
#include "features/products/product_repository.h"
#include "features/smart_entry/spoken_name_matcher.h"
#include "features/smart_entry/voice_parse_result.h"
#include "features/smart_entry/voice_review_save.h"

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

Q_DECLARE_METATYPE(kp::VoiceParseResult)

namespace kp {

class ScreenPrompts;

class VoiceCreditReviewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The parse the lines and the spoken customer name come from (set once, at opening).
    Q_PROPERTY(QVariant parseResult READ parseResultValue WRITE setParseResult NOTIFY linesChanged)
    Q_PROPERTY(QString originalTranscript READ originalTranscript WRITE setOriginalTranscript NOTIFY
            transcriptChanged)
    /// Order mode: the save writes one dealer order.
    Q_PROPERTY(bool asOrder READ asOrder WRITE setAsOrder NOTIFY modeChanged)
    /// "Ses Kaydı Önizleme", "Sesli Sipariş" in order mode.
    Q_PROPERTY(QString title READ title NOTIFY modeChanged)
    /// A write runs: only its progress is shown and leaving is blocked.
    Q_PROPERTY(bool saving READ isSaving NOTIFY savingChanged)
    /// The customer side.
    Q_PROPERTY(bool resolving READ isResolving NOTIFY customerChanged)
    Q_PROPERTY(bool hasCustomer READ hasCustomer NOTIFY customerChanged)
    Q_PROPERTY(QString customerTitle READ customerTitle NOTIFY customerChanged)
    /// "Mevcut borç: {0}", or "Müşteri seçmek için dokunun" without a customer.
    Q_PROPERTY(QString customerDetail READ customerDetail NOTIFY customerChanged)
    /// The selected customer owes something (the detail in the error colour).
    Q_PROPERTY(bool customerOwes READ customerOwes NOTIFY customerChanged)
    /// "Sesten eşleşti": the customer is the one the voice matched on its own.
    Q_PROPERTY(bool matchedFromVoice READ matchedFromVoice NOTIFY customerChanged)
    /// The decision panel: shown, its title, text, kind ("warning", "info") and buttons (maps of
    /// label, action ("choose", "pick", "new"), customerId, filled).
    Q_PROPERTY(bool panelVisible READ panelVisible NOTIFY customerChanged)
    Q_PROPERTY(QString panelTitle READ panelTitle NOTIFY customerChanged)
    Q_PROPERTY(QString panelText READ panelText NOTIFY customerChanged)
    Q_PROPERTY(QString panelKind READ panelKind NOTIFY customerChanged)
    Q_PROPERTY(QVariantList panelButtons READ panelButtons NOTIFY customerChanged)
    /// The customer sheet's rows for the search text: id, name, initial, balanceText, owes,
    /// selected.
    Q_PROPERTY(QString customerSearch READ customerSearch WRITE setCustomerSearch NOTIFY
            customerSearchChanged)
    Q_PROPERTY(QVariantList customerRows READ customerRows NOTIFY customerSearchChanged)
    /// The lines: name, quantityText, priceText, totalText.
    Q_PROPERTY(QVariantList lineRows READ lineRows NOTIFY linesChanged)
    /// "Ürünler ({0})".
    Q_PROPERTY(QString linesHeader READ linesHeader NOTIFY linesChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY linesChanged)
    /// A customer is chosen and there is a line.
    Q_PROPERTY(bool canSave READ canSave NOTIFY customerChanged)
    /// A new customer is being written: the panel shows its progress instead of its buttons.
    Q_PROPERTY(bool creatingCustomer READ isCreatingCustomer NOTIFY customerChanged)
    /// The unit codes a line offers ("adet" ... "demet"), each a map of code and label.
    Q_PROPERTY(QVariantList unitChoices READ unitChoices CONSTANT)
    /// The post-save sheet.
    Q_PROPERTY(kp::ScreenPrompts *prompts READ prompts CONSTANT)
public:
    struct Ports
    {
        std::function<std::optional<QString>()> businessId {};
        std::function<QString()> userId {};
        /// The business's active customers in name order.
        std::function<QCoro::Task<QList<db::Customer>>(QString businessId)> customers {};
        VoiceReviewSave::CreditWriter writeCredit {};
        VoiceReviewSave::OrderWriter writeOrder {};
        /// The business's active, not deleted products in name order.
        std::function<QCoro::Task<QList<db::Product>>(QString businessId)> products {};
        /// Opens a product; its id, or none when it could not be written.
        std::function<QCoro::Task<std::optional<QString>>(NewProduct)> addProduct {};
        /// Opens a customer with the note; its id, or the failure with its message.
        std::function<QCoro::Task<Result<QString>>(
            QString businessId, QString name, QString userId, QString note)>
            createCustomer {};
    };

    explicit VoiceCreditReviewState(QObject *parent = nullptr);
    explicit VoiceCreditReviewState(Ports ports, QObject *parent = nullptr);
    static Ports appPorts();

    QVariant parseResultValue() const { return QVariant::fromValue(m_parse); }
    void setParseResult(const QVariant &value);
    void setParseResult(const VoiceParseResult &parse);
    QString originalTranscript() const { return m_transcript; }
    void setOriginalTranscript(const QString &text);
    bool asOrder() const { return m_asOrder; }
    void setAsOrder(bool asOrder);
    QString title() const;
    bool isSaving() const { return m_save.isSaving() || m_afterSave; }
    bool isResolving() const { return m_resolving; }
    bool hasCustomer() const { return m_selected.has_value(); }
    std::optional<db::Customer> selectedCustomer() const { return m_selected; }
    QString customerTitle() const;
    QString customerDetail() const;
    bool customerOwes() const;
    bool matchedFromVoice() const;
    bool panelVisible() const;
    QString panelTitle() const;
    QString panelText() const;
    QString panelKind() const;
    QVariantList panelButtons() const;
    QString customerSearch() const { return m_search; }
    void setCustomerSearch(const QString &text);
    QVariantList customerRows() const;
    const QList<VoiceReviewLine> &lines() const { return m_lines; }
    QVariantList lineRows() const;
    QString linesHeader() const;
    QString totalText() const;
    bool canSave() const;
    std::optional<CustomerMatchDecision> decision() const;
    bool isCreatingCustomer() const { return m_creatingCustomer; }
    QVariantList unitChoices() const;
    ScreenPrompts *prompts() const { return m_prompts; }
    const QList<db::Product> &products() const { return m_products; }

    /// Links the line to the product: its name, its unit where the line's is "adet", and its
    /// sale price unless keepPrice (or the product has none).
    void applyProductToLine(int row, const db::Product &product, bool keepPrice);
    /// Whether a line in the unit may be booked on the product (the unit converts).
    static bool isUnitCompatible(const db::Product &product, const QString &unit);
    /// The product and unit to write for each line, in line order: a linked or matched product
    /// when the line's unit converts into its unit, else none; a line no product matches opens
    /// one (once per name); a line "Veresiye" never has one.
    QCoro::Task<QList<QPair<std::optional<QString>, QString>>> resolveLineProducts(
        QString businessId, QString userId);
    /// Opens the customer of the name and selects it.
    QCoro::Task<void> createReviewCustomer(QString name);
    /// "Yeni müşteri aç" / "{0} adına aç": the name the dialog starts with.
    Q_INVOKABLE QString newCustomerStartName() const;
    Q_INVOKABLE void createCustomer(const QString &name);
    Q_INVOKABLE void setLineUnit(int row, const QString &unit);
    /// A product picked for a line from the list: linked with its sale price.
    Q_INVOKABLE void pickProductForLine(int row, const QString &productId);
    /// The products the line picker offers for the search text: id, name, detail.
    Q_INVOKABLE QVariantList productRows(const QString &search) const;
    VoiceReviewSave &reviewSave() { return m_save; }

    /// Loads the business's customers and matches the spoken name.
    QCoro::Task<void> load();
    Q_INVOKABLE void start();
    /// A decision button's choice: the customer is selected and the panel goes.
    Q_INVOKABLE void chooseCustomer(const QString &customerId);
    /// A customer taken from the sheet: selected; the match is kept.
    Q_INVOKABLE void pickCustomer(const QString &customerId);
    /// Opening the customer sheet: false (and the reason shown) when there is nothing to pick.
    Q_INVOKABLE bool canPickCustomer();
    /// Line edits; a text that is not a number leaves the value and says so.
    Q_INVOKABLE void setLineName(int row, const QString &name);
    Q_INVOKABLE void setLineQuantity(int row, const QString &text);
    Q_INVOKABLE void setLinePrice(int row, const QString &text);
    Q_INVOKABLE void removeLine(int row);
    Q_INVOKABLE void addLine();
    /// "ONAYLA VE KAYDET": the checks, the question for a large amount
    /// (largeAmountQuestion; the answer comes back through confirmSave), then the write.
    Q_INVOKABLE void save();
    Q_INVOKABLE void confirmSave();
    QCoro::Task<void> write();

Q_SIGNALS:
    void linesChanged();
    void transcriptChanged();
    void modeChanged();
    void savingChanged();
    void customerChanged();
    void customerSearchChanged();
    void errorShown(const QString &message);
    /// The second look at a large amount; the view answers through confirmSave.
    void largeAmountQuestion(const QString &message);
    /// The entry is written; the page closes with true.
    void saved();
    /// After saved(): the route the post-save sheet's answer leads to.
    void followUp(const QString &route, const QVariant &argument);

private:
    std::optional<db::Customer> customerById(const QString &id) const;
    QCoro::Task<void> loadProducts();
    std::optional<db::Product> matchedProduct(const VoiceReviewLine &line) const;
    QCoro::Task<void> afterSave(db::Customer customer, double total);
    QCoro::Task<void> writeEntry();
    QCoro::Task<void> openCustomer(QString name);
    void setSaving(bool saving);
    QString money(double amount) const;

    Ports m_ports;
    VoiceParseResult m_parse;
    QString m_transcript;
    bool m_asOrder = false;
    QList<VoiceReviewLine> m_lines;
    QList<db::Customer> m_customers;
    std::optional<CustomerMatch<db::Customer>> m_match;
    std::optional<db::Customer> m_selected;
    QString m_search;
    bool m_resolving = false;
    bool m_started = false;
    bool m_creatingCustomer = false;
    /// The post-save sheet is open: the screen stays in its saving view.
    bool m_afterSave = false;
    QList<db::Product> m_products;
    ScreenPrompts *m_prompts;
    VoiceReviewSave m_save;
};

} // namespace kp
