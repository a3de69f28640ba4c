#pragma once

// Asks satisfied users for a store rating, in two ways: the app's own dialog, considered once
// per run some seconds after the home shell loads a business (never in the first three days,
// at most once a week), and the platform's in-app review sheet after moments of success (at
// most three times, ten days apart). Both end for good once the user agreed to rate. All state
// lives in the plain preferences; a desktop shows nothing and opens no store page, so nothing
// there is counted either. Callers never wait for a prompt and never see a failure.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QDateTime;

namespace kp {

class Clock;
class Preferences;

/// A moment of success a caller reports.
enum class BasariAni { kayit, tahsilat, gunSonu, paylasim };

/// "BasariAni." followed by the member name (for logs).
QString basariAniText(BasariAni trigger);

/// Whole days from `from` to `to`: the difference rounded toward zero.
qint64 wholeDaysBetween(const QDateTime &from, const QDateTime &to);

/// The own dialog may be shown: not done, at least 3 whole days since the first open and, when
/// a rating was asked before, at least 7 whole days since then.
bool reviewPromptDue(
    bool done, const QDateTime &first, const QDateTime &now, const std::optional<QDateTime> &last);

/// The platform's review plug-in. The desktop has none: it can request nothing.
class ReviewLauncher
{
public:
    virtual ~ReviewLauncher() = default;
    /// The platform can show its in-app review sheet now.
    virtual bool canRequestReview() = 0;
    virtual void requestReview() = 0;
    /// Opens the store's review page; the error text when that failed.
    virtual std::optional<QString> openStoreReviewPage() = 0;
};

class ReviewPromptService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the home shell")
    /// The own rating dialog is on screen.
    Q_PROPERTY(bool dialogVisible READ dialogVisible NOTIFY dialogVisibleChanged)

public:
    static inline const QString kIlkAcilis = QStringLiteral("degerlendirme_ilk_acilis");
    static inline const QString kSonSorma = QStringLiteral("degerlendirme_son_sorma");
    static inline const QString kYapildi = QStringLiteral("degerlendirme_yapildi");
    static inline const QString kKayitSayisi = QStringLiteral("degerlendirme_kayit_sayisi");
    static inline const QString kTahsilatGoruldu = QStringLiteral("degerlendirme_tahsilat_goruldu");
    static inline const QString kYerelAdet = QStringLiteral("degerlendirme_yerel_adet");
    static inline const QString kYerelSon = QStringLiteral("degerlendirme_yerel_son");
    /// The pause between a success moment and the in-app sheet.
    static constexpr qint64 kSheetDelayMs = 1200;

    /// desktop: whether this is a desktop platform (tests pass false to check the phone rules).
    ReviewPromptService(std::function<Preferences &()> prefs, Clock &clock,
        std::shared_ptr<ReviewLauncher> launcher, bool desktop, QObject *parent = nullptr);
    ~ReviewPromptService() override;

    /// The process-wide instance: the plain preferences, the system clock, this platform.
    static ReviewPromptService &instance();

    bool dialogVisible() const { return m_dialogVisible; }

    /// Considers the own dialog (once per run): the install's first business load only
    /// records the first-open time; later, when due, the dialog comes up.
    Q_INVOKABLE void maybeAskForRating();
    /// The dialog's answer; closing it without a choice counts as no.
    Q_INVOKABLE void answerRating(bool yes);
    /// A success moment: may request the in-app review sheet.
    void recordReviewTrigger(BasariAni trigger);

Q_SIGNALS:
    void dialogVisibleChanged();

private:
    void tryOpenStoreReviewPage();
    std::optional<QDateTime> storedTime(const QString &key) const;
    void storeNow(const QString &key);

    Preferences &prefs() const { return m_prefs(); }

    std::function<Preferences &()> m_prefs;
    Clock &m_clock;
    std::shared_ptr<ReviewLauncher> m_launcher;
    bool m_desktop;
    bool m_askedThisRun = false;
    bool m_dialogVisible = false;
};

} // namespace kp
