#pragma once

// The state of the "Hesabı Sil" dialog: the optional reason (one of seven, none at first), the
// additional text that appears once a reason is chosen (at most 500 characters), and the
// deletion itself. The dialog binds to it; the holder hands the controller the trimmed text
// (none when empty) and the chosen code (none when none was chosen).

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class AuthController;

class AccountDeletionForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The seven reasons' labels, in the order the dialog lists them.
    Q_PROPERTY(QStringList reasonLabels READ reasonLabels NOTIFY reasonLabelsChanged)
    /// The chosen reason's position; -1 while none is chosen.
    Q_PROPERTY(int selectedReason READ selectedReason WRITE selectReason NOTIFY selectionChanged)
    /// The additional text field shows once a reason is chosen.
    Q_PROPERTY(bool showsDescription READ showsDescription NOTIFY selectionChanged)
    /// What the user typed into the additional text field.
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    /// The longest additional text.
    Q_PROPERTY(int descriptionLimit READ descriptionLimit CONSTANT)
    /// The deletion runs; the buttons are off.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit AccountDeletionForm(QObject *parent = nullptr);
    /// The app's AuthController unless a test gives another.
    void setController(std::function<AuthController &()> controller);

    QStringList reasonLabels() const;
    int selectedReason() const { return m_selected; }
    void selectReason(int index);
    bool showsDescription() const { return m_selected >= 0; }
    QString description() const { return m_description; }
    void setDescription(const QString &text);
    int descriptionLimit() const;
    bool busy() const { return m_busy; }

    /// The chosen reason's code; none while none is chosen.
    std::optional<QString> reasonCode() const;
    /// The trimmed additional text; none when empty or no reason was chosen.
    std::optional<QString> trimmedDescription() const;

    /// "Hesabı Sil": deletes the account with what the form holds.
    Q_INVOKABLE void submit();
    QCoro::Task<void> deleteAccount();

Q_SIGNALS:
    void reasonLabelsChanged();
    void selectionChanged();
    void descriptionChanged();
    void busyChanged();
    /// The account is gone: the screen replaces the stack by "/" and says goodbye.
    void deleted();
    /// Not deleted: the message for a red snack bar.
    void failed(const QString &message);

private:
    void setBusy(bool busy);

    std::function<AuthController &()> m_controller;
    int m_selected = -1;
    QString m_description;
    bool m_busy = false;
};

} // namespace kp
