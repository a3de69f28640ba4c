#pragma once

// The common part of the customer and ledger screens' state holders: the session they read,
// the questions they ask their view, their life token, the navigation they ask of the shell
// and a reload after the ledger's tables change (the table watcher's quiet time, 400 ms).

#include "ui/ledger_screen_session.h"
#include "ui/screen_prompts.h"

#include "database/helpers/table_watcher.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace kp {

class ScreenStateBase : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    /// The questions the holder asks its view.
    Q_PROPERTY(kp::ScreenPrompts *prompts READ prompts CONSTANT)
    /// The business's currency code ("TRY" when it has none).
    Q_PROPERTY(QString currency READ currency NOTIFY sessionChanged)
    /// The suffix of money fields: "₺" for lira, else the code.
    Q_PROPERTY(QString currencySuffix READ currencySuffixText NOTIFY sessionChanged)

public:
    explicit ScreenStateBase(QObject *parent = nullptr);
    ~ScreenStateBase() override;

    ScreenPrompts *prompts() const { return m_prompts; }
    LedgerScreenSession &session() const { return *m_session; }
    /// Replaces the session (tests); the default is the process-wide one.
    void setSession(LedgerScreenSession *session);
    QString currency() const { return m_session->currency(); }
    QString currencySuffixText() const;

    /// Money in the business's currency.
    Q_INVOKABLE QString money(double amount) const;

Q_SIGNALS:
    /// The view opens the route on top of this screen.
    void navigate(const QString &route, const QVariant &argument);
    /// The view replaces this screen by the route.
    void replaceRoute(const QString &route, const QVariant &argument);
    /// The view closes this screen with the result.
    void closeRequested(const QVariant &result);
    void sessionChanged();

protected:
    /// A token that expires when the holder goes away; check it after every await.
    std::weak_ptr<int> alive() const { return m_lifetime.token(); }
    /// Runs reload once the table watcher's quiet time has passed after the last change of any
    /// of these tables. The session's clock times it, as the session is when this is called or
    /// when the session is replaced.
    void reloadOnTableChanges(QStringList tables, std::function<void()> reload);
    void showError(const QString &text) const;
    void showSuccess(const QString &text) const;

private:
    /// (Re)starts watching the session's change notices with the session's clock.
    void watchTables();

    ScreenPrompts *m_prompts;
    QPointer<LedgerScreenSession> m_session;
    ScreenLifetime m_lifetime;
    QStringList m_watched;
    std::function<void()> m_reload;
    std::unique_ptr<db::TableWatcher> m_watcher;
    QList<QMetaObject::Connection> m_sessionConnections;
};

} // namespace kp
