#pragma once

// The dashboard card that invites owners and admins to watch the five-minute guide video of
// their kind of business. The card's link is the operators' remote setting of that guide, with
// a built-in link when none comes back; a closed card stays closed for good.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class Preferences;

/// The remote setting of the wholesale (field sales) or the retail guide; its built-in link
/// when the setting gives nothing.
QCoro::Task<QString> tutorialVideoLink(bool wholesale);

/// The built-in link of a guide, used while the operators have set none.
QString defaultTutorialVideoLink(bool wholesale);

class TutorialVideoCardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The current business as BusinessService gives it, empty when none is selected (bound by
    /// the screen); its id and "businessMode" are read.
    Q_PROPERTY(QVariantMap business READ business WRITE setBusiness NOTIFY businessChanged)
    /// Whether a business is selected.
    Q_PROPERTY(bool hasBusiness READ hasBusiness NOTIFY hasBusinessChanged)
    /// Whether the user is the business's owner or an admin; false while the team standing is
    /// not known (bound by the screen).
    Q_PROPERTY(bool ownerOrAdmin READ ownerOrAdmin WRITE setOwnerOrAdmin NOTIFY ownerOrAdminChanged)
    /// The business mode key, "retail" or "wholesale" (bound by the screen).
    Q_PROPERTY(
        QString businessMode READ businessMode WRITE setBusinessMode NOTIFY businessModeChanged)
    /// Whether the card is drawn: not closed, a business selected, the user owner or admin.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    /// The guide's description line for the business's kind.
    Q_PROPERTY(QString description READ description NOTIFY descriptionChanged)
    /// The video's link; empty while it is being read (the card is not tappable then).
    Q_PROPERTY(QString link READ link NOTIFY linkChanged)
    /// The still of the linked video; empty when the link names no video.
    Q_PROPERTY(QUrl thumbnailUrl READ thumbnailUrl NOTIFY linkChanged)

public:
    /// The preferences flag set once the user closed the card.
    static inline const QString kDismissedKey = QStringLiteral("rehber_video_karti_kapatildi");

    using LinkSource = std::function<QCoro::Task<QString>(bool wholesale)>;

    /// The process-wide preferences and tutorialVideoLink.
    explicit TutorialVideoCardState(QObject *parent = nullptr);
    TutorialVideoCardState(Preferences &prefs, LinkSource linkSource, QObject *parent = nullptr);

    QVariantMap business() const { return m_business; }
    /// Takes the selection and mode of the given business.
    void setBusiness(const QVariantMap &business);
    bool hasBusiness() const { return m_hasBusiness; }
    void setHasBusiness(bool value);
    bool ownerOrAdmin() const { return m_ownerOrAdmin; }
    void setOwnerOrAdmin(bool value);
    QString businessMode() const { return m_businessMode; }
    void setBusinessMode(const QString &mode);

    bool shown() const;
    bool wholesale() const;
    QString description() const;
    QString link() const { return m_link; }
    QUrl thumbnailUrl() const;

    /// Hides the card at once and remembers it for later runs.
    Q_INVOKABLE void dismiss();
    /// Opens the link in the browser; nothing while there is no link yet.
    Q_INVOKABLE void open();

Q_SIGNALS:
    void businessChanged();
    void hasBusinessChanged();
    void ownerOrAdminChanged();
    void businessModeChanged();
    void shownChanged();
    void descriptionChanged();
    void linkChanged();

private:
    void update(bool wasShown, bool wasWholesale);
    QCoro::Task<void> fetchLink(bool wholesale, int request);

    Preferences *m_prefs;
    LinkSource m_linkSource;
    bool m_dismissed = true;
    QVariantMap m_business;
    bool m_hasBusiness = false;
    bool m_ownerOrAdmin = false;
    QString m_businessMode;
    /// The wholesale flag the last link request was made for.
    std::optional<bool> m_requestedFor;
    int m_request = 0;
    QString m_link;
};

} // namespace kp
