#pragma once

// The guided tour of the home shell: five steps, each switching the shell to the tab it
// explains (the fourth, the side menu, keeps the tab), and the stored flags around it. The
// settings screen's "Tanıtımı tekrar izle" asks for it; the next home shell that opens shows it
// once (HomeShellState consumes the request). The overlay (GuidedTour.qml) reads this state.
//
//   GuidedTourState { wholesale: shell.isWholesale; onTabRequested: (t) => shell.selectTab(t) }

#include <QObject>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

class Preferences;

struct TourStep
{
    /// The shell's tab to show; -1 keeps the current one.
    int tab = -1;
    QString title;
    QString text;
    QString icon;
};

/// The five steps; the second and third differ for a travelling wholesaler.
QVector<TourStep> guidedTourSteps(bool wholesale);

class GuidedTourState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool wholesale READ wholesale WRITE setWholesale NOTIFY stepChanged)
    Q_PROPERTY(int stepIndex READ stepIndex NOTIFY stepChanged)
    Q_PROPERTY(int stepCount READ stepCount NOTIFY stepChanged)
    Q_PROPERTY(int tab READ tab NOTIFY stepChanged)
    Q_PROPERTY(QString title READ title NOTIFY stepChanged)
    Q_PROPERTY(QString text READ text NOTIFY stepChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY stepChanged)
    Q_PROPERTY(bool isLast READ isLast NOTIFY stepChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY finishedChanged)
public:
    static inline const QString cardSeenKey = QStringLiteral("baslangic_kart_gorundu_v1");
    static inline const QString readyShownKey = QStringLiteral("baslangic_hazir_gosterildi_v1");

    explicit GuidedTourState(QObject *parent = nullptr);

    bool wholesale() const { return m_wholesale; }
    void setWholesale(bool wholesale);
    int stepIndex() const { return m_index; }
    int stepCount() const { return int(m_steps.size()); }
    int tab() const { return m_steps.value(m_index).tab; }
    QString title() const;
    QString text() const;
    QString icon() const { return m_steps.value(m_index).icon; }
    bool isLast() const { return m_index == stepCount() - 1; }
    bool finished() const { return m_finished; }

    /// The overlay's first frame: the first step's tab.
    Q_INVOKABLE void begin();
    /// "İleri" (on the last step "Başlayalım" finishes).
    Q_INVOKABLE void next();
    Q_INVOKABLE void back();
    /// "Atla": finishes from any step.
    Q_INVOKABLE void finish();

    /// Stores that the tour was shown (finished, skipped, or passed over at a home start).
    static void guidedTourShown(Preferences &prefs);
    /// The settings tile: forget the tour and the getting-started card's flags, ask for the
    /// tour at the next home start.
    static void requestGuidedTourReplay(Preferences &prefs);
    Q_INVOKABLE void askForReplay();

Q_SIGNALS:
    void stepChanged();
    void finishedChanged();
    /// The shell should show this tab.
    void tabRequested(int tab);
    /// The tour ended: the shell hides it and returns to the first tab.
    void done();

private:
    void showTabOfStep();

    bool m_wholesale = false;
    QVector<TourStep> m_steps;
    int m_index = 0;
    bool m_finished = false;
};

} // namespace kp
