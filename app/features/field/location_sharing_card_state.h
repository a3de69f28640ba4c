#pragma once

// The card where a field member switches the sharing of their position with the business on
// and off and deletes their position history. It follows the process-wide sharing, so it shows
// the same state wherever it is placed (the route day, the field map). The desktop never shares
// a position: there the card is not shown at all.
//
//   LocationSharingCardState { id: card }
//   card.setOn(true); card.deleteHistory()   // the latter after the view's "Sil"

#include "ui/screen_state_base.h"

#include <QPointer>

namespace kp {

class MemberLocationSharing;

class LocationSharingCardState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The card is shown: the platform can share a position (never on the desktop).
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool on READ on NOTIFY changed)
    /// A switch or a delete runs; the switch is disabled.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    /// On, but no upload runs (the app has not come back to the foreground yet).
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

public:
    explicit LocationSharingCardState(QObject *parent = nullptr);

    bool shown() const;
    bool on() const;
    bool busy() const { return m_busy; }
    bool paused() const;
    QString subtitle() const;

    /// The switch's new value. Without a current business, or while busy, nothing happens;
    /// the switch shows what the sharing is, so a refused switch-on stays off.
    Q_INVOKABLE void setOn(bool value);
    /// "Sil" of the delete dialog: the member's positions in the business are deleted.
    Q_INVOKABLE void deleteHistory();

    void setSharing(MemberLocationSharing *sharing);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> switchOn(QString businessId);
    QCoro::Task<> removeHistory(QString businessId);
    MemberLocationSharing &sharing() const;
    void setBusy(bool v);

    QPointer<MemberLocationSharing> m_sharing;
    QMetaObject::Connection m_watch;
    bool m_busy = false;
};

} // namespace kp
