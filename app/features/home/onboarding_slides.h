#pragma once

// The intro slides "/onboarding": four pages that present the main features one by one and
// end on the welcome screen. This holder keeps the page the user is on, what the header and
// the button show for it, and the finish that stores "has_seen_onboarding" and hands over to
// the welcome screen. The screen only binds and animates.

#include "ui/row_list_model.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace kp {

class Preferences;

/// One intro page: its icon, title and text (Turkish keys, translated by the screen) and its
/// three points, each a label key and an icon.
struct OnboardingPage
{
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QStringList pointLabels MEMBER pointLabels)
    Q_PROPERTY(QStringList pointIcons MEMBER pointIcons)

public:
    QString title;
    QString text;
    QString icon;
    QStringList pointLabels;
    QStringList pointIcons;
};

#ifdef Q_MOC_RUN
class OnboardingPageListModel : public kp::CountedListModel
#else
class OnboardingPageListModel : public RowListModel<OnboardingPage>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by OnboardingSlides")

public:
    enum Role {
        TitleRole = Qt::UserRole, ///< title key
        TextRole, ///< text key
        IconRole, ///< the page's glyph
        PointLabelsRole, ///< the three point label keys
        PointIconsRole, ///< the three point glyphs
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

/// The four pages in order; the second one presents the desktop's own strengths on the desktop
/// and voice and photo reading elsewhere.
QVector<OnboardingPage> onboardingPages(bool desktop);

class OnboardingSlides : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The pages in order.
    Q_PROPERTY(kp::OnboardingPageListModel *pages READ pages CONSTANT)
    /// The page shown, 0 at start.
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    /// The last page is shown: the button finishes and "Atla" is gone.
    Q_PROPERTY(bool onLastPage READ onLastPage NOTIFY currentIndexChanged)
    /// "Atla" is shown and acts (every page but the last).
    Q_PROPERTY(bool skipAvailable READ skipAvailable NOTIFY currentIndexChanged)
    /// The button's caption key: "Devam", on the last page "Başlayalım".
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY currentIndexChanged)

public:
    /// The preference written when the slides are finished or skipped.
    static inline const QString seenKey = QStringLiteral("has_seen_onboarding");

    explicit OnboardingSlides(QObject *parent = nullptr);

    OnboardingPageListModel *pages() { return &m_pages; }
    int currentIndex() const { return m_index; }
    /// The page the user moved to (a swipe, or the button's animation ending); out-of-range
    /// values are clamped. Each change restarts the page's content animation on the screen.
    void setCurrentIndex(int index);
    bool onLastPage() const { return m_index == m_pages.count() - 1; }
    bool skipAvailable() const { return !onLastPage(); }
    QString buttonLabel() const;

    /// The preferences "has_seen_onboarding" goes to (tests); the process-wide ones by default.
    void setPreferences(std::function<Preferences &()> preferences)
    {
        m_preferences = std::move(preferences);
    }

    /// The button: moves to the next page (the screen animates there) or, on the last page,
    /// finishes.
    Q_INVOKABLE void advance();
    /// "Atla": finishes from any page but the last; does nothing on the last.
    Q_INVOKABLE void skip();
    /// Stores "has_seen_onboarding" = true and asks for the welcome screen in the slides' place.
    Q_INVOKABLE void finish();

Q_SIGNALS:
    void currentIndexChanged();
    /// Replace the slides by the welcome screen "/".
    void welcomeRequested();

private:
    OnboardingPageListModel m_pages;
    std::function<Preferences &()> m_preferences;
    int m_index = 0;
    bool m_finished = false;
};

} // namespace kp
