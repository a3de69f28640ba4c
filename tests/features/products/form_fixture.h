/*
 * Sets up what a product form works with before each test and hands the session to the code under
 * test through LedgerScreenSession's shared instance. The repository and the session use the same
 * clock and id source, so a test controls both from one place. Tests fill in the catalogue's
 * answers, then check the texts and codes it recorded.
 */
#pragma once

// A product form's world: the products fixture's ledger, a screen session on business b1 for
// the owner u1, and a catalogue that answers from a script.

#include "core/preferences.h"
#include "features/products/product_suggestion_source.h"
#include "products_fixture.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

namespace kp::test {

class ScriptedCatalogue : public ProductSuggestionSource
{
public:
    BarcodeSuggestion barcodeAnswer;
    QVector<ProductSuggestion> nameAnswer;
    QStringList barcodeCalls;
    QStringList nameCalls;

    // The sector is ignored and not recorded, so nameCalls shows only the text.
    QCoro::Task<QVector<ProductSuggestion>> suggestByName(
        QString text, std::optional<QString>) override
    {
        nameCalls << text;
        QVector<ProductSuggestion> answer = nameAnswer; // the script answers every call
        co_return answer;
    }
    QCoro::Task<BarcodeSuggestion> suggestByBarcode(QString code) override
    {
        barcodeCalls << code;
        BarcodeSuggestion answer = barcodeAnswer;
        co_return answer;
    }
};

class FormFixture : public ProductsFixture
{
protected:
    void SetUp() override
    {
        ProductsFixture::SetUp();
        repo = std::make_shared<ProductRepository>(ledger.handle(), clock, ids);
        catalogue = std::make_shared<ScriptedCatalogue>();
        session.setBusinessId(QStringLiteral("b1"));
        session.setSignedInUserId(QStringLiteral("u1"));
        session.setOwnerOrAdmin(true);
        session.setClock(&clock);
        session.setIds(&ids);
        LedgerScreenSession::setInstance(&session);
        // The snack bar holder is shared by the whole process; without this, lastMessage() could
        // return an earlier test's message.
        SnackBars::instance().dismiss();
    }
    // The session is a member of the fixture, so the shared pointer to it must be cleared before
    // the fixture is destroyed.
    void TearDown() override { LedgerScreenSession::setInstance(nullptr); }

    QString lastMessage() const { return SnackBars::instance().message(); }
    int productCount() { return count(QStringLiteral("SELECT COUNT(*) FROM products")); }

    LedgerScreenSession session { nullptr };
    std::shared_ptr<ProductRepository> repo;
    std::shared_ptr<ScriptedCatalogue> catalogue;
    MemoryPreferences prefs;
};

} // namespace kp::test
