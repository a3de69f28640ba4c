#pragma once

// The feedback screen's form: a category, the message, whether the user wants an answer, and
// the one call that hands it to the backend's "geri_bildirim_gonder". Nothing is kept on the
// computer: a message that cannot be sent stays in the field for another try.
//
//   FeedbackForm { id: form }   ...   form.send()   // sent() closes the screen

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kp {

class BackendClient;
class Clock;
class SnackBars;

class FeedbackForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// "oneri", "hata", "begeni" or "diger"; "oneri" at first.
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY categoryChanged)
    /// The message field's hint, by the category.
    Q_PROPERTY(QString hint READ hint NOTIFY categoryChanged)
    /// "Bana dönüş yapabilirsiniz"; on at first.
    Q_PROPERTY(bool contactBack READ contactBack WRITE setContactBack NOTIFY contactBackChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    /// A send runs: the button shows progress and takes no second press.
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)

public:
    static constexpr int maxLength = 2000;
    static constexpr qint64 timeoutMs = 10'000;

    /// The app's backend client, clock and snack bars, and the current business.
    explicit FeedbackForm(QObject *parent = nullptr);
    FeedbackForm(std::function<BackendClient &()> backend, Clock &clock, SnackBars *snackBars,
        std::function<QString()> businessId, QObject *parent = nullptr);

    QString category() const { return m_category; }
    void setCategory(const QString &category);
    QString hint() const;
    bool contactBack() const { return m_contactBack; }
    void setContactBack(bool on);
    QString message() const { return m_message; }
    void setMessage(const QString &message);
    bool sending() const { return m_sending; }

    /// "Gönder": refuses a message under 3 characters, else sends it once.
    Q_INVOKABLE void send();
    /// The step behind send(); whether the message reached the backend.
    QCoro::Task<bool> sendMessage();

Q_SIGNALS:
    void categoryChanged();
    void contactBackChanged();
    void messageChanged();
    void sendingChanged();
    /// The message reached the makers: the screen closes.
    void sent();

private:
    void setSending(bool sending);
    void showError(const QString &text);

    std::function<BackendClient &()> m_backend;
    Clock &m_clock;
    SnackBars *m_snackBars;
    std::function<QString()> m_businessId;
    QString m_category = QStringLiteral("oneri");
    bool m_contactBack = true;
    QString m_message;
    bool m_sending = false;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

} // namespace kp
