// The ledger row views' rules and the post-save sheet's buttons and balance message.

#include "core/translation_service.h"
#include "features/customers/post_save_rules.h"
#include "features/ledger/ledger_row_rules.h"

#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kp;

// Calls the ledger row functions directly for kind, label, badge and signed amount, then tests the
// post-save sheet at two levels. Free functions turn a map of fields into buttons and an action
// into a route; PostSaveSheetState takes the same kind of map through setSheet and is read back as
// a WhatsApp link, summary rows and a button model. Expected texts are the Turkish source strings,
// so they hold only while the shared translation service is on Turkish, and the test that switches
// it puts the language back.
TEST(LedgerRowRules, KindLabelBadgeAndSign)
{
    // The cancelled status outranks the sale type, while pending leaves the type to decide.
    EXPECT_EQ(ledgerRowKind("credit", "cancelled"), "cancelled");
    EXPECT_EQ(ledgerRowKind("credit", "pending"), "credit");
    EXPECT_EQ(ledgerRowKind("cash", "completed"), "other");
    // Known types match whatever their case, and an unknown one such as "Takas" comes back as
    // given.
    EXPECT_EQ(transactionKindLabel("CREDIT"), "Veresiye");
    EXPECT_EQ(transactionKindLabel("cash"), "Nakit Satış");
    EXPECT_EQ(transactionKindLabel("payment"), "Ödeme");
    EXPECT_EQ(transactionKindLabel("Takas"), "Takas");
    EXPECT_EQ(ledgerStatusBadge("cancelled").text, "İptal");
    EXPECT_EQ(ledgerStatusBadge("pending").tone, "warning");
    EXPECT_EQ(ledgerStatusBadge("draft"), (LedgerStatusBadge { "draft", "neutral" }))
        << "an unknown status is shown as stored";
    // The sign comes from the type, not from the number: the same 50 is a plus as credit and a
    // minus as cash.
    EXPECT_EQ(signedLedgerAmount("credit", 50, "TRY"), "+₺50,00");
    EXPECT_EQ(signedLedgerAmount("cash", 50, "TRY"), "-₺50,00");
    LedgerRowViews views;
    // The chip says "Ödeme" for cash where transactionKindLabel says "Nakit Satış", so the two
    // lookups cannot be merged.
    EXPECT_EQ(views.chipLabel("cash"), "Ödeme");
    EXPECT_EQ(views.chipLabel("credit"), "Veresiye");
}

// "İptal" on a button cancels; on a cancelled sale's badge it is what happened to the sale.
TEST(LedgerRowRules, ACancelledSalesBadgeReadsAsAStateInEnglish)
{
    // The service is one instance for the whole process. The checks are EXPECTs, which carry on
    // after a failure, so the restoring call at the end is still reached.
    auto &service = TranslationService::instance();
    const QString previous = service.currentLanguage();
    service.setCurrentLanguage(QStringLiteral("en"));
    EXPECT_EQ(ledgerStatusBadge("cancelled").text, "Cancelled");
    EXPECT_EQ(translate(QStringLiteral("İptal")), "Cancel");
    service.setCurrentLanguage(previous);
}

TEST(PostSaveSheet, ButtonsFollowTheCallersFields)
{
    // Keeps the actions in button order, so the comparisons below check the order as well as the
    // presence.
    const auto actions = [](const QVariantMap &sheet) {
        QStringList out;
        for (const PostSaveButton &b : postSaveButtons(sheet))
            out << b.action;
        return out;
    };
    EXPECT_EQ(actions({}), QStringList({ "kapat" }));
    EXPECT_EQ(actions({ { "addAnotherLabel", "Bir Müşteri Daha" } }),
        QStringList({ "birDahaEkle", "kapat" }));
    // The customer id brings the payment, continue and view buttons; the phone and new balance
    // together add "whatsapp".
    EXPECT_EQ(
        actions({ { "customerId", "c1" }, { "phone", "05321112233" }, { "newBalance", 10.0 } }),
        QStringList({ "odemeAl", "devam", "whatsapp", "musteriyiGor", "kapat" }));
    // Switching the payment action off moves "devam" to the front; continueLabel changes only its
    // text.
    EXPECT_EQ(actions({ { "customerId", "c1" }, { "phone", "05321112233" },
                  { "continueLabel", "Veresiye Yaz" }, { "showPaymentAction", false },
                  { "addAnotherLabel", "Bir Müşteri Daha" } }),
        QStringList({ "devam", "birDahaEkle", "musteriyiGor", "kapat" }))
        << "no WhatsApp without a new balance";
    EXPECT_EQ(postSaveButtons({ { "customerId", "c1" }, { "continueLabel", "Veresiye Yaz" },
                                  { "showPaymentAction", false } })
                  .first()
                  .label,
        "Veresiye Yaz");

    // ASSERT stops the test before an empty optional is dereferenced on the next line.
    ASSERT_TRUE(afterSaveRoute("devam", "c1").has_value());
    EXPECT_EQ(afterSaveRoute("devam", "c1")->argument.toMap().value("asOrder"), false);
    EXPECT_EQ(afterSaveRoute("odemeAl", "c1")->route, "/transactions/quick");
    // A payment needs a customer to go to, and closing leads nowhere even with one.
    EXPECT_FALSE(afterSaveRoute("odemeAl", "").has_value());
    EXPECT_FALSE(afterSaveRoute("kapat", "c1").has_value());
}

TEST(PostSaveSheet, TheBalanceMessageUsesTheAbsoluteBalanceAndAWhatsAppNumber)
{
    PostSaveSheetState sheet;
    // The leading 0 of 05321112233 gives way to 90, making 905321112233 in the link. The balance
    // of -50 loses its sign in the message but keeps it in the summary.
    sheet.setSheet({ { "customerId", "c1" }, { "customerName", "Ayşe" }, { "phone", "05321112233" },
        { "newBalance", -50.0 }, { "amount", 10.0 } });
    const QUrl url(sheet.whatsappUrl());
    EXPECT_EQ(url.path(), "/905321112233");
    // Full decoding turns the escaped line breaks and Turkish letters back into the plain text
    // compared below.
    const QString text = QUrlQuery(url).queryItemValue("text", QUrl::FullyDecoded);
    EXPECT_EQ(text,
        "Merhaba Ayşe,\n\nKalvoreniz defterinde ₺50,00 tutarında bakiyeniz görünüyor.\n\n"
        "Uygun olduğunuzda beklerim. İyi çalışmalar.");
    ASSERT_EQ(sheet.summary()->count(), 3);
    EXPECT_EQ(sheet.summary()->rows()[0], (PostSaveSummaryLine { "", "Ayşe", false }));
    EXPECT_EQ(
        sheet.summary()->rows()[1], (PostSaveSummaryLine { "İşlem tutarı", "₺10,00", false }));
    EXPECT_EQ(sheet.summary()->rows()[2], (PostSaveSummaryLine { "Yeni bakiye", "-₺50,00", true }));
    // The balance is present here, so the three-digit phone is the only reason for an empty link.
    sheet.setSheet({ { "customerId", "c1" }, { "phone", "123" }, { "newBalance", 5.0 } });
    EXPECT_TRUE(sheet.whatsappUrl().isEmpty()) << "a number WhatsApp cannot use sends nothing";
}

TEST(PostSaveSheet, TheButtonsShowTheMainOneFilledTheCloseOneAsTextTheRestOutlined)
{
    PostSaveSheetState sheet;
    sheet.setSheet({ { "customerId", "c1" } });
    const PostSaveButtonListModel &buttons = *sheet.buttons();
    // Roles are found by name. QHash::key returns 0 for a name that is missing, so a renamed role
    // would read role 0 and fail the comparison.
    const QHash<int, QByteArray> roles = buttons.roleNames();
    struct Shown
    {
        QString answer;
        bool outlined;
        bool textOnly;
        bool operator==(const Shown &) const = default;
    };
    QVector<Shown> shown;
    for (int i = 0; i < buttons.rowCount(); ++i) {
        const QModelIndex index = buttons.index(i);
        shown.append({ buttons.data(index, roles.key("answer")).toString(),
            buttons.data(index, roles.key("isOutlined")).toBool(),
            buttons.data(index, roles.key("isTextOnly")).toBool() });
    }
    const QVector<Shown> expected { { "odemeAl", false, false }, { "devam", true, false },
        { "musteriyiGor", true, false }, { "kapat", false, true } };
    EXPECT_TRUE(shown == expected);
    // The spy starts after setSheet, so it counts only resets caused by the currency change.
    QSignalSpy reset { &buttons, &QAbstractItemModel::modelReset };
    sheet.setCurrency("USD");
    EXPECT_EQ(reset.count(), 0) << "the same buttons are not rebuilt";
}
