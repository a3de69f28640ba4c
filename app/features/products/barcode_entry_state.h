#pragma once

// The keyboard barcode entry page of the desktop: a USB barcode reader types the code and
// Enter, or the user types it and presses "Devam et". The page only reads the code; the
// screen that asked decides what it means. A code is handed over at most once, so a reader
// that sends Enter twice, or a key held down, never answers the caller twice.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kp {

class BarcodeEntryState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The message under the field; empty when none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    /// A code was handed over; further submits are ignored.
    Q_PROPERTY(bool submitted READ submitted NOTIFY submittedChanged)

public:
    using QObject::QObject;

    QString errorText() const { return m_errorText; }
    bool submitted() const { return m_submitted; }

    /// Enter or "Devam et": hands over the trimmed code, or asks for one when blank.
    Q_INVOKABLE void submit(const QString &text);

Q_SIGNALS:
    void errorTextChanged();
    void submittedChanged();
    /// The code to hand to the caller (trimmed, not empty); emitted once.
    void accepted(const QString &code);

private:
    QString m_errorText;
    bool m_submitted = false;
};

} // namespace kp
