/*
 * Loads the database error view from QML with a kind given by name and checks the texts a user
 * would see. The first test goes through the listed kinds and takes the expected message and
 * support code from the same C++ functions the program has, while the others compare with literal
 * texts, so a change in those functions shows up there. Retry is followed from a click to the
 * view's signal, and a language change is made on the loaded view through the engine's Tr
 * singleton. Each view gets its own harness, so no state passes from one to the next.
 */
#include "support/qml_harness.h"

#include "core/tr.h"
#include "database/defter_hatasi.h"

#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp::db;
using kp::test::QmlHarness;

namespace {
// Shared by two tests: one expects it in Turkish, the other also expects it to disappear when
// English is chosen.
const QString title = QStringLiteral("Yerel verilerinize şu anda erişilemiyor.");
const QString notice
    = QStringLiteral("Verileriniz silinmedi.\nUygulamayı kaldırmayın ve yeniden kurmayın.");
} // namespace

TEST(DatabaseErrorView, ShowsEachKindsMessageAndSupportCodeNeverItsName)
{
    for (const DefterHatasi kind : { DefterHatasi::anahtarOkunamadi, DefterHatasi::anahtarYok,
             DefterHatasi::anahtarCozmedi, DefterHatasi::dosyaBozuk, DefterHatasi::acilamadi }) {
        // Names the kind in any failure below, since the same checks run for each one.
        SCOPED_TRACE(kindName(kind).toStdString());
        QmlHarness h;
        ASSERT_TRUE(
            h.load(QStringLiteral("DatabaseErrorView { width: 1280; height: 720; kind: \"%1\" }")
                       .arg(kindName(kind))))
            << h.errors().toStdString();
        // contains() on the list matches whole texts, so the notice has to be one item with its
        // line break inside. The loop further down searches within each text instead, so a kind
        // name buried in a longer sentence is found too.
        const QStringList texts = h.visibleTexts();
        EXPECT_TRUE(texts.contains(title));
        EXPECT_TRUE(texts.contains(notice));
        EXPECT_TRUE(texts.contains(messageKey(kind)));
        EXPECT_TRUE(texts.contains(QStringLiteral("Tekrar Dene")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Destek kodu: ") + supportCode(kind)));
        for (const QString &t : texts)
            EXPECT_FALSE(t.contains(kindName(kind))) << t.toStdString();
    }
}

TEST(DatabaseErrorView, KeyMissingShowsTheSpecifiedTextsAndRetryRunsTheCallback)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(
        QStringLiteral("DatabaseErrorView { width: 800; height: 600; kind: \"anahtarYok\" }")))
        << h.errors().toStdString();
    EXPECT_NE(h.findText(QStringLiteral("Defteriniz bu bilgisayarda duruyor ancak açılamıyor. "
                                        "Destek ekibi bu durumu çözebilir.")),
        nullptr);
    QQuickItem *code = h.findText(QStringLiteral("Destek kodu: DB_KEY_MISSING"));
    ASSERT_NE(code, nullptr);
    // The support code can be selected with the mouse, unlike a plain label.
    EXPECT_TRUE(code->property("selectByMouse").toBool());

    // The view is the root object and retry is reached by its signature as text, as there is no
    // C++ class here to take a member pointer from. The spy has to exist before the click to count
    // it.
    QSignalSpy retries(h.root(), SIGNAL(retry()));
    QQuickItem *button = h.findText(QStringLiteral("Tekrar Dene"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    h.click(button);
    EXPECT_EQ(retries.count(), 1);
}

TEST(DatabaseErrorView, EveryTextFollowsTheLanguageButTheSupportCode)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(
        QStringLiteral("DatabaseErrorView { width: 800; height: 600; kind: \"dosyaBozuk\" }")))
        << h.errors().toStdString();
    // This is the Tr instance of the harness's own engine, the one the view's bindings use, so
    // setLanguage() changes the texts in place without loading the view again.
    auto *tr = h.engine()->singletonInstance<kp::Tr *>(qmlTypeId("Kalvoren", 1, 0, "Tr"));
    ASSERT_NE(tr, nullptr);
    tr->setLanguage(QStringLiteral("en"));
    h.settle();
    EXPECT_NE(h.findText(QStringLiteral(
                  "The ledger file appears to be damaged. Our support team can resolve this.")),
        nullptr);
    EXPECT_NE(h.findText(QStringLiteral("Your local data cannot be reached right now.")), nullptr);
    EXPECT_EQ(h.findText(title), nullptr);
    EXPECT_NE(h.findText(QStringLiteral("Support code: DB_CORRUPTED")), nullptr);
    // Going back to Turkish shows that the texts follow each change, not just the first one after
    // loading.
    tr->setLanguage(QStringLiteral("tr"));
    h.settle();
    EXPECT_NE(h.findText(title), nullptr);
    EXPECT_NE(h.findText(QStringLiteral("Destek kodu: DB_CORRUPTED")), nullptr);
}

// A folder or file the program may not write is named: a retry cannot help until its
// permissions change, and "Beklenmedik bir sorun oluştu" would send the user to wait instead.
TEST(DatabaseErrorView, AnUnwritableFolderOrFileIsNamed)
{
    struct Case
    {
        QString properties;
        QString message;
    };
    // Each properties string is pasted into the QML source as it stands, so the path needs its own
    // quotes inside the literal.
    const Case cases[] = {
        { QStringLiteral("unwritableFolder: \"/home/ayse/.local/share/Kalvoren\""),
            QStringLiteral("Defterin klasörüne yazılamıyor: /home/ayse/.local/share/Kalvoren. Bu "
                           "klasöre yazma izni verilmeden defter açılamaz; izni düzeltip Tekrar "
                           "Dene'ye basın.") },
        { QStringLiteral("unwritableFile: \"/veri/kalvoren_plus.db\""),
            QStringLiteral("Defter dosyasına yazılamıyor: /veri/kalvoren_plus.db. Bu dosyaya "
                           "yazma izni verilmeden defter açılamaz; izni düzeltip Tekrar Dene'ye "
                           "basın.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.properties.toStdString());
        QmlHarness h;
        ASSERT_TRUE(h.load(QStringLiteral("DatabaseErrorView { width: 800; height: 600; kind: "
                                          "\"acilamadi\"; %1 }")
                               .arg(c.properties)))
            << h.errors().toStdString();
        const QStringList texts = h.visibleTexts();
        EXPECT_TRUE(texts.contains(c.message)) << texts.join('\n').toStdString();
        // The kind is still acilamadi, but the sentence with the path takes the place of its
        // general message; the support code stays DB_OPEN_FAILED.
        EXPECT_FALSE(texts.contains(messageKey(DefterHatasi::acilamadi)));
        EXPECT_TRUE(texts.contains(QStringLiteral("Destek kodu: DB_OPEN_FAILED")));
    }
}
