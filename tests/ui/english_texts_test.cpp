// Texts that must follow the app's language: with English chosen, the e-mail field's example
// and every text of the database error view read in English.

#include "core/qml_translator.h"
#include "core/utils/language_guard.h"
#include "support/qml_harness.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

/// The first item whose property `name` equals the value.
QQuickItem *findWith(QQuickItem *item, const char *name, const QString &value)
{
    if (item->property(name).toString() == value)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findWith(child, name, value))
            return found;
    return nullptr;
}

} // namespace

TEST(EnglishTexts, TheEmailExampleIsEnglish)
{
    kp::test::LanguageGuard english(QStringLiteral("en"));
    QmlTranslator::install();
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("EmailField { width: 400 }"))) << h.errors().toStdString();
    EXPECT_NE(findWith(h.root(), "placeholderText", QStringLiteral("example@email.com")), nullptr);
    EXPECT_EQ(findWith(h.root(), "placeholderText", QStringLiteral("ornek@eposta.com")), nullptr);
}

TEST(EnglishTexts, TheDatabaseErrorViewIsEnglish)
{
    kp::test::LanguageGuard english(QStringLiteral("en"));
    QmlTranslator::install();
    QmlHarness h;
    ASSERT_TRUE(
        h.load(QStringLiteral("DatabaseErrorView { anchors.fill: parent; kind: \"dosyaBozuk\" }")))
        << h.errors().toStdString();
    for (const QString &text : { QStringLiteral("Your local data cannot be reached right now."),
             QStringLiteral(
                 "Your data has not been deleted.\nDo not uninstall or reinstall the app."),
             QStringLiteral(
                 "The ledger file appears to be damaged. Our support team can resolve this."),
             QStringLiteral("Try Again") })
        EXPECT_NE(h.findText(text), nullptr) << text.toStdString();
    const QString code = h.findByObjectName(QStringLiteral("databaseErrorSupportCode"))
                             ->property("text")
                             .toString();
    EXPECT_TRUE(code.startsWith(QStringLiteral("Support code: "))) << code.toStdString();
    for (const QString &text : h.visibleTexts())
        EXPECT_FALSE(
            text.contains(QStringLiteral("Veri")) || text.contains(QStringLiteral("Destek")))
            << text.toStdString();
}
