#pragma once

// The global search screen ("/find"): the typed text waits for a pause of 300 ms before the
// app's one SearchProvider searches, so a shop owner typing "şahin" starts one search, not five;
// a blank field goes back to the start view at once. The hits are laid out here: up to five per
// kind under a title with "Tümünü Göster", or every hit of the chosen kind.
//
//   SearchScreenState { id: find }   Component.onCompleted: find.open()
//   find.text = "şahin"               // searches 300 ms after the last key

#include "features/search/search_provider.h"
#include "ui/gadget_row_list_model.h"
#include "ui/screen_state_base.h"

#include <QPointer>

namespace kp {

/// One row of the hit list: a kind's title, a hit, or the "Tümünü Göster" button.
struct SearchRow
{
    Q_GADGET
    /// "header", "hit" or "more".
    Q_PROPERTY(QString kind MEMBER kind)
    /// 0 products, 1 customers, 2 transactions.
    Q_PROPERTY(int type MEMBER type)
    Q_PROPERTY(QString rowId MEMBER rowId)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    /// A product's price, a customer's debt, a sale's total; empty for none.
    Q_PROPERTY(QString amountText MEMBER amountText)
    /// The amount in red (a debt, a credit sale).
    Q_PROPERTY(bool amountDanger MEMBER amountDanger)
    /// "Stok: {0}" of a product; empty otherwise.
    Q_PROPERTY(QString stockText MEMBER stockText)
    /// The stock is at or below its minimum: red.
    Q_PROPERTY(bool stockLow MEMBER stockLow)
public:
    QString kind;
    int type = 0;
    QString rowId, title, subtitle, amountText;
    bool amountDanger = false;
    QString stockText;
    bool stockLow = false;
    bool operator==(const SearchRow &) const = default;
};

class SearchRowListModel : public GadgetRowListModel<SearchRow>
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};

class SearchScreenState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The search field's text.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Everything read from the provider changes together.
    /// "initial", "searching", "loaded", "empty" or "error": which body shows.
    Q_PROPERTY(QString view READ view NOTIFY dataChanged)
    /// "\"{0}\" için sonuç yok".
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY dataChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY dataChanged)
    /// The chips show: the provider holds hits.
    Q_PROPERTY(bool hasHits READ hasHits NOTIFY dataChanged)
    /// "Tümü ({0})", "Ürünler ({0})", "Müşteriler ({0})", "İşlemler ({0})".
    Q_PROPERTY(QStringList chipTexts READ chipTexts NOTIFY dataChanged)
    /// The chosen chip: 0 all, 1 products, 2 customers, 3 transactions.
    Q_PROPERTY(int chosenChip READ chosenChip NOTIFY dataChanged)
    Q_PROPERTY(kp::SearchRowListModel *rows READ rows CONSTANT)

public:
    static constexpr int kDebounceMs = 300;
    static constexpr int kGroupSize = 5;

    explicit SearchScreenState(QObject *parent = nullptr);
    ~SearchScreenState() override;

    void setProvider(SearchProvider *provider);
    SearchProvider *provider() const;

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString view() const;
    QString emptyText() const;
    QString errorText() const;
    bool hasHits() const;
    QStringList chipTexts() const;
    int chosenChip() const;
    SearchRowListModel *rows() const { return m_rows; }

    /// Hands the provider the current business; nothing is searched.
    Q_INVOKABLE void open();
    /// The clear action: an empty field and the start view.
    Q_INVOKABLE void clear();
    Q_INVOKABLE void chooseChip(int chip);
    /// Opens the hit's detail screen.
    Q_INVOKABLE void openHit(int type, const QString &id);

Q_SIGNALS:
    void textChanged();
    void dataChanged();

private:
    void publish();
    void cancelPending();

    mutable QPointer<SearchProvider> m_provider;
    SearchRowListModel *m_rows;
    QString m_text;
    std::optional<Clock::TimerId> m_pending;
};

} // namespace kp
