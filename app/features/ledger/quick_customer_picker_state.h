#pragma once

// The quick entry's customer picker: a search over every customer of the business (by the
// customer search rule) and the two ways to a new customer: the typed name at once, or the
// full form. It writes nothing; the sheet closes with the user's choice.

#include "features/ledger/customer_match_list_model.h"
#include "ui/screen_state_base.h"

namespace kp {

// The base is named with its namespace so that the QML type registry records it, and the QML
// tools see the inherited properties (prompts, currency).
class QuickCustomerPickerState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The search text as typed.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    /// The matching customers.
    Q_PROPERTY(kp::CustomerMatchListModel *matches READ matches CONSTANT)
    /// The typed name may become a new customer ("\"{0}\" adıyla ekle").
    Q_PROPERTY(bool offerNewName READ offerNewName NOTIFY offerChanged)
    /// The offer row's title.
    Q_PROPERTY(QString offerTitle READ offerTitle NOTIFY offerChanged)
    /// The business has no customer yet.
    Q_PROPERTY(bool noCustomers READ noCustomers NOTIFY noCustomersChanged)
    /// The search field's hint.
    Q_PROPERTY(QString hint READ hint NOTIFY noCustomersChanged)
    /// The "no customer yet" line shows (no customers and no new name offered).
    Q_PROPERTY(bool showEmptyLine READ showEmptyLine NOTIFY showEmptyLineChanged)

public:
    explicit QuickCustomerPickerState(QObject *parent = nullptr);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    CustomerMatchListModel *matches() const { return m_matches; }
    bool offerNewName() const;
    QString offerTitle() const;
    bool noCustomers() const { return m_noCustomers; }
    QString hint() const;
    bool showEmptyLine() const { return m_noCustomers && !offerNewName(); }

    /// Loads the first matches (the sheet opened).
    Q_INVOKABLE void start();
    /// The answer of a tapped row.
    Q_INVOKABLE QVariant chooseRow(int row) const;
    /// The answer of the offer row: {"newName": trimmed typed name}.
    Q_INVOKABLE QVariant newNameRequest() const;
    /// The keyboard's done action: the new-name request when a name is offered and nothing
    /// matches, else null (the sheet stays).
    Q_INVOKABLE QVariant doneAction() const;

Q_SIGNALS:
    void searchTextChanged();
    /// offerNewName or offerTitle.
    void offerChanged();
    /// noCustomers and the hint that goes with it.
    void noCustomersChanged();
    void showEmptyLineChanged();

private:
    /// The values computed from the search, as last announced.
    struct Shown
    {
        bool offerNewName = false;
        QString offerTitle;
        bool noCustomers = false;
        bool showEmptyLine = false;
    };
    Shown computeShown() const;
    /// Announces each computed value that differs from the last announcement.
    void publish();
    QCoro::Task<> search();

    QString m_searchText;
    CustomerMatchListModel *m_matches;
    bool m_exactNameExists = false;
    bool m_noCustomers = false;
    bool m_searched = false;
    quint64 m_serial = 0;
    Shown m_shown;
};

} // namespace kp
