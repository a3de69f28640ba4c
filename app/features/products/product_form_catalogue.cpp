// The add form's help from the shared catalogue: a barcode lookup that fills empty fields and
// name suggestions while the name is typed. Both wait for quiet typing, so one settled text
// makes one request, and both drop an answer whose field has changed since it was asked, so a
// slow answer never fills fields for another code or name.

#include "core/background_task.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/products/product_form.h"
#include "features/products/product_form_rules.h"
#include "features/products/product_text.h"

namespace kp {

// Resetting the id matters as much as cancelling: barcodeEntered reads a set id as a lookup that
// is still waiting.
void ProductForm::cancelTimer(std::optional<quint64> &timer)
{
    if (timer) {
        session().clock().cancel(*timer);
        timer.reset();
    }
}

bool ProductForm::suggestionsFromOff() const
{
    for (const ProductSuggestion &s : m_suggestions->rows())
        if (s.source == QLatin1String("off"))
            return true;
    return false;
}

QString ProductForm::catalogueHitText() const
{
    return m_hit ? translate(QStringLiteral("Katalogda bulundu: {0}"), { m_hit->name }) : QString();
}

QString ProductForm::priceHintText() const
{
    if (!m_hit || !m_hit->priceHint)
        return {};
    return translate(QStringLiteral("Diğer esnafın ortalama fiyatı: ~{0} ₺"),
        { formatAmountPlain(*m_hit->priceHint) });
}

bool ProductForm::catalogueHitFromOff() const
{
    return m_hit && m_hit->source == QLatin1String("off");
}

// Drops what was shown for the previous code and starts the quiet wait for the new one. Each
// change cancels the earlier timer, so only the last code of a burst of keys reaches
// lookupCatalogue.
void ProductForm::barcodeChanged()
{
    if (editing() || !m_started)
        return;
    const QString code = m_barcode.trimmed();
    // The comparison uses trimmed text, so adding a blank after "12345678" neither restarts the
    // wait nor hides the hit.
    if (code == m_lastLookedUpCode)
        return;
    // Stored before the shape check, so codes that are too short count as well: deleting the last
    // digit of "12345678" stores "1234567", and typing it again asks the catalogue anew.
    m_lastLookedUpCode = code;
    cancelTimer(m_lookupTimer);
    if (m_hit || m_notInCatalogue) {
        m_hit.reset();
        m_notInCatalogue = false;
        emit catalogueChanged();
    }
    if (!isCatalogueBarcode(code))
        return;
    m_lookupTimer = session().clock().schedule(kBarcodeLookupDelayMs, [this, code] {
        // Cleared before the lookup starts, so an Enter that follows finds no waiting timer and
        // does not send the same code twice.
        m_lookupTimer.reset();
        startInBackground(lookupCatalogue(code), QStringLiteral("⚠️ Katalog sorulamadı: "));
    });
}

void ProductForm::barcodeEntered()
{
    if (!m_lookupTimer)
        return;
    cancelTimer(m_lookupTimer);
    startInBackground(
        lookupCatalogue(m_barcode.trimmed()), QStringLiteral("⚠️ Katalog sorulamadı: "));
}

QCoro::Task<> ProductForm::lookupCatalogue(QString code)
{
    // Taken before the first suspension, because the form can be destroyed while the catalogue
    // answers. After the wait it must be tested first; reading m_barcode of a destroyed form would
    // be invalid.
    const auto life = alive();
    auto ask = m_catalogue->suggestByBarcode(code);
    const BarcodeSuggestion answer = co_await ask;
    if (life.expired() || m_barcode.trimmed() != code)
        co_return;
    if (answer.suggestion) {
        applySuggestion(*answer.suggestion);
        // Noted after the fill, so it holds the name now in the field, whether typed or just
        // filled in; nameChanged does not ask for a name equal to it.
        m_lastSuggestedName = m_name.trimmed();
        m_hit = answer.suggestion;
        // An unreachable catalogue is not the same as an unknown code: without an answer nothing
        // is claimed.
        emit catalogueChanged();
    } else if (answer.reached && m_name.trimmed().isEmpty()) {
        m_notInCatalogue = true;
        emit catalogueChanged();
    }
}

void ProductForm::nameChanged()
{
    if (editing() || !m_started)
        return;
    cancelTimer(m_suggestTimer);
    const QString text = m_name.trimmed();
    // An unset m_lastSuggestedName differs from every text, so the first name of two or more
    // characters qualifies while the field has the focus.
    if (text.size() >= 2 && m_lastSuggestedName != text && m_nameFocused) {
        m_suggestTimer = session().clock().schedule(kNameSuggestDelayMs, [this, text] {
            m_suggestTimer.reset();
            startInBackground(suggestNames(text), QStringLiteral("⚠️ Öneriler alınamadı: "));
        });
        // Rows already listed stay visible during the new wait; they are cleared below only when
        // no request is due.
        return;
    }
    clearSuggestions();
}

void ProductForm::clearSuggestions()
{
    if (m_suggestions->rows().isEmpty())
        return;
    m_suggestions->setRows({});
    emit catalogueChanged();
}

void ProductForm::setNameFocused(bool focused)
{
    m_nameFocused = focused;
    if (!focused)
        clearSuggestions();
}

QCoro::Task<> ProductForm::suggestNames(QString text)
{
    const auto life = alive();
    auto ask = m_catalogue->suggestByName(
        text, m_sector.isEmpty() ? std::nullopt : std::optional<QString>(m_sector));
    const QVector<ProductSuggestion> answer = co_await ask;
    if (life.expired() || m_name.trimmed() != text)
        co_return;
    QVector<ProductSuggestion> shown;
    // A row that merely repeats the typed name, ignoring case, offers nothing: "Ekmek" is left out
    // for "ekmek".
    for (const ProductSuggestion &s : answer)
        if (s.name.toLower() != text.toLower())
            shown.append(s);
    m_suggestions->setRows(shown);
    emit catalogueChanged();
}

void ProductForm::pickSuggestion(int row)
{
    if (row < 0 || row >= m_suggestions->rows().size())
        return;
    // A copy, so the suggestion outlives any change to the rows while the fields are being set.
    const ProductSuggestion s = m_suggestions->rows().at(row);
    // Set here explicitly because applySuggestion fills only a blank name, and the field holds the
    // text typed so far.
    setName(s.name);
    applySuggestion(s);
    m_lastSuggestedName = s.name;
    // Cancelled after the fields are set, so a wait begun by the typing or by these edits cannot
    // bring the list back.
    cancelTimer(m_suggestTimer);
    clearSuggestions();
}

bool ProductForm::applySuggestion(const ProductSuggestion &s)
{
    bool changed = false;
    if (m_name.trimmed().isEmpty()) {
        setName(s.name);
        changed = true;
    }
    if (s.barcode && m_barcode.trimmed().isEmpty()) {
        setBarcode(*s.barcode);
        changed = true;
    }
    // The unit starts as "adet" rather than blank, so there is no emptiness to test: a differing
    // catalogue unit replaces it, provided it is one of the form's choices.
    if (s.unit && *s.unit != m_unit && isProductUnit(*s.unit)) {
        setUnit(*s.unit);
        changed = true;
    }
    if (m_categoryId.isEmpty() && s.category) {
        // Both sides are normalised the same way, so spelling differences that normalizeSearchText
        // removes do not prevent a match. The first match wins; without one the category stays
        // empty.
        const QString wanted = normalizeSearchText(*s.category);
        for (const auto &[name, id] : m_categoryNames)
            if (name == wanted) {
                setCategoryId(id);
                changed = true;
                break;
            }
    }
    return changed;
}

QCoro::Task<> ProductForm::loadCategoryNames()
{
    const auto life = alive();
    if (m_formBusinessId.isEmpty())
        co_return;
    auto read = m_repository->getCategories(m_formBusinessId);
    const Result<QVector<db::Category>> categories = co_await read;
    // A failed read keeps the names loaded earlier, since the list is cleared only once new ones
    // have arrived.
    if (life.expired() || categories.isFailure())
        co_return;
    m_categoryNames.clear();
    for (const db::Category &c : categories.value())
        m_categoryNames.append({ normalizeSearchText(c.name), c.id });
}

} // namespace kp
