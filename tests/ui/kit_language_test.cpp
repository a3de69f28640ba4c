// The kit's texts follow a switch of language at once, as they are compiled into the app: each
// component below is shown in Turkish, the language switches to English, and every text it
// translates itself must read in English without the component being made again.

#include "backend_client/backend_status.h"
#include "core/translation_service.h"
#include "features/ledger/ledger_row_rules.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"

#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <functional>

using namespace kp;
using kp::test::QmlHarness;

namespace {

// Puts the app back to Turkish however the test ends.
struct BackToTurkish
{
    ~BackToTurkish() { TranslationService::instance().setCurrentLanguage(QStringLiteral("tr")); }
};

struct ShownText
{
    const char *what;
    /// The item that shows the text, by object name.
    const char *objectName;
    /// What reads the text in the item's own scope: a property, or an attached one.
    const char *expression;
    /// The Turkish key the component is given (or translates on its own).
    const char *key;
};

// Each text a kit component translates itself. The keys are the app's own, so the English
// tables hold them.
const ShownText kTexts[] = {
    { "EmptyStateView title", "emptyTitle", "text", "Henüz müşteri yok" },
    { "EmptyStateView message", "emptyMessage", "text", "Arama kriterlerinize uygun sonuç yok" },
    { "DrawerMenuButton tooltip", "menu", "ToolTip.text", "Menüyü aç" },
    { "TranslatedText", "translated", "text", "Tekrar Dene" },
    { "LabeledTextField label", "fieldLabel", "text", "Müşteri adı" },
    { "LabeledTextField accessible name", "fieldInput", "Accessible.name", "Müşteri adı" },
    { "LabeledTextField hint", "fieldInput", "placeholderText", "Ürün ara (isim, barkod)..." },
    { "LoadingOverlay message", "loadingMessage", "text", "Yükleniyor..." },
    { "SearchField clear tooltip", "searchClear", "ToolTip.text", "Aramayı temizle" },
};

QString english(const char *key)
{
    TranslationService &texts = TranslationService::instance();
    texts.setCurrentLanguage(QStringLiteral("en"));
    const QString value = translate(QString::fromUtf8(key));
    texts.setCurrentLanguage(QStringLiteral("tr"));
    return value;
}

QString shownText(QmlHarness &h, const ShownText &text)
{
    QQuickItem *item = h.findByObjectName(QString::fromUtf8(text.objectName));
    if (!item)
        return QStringLiteral("<missing>");
    QQmlExpression read(qmlContext(item), item, QString::fromUtf8(text.expression));
    return read.evaluate().toString();
}

// The confirm dialog's texts: title, message, confirm and cancel captions.
const char *const kDialogTexts[] = { "Değişiklikler Kaydedilmedi",
    "Kaydedilmemiş değişiklikleriniz var. Çıkmak istediğinize emin misiniz?", "Çık", "Vazgeç" };

bool dialogShows(QmlHarness &h, const std::function<QString(const char *)> &shownAs)
{
    for (const char *text : kDialogTexts)
        if (!h.findText(shownAs(text)))
            return false;
    return true;
}

} // namespace

TEST(KitTexts, EveryKitTextFollowsASwitchToEnglishAndBack)
{
    BackToTurkish restore;
    for (const ShownText &text : kTexts)
        ASSERT_NE(english(text.key), QString::fromUtf8(text.key))
            << text.what << ": the English tables translate " << text.key;

    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral(
        "Column { width: 600; spacing: 8\n"
        "  EmptyStateView { width: 600; height: 260; title: 'Henüz müşteri yok';"
        "    message: 'Arama kriterlerinize uygun sonuç yok' }\n"
        "  Drawer { id: drawer }\n"
        "  DrawerMenuButton { objectName: 'menu'; drawer: drawer }\n"
        "  TranslatedText { objectName: 'translated'; key: 'Tekrar Dene' }\n"
        "  LabeledTextField { width: 400; label: 'Müşteri adı';"
        "    hint: 'Ürün ara (isim, barkod)...' }\n"
        "  LoadingOverlay { width: 400; height: 100; isLoading: true; message: 'Yükleniyor...' }\n"
        "  SearchField { width: 400; text: 'çay' }\n"
        "  ConfirmDialog { objectName: 'kitDialog'; title: '%1'; message: '%2';"
        "    confirmLabel: '%3'; cancelLabel: '%4' }\n"
        "}")
                           .arg(QString::fromUtf8(kDialogTexts[0]),
                               QString::fromUtf8(kDialogTexts[1]),
                               QString::fromUtf8(kDialogTexts[2]),
                               QString::fromUtf8(kDialogTexts[3]))))
        << h.errors().toStdString();
    for (const ShownText &text : kTexts)
        EXPECT_EQ(shownText(h, text), QString::fromUtf8(text.key)) << text.what << " in Turkish";
    QObject *dialog = h.root()->findChild<QObject *>(QStringLiteral("kitDialog"));
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "open");
    // The cancel caption is shown in capitals by the language's own rule.
    const auto inTurkish = [](const char *text) {
        const QString key = QString::fromUtf8(text);
        return key == u"Vazgeç" ? QStringLiteral("VAZGEÇ") : key;
    };
    EXPECT_TRUE(h.waitFor([&] { return dialogShows(h, inTurkish); }))
        << "the dialog in Turkish: " << h.visibleTexts().join(u" | ").toStdString();

    TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
    for (const ShownText &text : kTexts) {
        const QString expected = translate(QString::fromUtf8(text.key));
        EXPECT_TRUE(h.waitFor([&] { return shownText(h, text) == expected; }))
            << text.what << " reads \"" << shownText(h, text).toStdString() << "\", not \""
            << expected.toStdString() << "\"";
    }
    const auto inEnglish = [](const char *text) {
        const QString key = QString::fromUtf8(text);
        return key == u"Vazgeç" ? translate(key).toUpper() : translate(key);
    };
    EXPECT_TRUE(h.waitFor([&] { return dialogShows(h, inEnglish); }))
        << "the confirm dialog reads in English: " << h.visibleTexts().join(u" | ").toStdString();
    EXPECT_EQ(h.findText(QStringLiteral("Değişiklikler Kaydedilmedi")), nullptr);

    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    for (const ShownText &text : kTexts)
        EXPECT_TRUE(h.waitFor([&] { return shownText(h, text) == QString::fromUtf8(text.key); }))
            << text.what << " back in Turkish";
    EXPECT_TRUE(h.waitFor([&] { return dialogShows(h, inTurkish); }))
        << "the dialog back in Turkish";
}

// The screens' texts from helpers that take the language a binding shows them in: a ledger
// row's kind (tile) and chip (card), and the guest banner's hint on a computer without a
// backend. Each follows the switch to English and back without being made again.
TEST(KitTexts, HelperTextsOfTheScreensFollowASwitchToEnglishAndBack)
{
    BackToTurkish restore;
    const LedgerRowViews rows;
    const auto shownTexts = [&] {
        return QStringList { rows.kindLabel(QStringLiteral("cash")),
            rows.chipLabel(QStringLiteral("credit")), BackendStatus::connectHint() };
    };
    const QStringList turkish = shownTexts();
    TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
    const QStringList inEnglish = shownTexts();
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    for (qsizetype i = 0; i < turkish.size(); ++i)
        ASSERT_NE(inEnglish[i], turkish[i]) << "the English tables translate " << turkish[i];

    QmlHarness h(QSize(900, 700));
    ASSERT_TRUE(h.load(
        QStringLiteral("Column { width: 800; spacing: 8\n"
                       "  TransactionTile { width: 800; saleType: 'cash'; totalAmount: 150 }\n"
                       "  TransactionCard { width: 800; saleType: 'credit'; totalAmount: 80;"
                       "    customerName: 'Ayşe' }\n"
                       "  GuestBanner { width: 800; visible: !BackendStatus.configured }\n"
                       "}")))
        << h.errors().toStdString();
    ASSERT_FALSE(BackendStatus::configured()) << "the banner shows the hint without a backend";
    const auto showsAll = [&](const QStringList &texts) {
        for (const QString &text : texts)
            if (!h.findText(text))
                return false;
        return true;
    };
    EXPECT_TRUE(h.waitFor([&] { return showsAll(turkish); }))
        << "in Turkish: " << h.visibleTexts().join(u" | ").toStdString();

    TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
    EXPECT_TRUE(h.waitFor([&] { return showsAll(inEnglish); }))
        << "in English: " << h.visibleTexts().join(u" | ").toStdString();
    for (const QString &text : turkish)
        EXPECT_EQ(h.findText(text), nullptr) << text.toStdString() << " still shown";

    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    EXPECT_TRUE(h.waitFor([&] { return showsAll(turkish); }))
        << "back in Turkish: " << h.visibleTexts().join(u" | ").toStdString();
}

// A screen state's text read by a plain binding (`text: listState.title`) follows the switch:
// the state announces its texts again when the language changes.
TEST(KitTexts, AScreenStatesTextReadPlainlyFollowsASwitchToEnglishAndBack)
{
    BackToTurkish restore;
    const QString turkish = QStringLiteral("Müşteriler");
    const QString inEnglish = english("Müşteriler");
    ASSERT_NE(inEnglish, turkish) << "the English tables translate " << turkish;

    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("Item { CustomerListScreenState { id: listState }\n"
                                      "  Label { text: listState.title } }")))
        << h.errors().toStdString();
    EXPECT_TRUE(h.waitFor([&] { return h.findText(turkish) != nullptr; }))
        << h.visibleTexts().join(u" | ").toStdString();
    TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
    EXPECT_TRUE(h.waitFor([&] { return h.findText(inEnglish) != nullptr; }))
        << h.visibleTexts().join(u" | ").toStdString();
    EXPECT_EQ(h.findText(turkish), nullptr);
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    EXPECT_TRUE(h.waitFor([&] { return h.findText(turkish) != nullptr; }))
        << h.visibleTexts().join(u" | ").toStdString();
}
