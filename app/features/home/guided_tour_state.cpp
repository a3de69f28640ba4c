/*
 * Walks a list of tour steps and tells the shell which tab belongs to each. begin(), next() and
 * back() set m_index, announce the change and then request the step's tab. Both a skip and next()
 * on the last step end in finish(), which stores the shown flag before it emits done().
 * askForReplay() works the other way: it clears that flag and stores a request for a new tour.
 */
#include "features/home/guided_tour_state.h"

#include "core/exception_text.h"
#include "core/log.h"
#include "core/preferences.h"
#include "core/translation_service.h"
#include "features/home/home_shell_state.h"

namespace kp {

// Gives five steps with the same tabs in both modes, so m_index stays valid when setWholesale()
// swaps the list in the middle of a tour.
QVector<TourStep> guidedTourSteps(bool wholesale)
{
    QVector<TourStep> steps;
    steps.append({ 0, QStringLiteral("Panel"),
        QStringLiteral("Günün özeti burada: toplam alacağınız, bugün tahsil ettiğiniz para ve "
                       "azalan stoklar. Sabah ilk bakacağınız ekran."),
        QStringLiteral("▦") });
    if (wholesale) {
        steps.append({ 1, QStringLiteral("Bugün"),
            QStringLiteral("Günün işi burada: rotanız, siparişleriniz, araç stoğunuz ve akşam "
                           "sayımı. Sabah buraya bakıp yola çıkarsınız."),
            QStringLiteral("➤") });
        steps.append({ 2, QStringLiteral("Bayiler"),
            QStringLiteral("Bayi kartları. Hangi gün uğrayacağınızı işaretleyince rota "
                           "kendiliğinden kurulur."),
            QStringLiteral("⌂") });
    } else {
        steps.append({ 1, QStringLiteral("Defter"),
            QStringLiteral("Kim ne kadar borçlu, kim ne ödedi, kimden tahsilat var. Sesle de "
                           "yazdırabilirsiniz: \"Mert 3 ekmek 60\"."),
            QStringLiteral("✎") });
        steps.append({ 2, QStringLiteral("Ürünler"),
            QStringLiteral("Ürün, stok ve fiyat tek yerde. Barkod okutabilir, stok "
                           "girebilirsiniz. Satış ve sipariş hep buradan beslenir."),
            QStringLiteral("▤") });
    }
    // With -1 showTabOfStep() emits nothing, so the last request stands: tab 2 when coming from
    // the step before, tab 3 when going back from the last one.
    steps.append({ -1, QStringLiteral("Soldaki menü"),
        QStringLiteral("Sol üstteki menüden Kasa, Arama ve Fiyat Kontrol gibi araçlara "
                       "ulaşırsınız. Günlük iş soldaki sekmelerde, geri kalan her şey bu menüde."),
        QStringLiteral("☰") });
    steps.append({ 3, QStringLiteral("Param ve Kasa"),
        QStringLiteral("Dördüncü sekme paranız: Kasa, Gelir ve Gider, Raporlar. Ayarlar ise "
                       "sağ üstteki profil simgesinde — ekip daveti, yedekleme ve uygulama "
                       "kilidi orada."),
        QStringLiteral("₺") });
    return steps;
}

GuidedTourState::GuidedTourState(QObject *parent)
    : QObject(parent)
    , m_steps(guidedTourSteps(false))
{ }

void GuidedTourState::setWholesale(bool wholesale)
{
    if (wholesale == m_wholesale)
        return;
    m_wholesale = wholesale;
    m_steps = guidedTourSteps(wholesale);
    emit stepChanged();
}

// The steps hold the source text and each read translates it, so the list itself is tied to no
// language.
QString GuidedTourState::title() const
{
    return translate(m_steps.value(m_index).title);
}

QString GuidedTourState::text() const
{
    return translate(m_steps.value(m_index).text);
}

void GuidedTourState::showTabOfStep()
{
    if (tab() >= 0)
        emit tabRequested(tab());
}

void GuidedTourState::begin()
{
    m_index = 0;
    emit stepChanged();
    showTabOfStep();
}

void GuidedTourState::next()
{
    // With five steps this holds at index 4, so m_index never runs past the list.
    if (isLast()) {
        finish();
        return;
    }
    ++m_index;
    emit stepChanged();
    showTabOfStep();
}

void GuidedTourState::back()
{
    if (m_index == 0)
        return;
    --m_index;
    emit stepChanged();
    showTabOfStep();
}

void GuidedTourState::finish()
{
    if (m_finished)
        return;
    // A failing preferences store must not take the program down from a button: the tour
    // stays up and "Atla" can be pressed again.
    try {
        guidedTourShown(Preferences::instance());
    } catch (...) {
        logError(QStringLiteral("⚠️ Tanıtım kaydedilemedi: ") + exceptionText());
        return;
    }
    // Reached only once the flag is stored. It is set before the signals, so a handler that calls
    // finish() again returns at once and done() is not emitted twice.
    m_finished = true;
    emit finishedChanged();
    emit done();
}

void GuidedTourState::guidedTourShown(Preferences &prefs)
{
    prefs.setValue(HomeShellState::kTourShownKey, true);
}

// Logs a failing store instead of letting the exception reach the caller in QML.
void GuidedTourState::askForReplay()
{
    try {
        requestGuidedTourReplay(Preferences::instance());
    } catch (...) {
        logError(QStringLiteral("⚠️ Tanıtım isteği kaydedilemedi: ") + exceptionText());
    }
}

// An exception from the first two writes goes to the caller, because without them there is no
// replay; one from the card's flags is swallowed.
void GuidedTourState::requestGuidedTourReplay(Preferences &prefs)
{
    prefs.remove(HomeShellState::kTourShownKey);
    prefs.setValue(HomeShellState::kTourReplayKey, true);
    try {
        prefs.remove(cardSeenKey);
        prefs.remove(readyShownKey);
    } catch (...) {
        // The getting-started card's flags are a nicety; the replay stands without them.
    }
}

} // namespace kp
