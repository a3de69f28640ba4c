/*
 * Builds the four intro pages, exposes them to QML as a list model and tracks which one is shown
 * until the slides end. The button goes through advance() and the skip link through skip(); both
 * lead to finish(), which stores the seen flag and then asks for the welcome screen. The last-page
 * state, the skip state and the button caption are all computed from the current index, so
 * currentIndexChanged announces all of them.
 */
#include "features/home/onboarding_slides.h"

#include "core/platform.h"
#include "core/preferences.h"

namespace kp {

QVariant OnboardingPageListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid, out-of-range and child indexes, which keeps the row access below within
    // bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OnboardingPage &p = m_rows[index.row()];
    switch (role) {
    case TitleRole:
        return p.title;
    case TextRole:
        return p.text;
    case IconRole:
        return p.icon;
    case PointLabelsRole:
        return p.pointLabels;
    case PointIconsRole:
        return p.pointIcons;
    default:
        return {};
    }
}

QHash<int, QByteArray> OnboardingPageListModel::roleNames() const
{
    // QML delegates bind to these names as text, so a renamed role breaks them without a C++
    // compile error.
    return { { TitleRole, "title" }, { TextRole, "text" }, { IconRole, "icon" },
        { PointLabelsRole, "pointLabels" }, { PointIconsRole, "pointIcons" } };
}

QVector<OnboardingPage> onboardingPages(bool desktop)
{
    // Only this page depends on the platform. In both variants, as on the other pages, the labels
    // and icons are parallel lists of three, matched by position.
    OnboardingPage second = desktop
        ? OnboardingPage { QStringLiteral("Kasadan yönetin"),
              QStringLiteral("Barkodla satış yapın, ürünleri arka arkaya ekleyin. Aynı hesabın "
                             "kayıtlarını diğer cihazlarınızda da görün."),
              QStringLiteral("▤"),
              { QStringLiteral("Kasa"), QStringLiteral("Hızlı ürün"),
                  QStringLiteral("Ortak hesap") },
              { QStringLiteral("₺"), QStringLiteral("⚡"), QStringLiteral("⇄") } }
        : OnboardingPage { QStringLiteral("Konuşun, kaydetsin"),
              QStringLiteral("\"Ferit Soylu 3 silikon 600\" deyin, gerisini uygulama yazsın. "
                             "Fotoğraf çekin, fişi kendisi okusun."),
              QStringLiteral("◉"),
              { QStringLiteral("Sesli kayıt"), QStringLiteral("Fişten okuma"),
                  QStringLiteral("Barkod") },
              { QStringLiteral("◉"), QStringLiteral("▣"), QStringLiteral("▥") } };
    return {
        { QStringLiteral("Defteriniz artık cebinizde"),
            QStringLiteral("Müşteri, veresiye, stok ve satış tek yerde. Kim ne aldı, kim ne kadar "
                           "borçlu — bir bakışta."),
            QStringLiteral("▦"),
            { QStringLiteral("Veresiye defteri"), QStringLiteral("Müşteri kartları"),
                QStringLiteral("Stok takibi") },
            { QStringLiteral("✎"), QStringLiteral("☺"), QStringLiteral("▥") } },
        second,
        { QStringLiteral("İnternet olmasa da çalışır"),
            QStringLiteral("Kayıt girmek için bağlantı gerekmez. İnternet gelince her şey buluta "
                           "yedeklenir."),
            QStringLiteral("☁"),
            { QStringLiteral("Çevrimdışı kayıt"), QStringLiteral("Otomatik yedek"),
                QStringLiteral("Cihaz değişse de durur") },
            { QStringLiteral("✓"), QStringLiteral("↻"), QStringLiteral("⇄") } },
        { QStringLiteral("Ne kazandığınızı görün"),
            QStringLiteral("Günlük ciro, kâr, tahsil edilecekler. Rapor almak için muhasebeciyi "
                           "beklemeyin."),
            QStringLiteral("↗"),
            { QStringLiteral("Günlük özet"), QStringLiteral("Kâr analizi"),
                QStringLiteral("PDF rapor") },
            { QStringLiteral("☀"), QStringLiteral("↗"), QStringLiteral("▤") } },
    };
}

OnboardingSlides::OnboardingSlides(QObject *parent)
    : QObject(parent)
    , m_preferences([]() -> Preferences & { return Preferences::instance(); })
{
    // The rows must be in place before the index is used, since clamping and onLastPage() both
    // rely on the page count.
    m_pages.setRows(onboardingPages(isDesktopPlatform()));
}

void OnboardingSlides::setCurrentIndex(int index)
{
    // With four pages, 7 becomes 3 and -1 becomes 0. A value that clamps to the current page emits
    // nothing, so a view writing its own index back causes no loop.
    const int clamped = qBound(0, index, m_pages.count() - 1);
    if (clamped == m_index)
        return;
    m_index = clamped;
    emit currentIndexChanged();
}

QString OnboardingSlides::buttonLabel() const
{
    return onLastPage() ? QStringLiteral("Başlayalım") : QStringLiteral("Devam");
}

void OnboardingSlides::advance()
{
    // From pages 0 to 2 this moves one page on; on page 3 it finishes and the index stays put.
    if (onLastPage())
        finish();
    else
        setCurrentIndex(m_index + 1);
}

void OnboardingSlides::skip()
{
    if (skipAvailable())
        finish();
}

void OnboardingSlides::finish()
{
    // The slides leave once: a second press while the welcome screen takes over does nothing.
    if (m_finished)
        return;
    // Set before the signal, so a handler that calls finish() again returns at the check above.
    m_finished = true;
    // The preferences are looked up only now, so a replacement given through setPreferences()
    // after construction is used. The flag is written before welcomeRequested is emitted, so
    // handlers run after the write.
    m_preferences().setValue(seenKey, true);
    emit welcomeRequested();
}

} // namespace kp
