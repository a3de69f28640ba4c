#pragma once

// Whether e-invoicing is offered: the query behind the e-Arşiv openers of the order detail and
// route-day screens. It answers asynchronously and, in this program, no (isEInvoiceEnabled); the
// openers stay hidden until it has answered yes.
//
//   EInvoiceAvailability { id: availability }   // asks once when made
//   ToolButton { visible: availability.available }

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kp {

/// The availability query.
QCoro::Task<bool> eInvoiceAvailable();
/// Replaces the query (tests); an empty function restores the program's own.
void setEInvoiceAvailableQuery(std::function<QCoro::Task<bool>()> query);

class EInvoiceAvailability : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The query has answered yes.
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)

public:
    explicit EInvoiceAvailability(QObject *parent = nullptr);
    bool available() const { return m_available; }

Q_SIGNALS:
    void availableChanged();

private:
    QCoro::Task<> ask();

    bool m_available = false;
};

} // namespace kp
