// Texts that must follow the app's language: with English chosen, the e-mail field's example
// and every text of the database error view read in English.

#include "core/qml_translator.h"
#include "core/utils/language_guard.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

/// The first item whose property `name` equals the value.
QQuickItem *findWith(QQuickItem *item, const char *name, const QString &value)
{
    // Searches depth first, the item before its children, and gives nullptr when nothing matches.
    // Visibility is not looked at. An item without the property reads as an empty string, so an
    // empty value would match the first such item; callers pass real texts.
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
    // The language is chosen and the translator installed before the harness loads any QML, so the
    // texts are in English from their first evaluation.
    kp::test::LanguageGuard english(QStringLiteral("en"));
    QmlTranslator::install();
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("EmailField { width: 400 }"))) << h.errors().toStdString();
    // A placeholder is a property of the field, not its text, so it is searched by property name.
    // Checking that the Turkish example is gone rules out a second field still showing it.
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
    // The label and the code share one text, so the prefix alone is compared here.
    const QString code = h.findByObjectName(QStringLiteral("databaseErrorSupportCode"))
                             ->property("text")
                             .toString();
    EXPECT_TRUE(code.startsWith(QStringLiteral("Support code: "))) << code.toStdString();
    // A check for leftovers in Turkish: with capitals as written, "Veri" would catch the notice
    // that starts with "Verileriniz" and "Destek" the support code's label and the sentence about
    // the support team.
    for (const QString &text : h.visibleTexts())
        EXPECT_FALSE(
            text.contains(QStringLiteral("Veri")) || text.contains(QStringLiteral("Destek")))
            << text.toStdString();
}

TEST(EnglishTexts, TheDatePickerNamesItsDaysAndMonthInTheAppsLanguage)
{
    // The calendar's weekday row and month title follow the language chosen in the app, not
    // the computer's: a Turkish shop on an English system still reads "Pzt … Paz" from Monday.
    const struct
    {
        const char *language;
        const char *month;
        QStringList days;
        // Day names from the other language; if one of them is on screen it gets into the shown
        // list below and breaks the comparison.
        QStringList foreign;
        // Zero-based cell of the 1st in the grid. 1 March 2025 is a Saturday: counted from Monday
        // that is cell 5, counted from Sunday cell 6.
        int firstOfMonthCell;
    } cases[] = {
        { "tr", "Mart 2025", { "Pzt", "Sal", "Çar", "Per", "Cum", "Cmt", "Paz" }, { "Mon", "Sun" },
            5 },
        { "en", "March 2025", { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" }, { "Pzt", "Paz" },
            6 },
    };
    for (const auto &c : cases) {
        // Each language gets its own guard and harness inside the loop, so the picker is built
        // from the start in that language.
        kp::test::LanguageGuard language(QString::fromLatin1(c.language));
        QmlTranslator::install();
        QmlHarness h(QSize(800, 600));
        // JavaScript months count from 0: new Date(2025, 2, 20) is 20 March, which is why the
        // title reads March 2025, and the allowed range runs from 1 January to 31 December.
        ASSERT_TRUE(h.load(QStringLiteral("Item { anchors.fill: parent\n"
                                          "DatePickerDialog { objectName: 'picker';"
                                          " firstDate: new Date(2025, 0, 1);"
                                          " lastDate: new Date(2025, 11, 31);"
                                          " initialDate: new Date(2025, 2, 20) } }")))
            << h.errors().toStdString();
        QObject *picker = h.root()->findChild<QObject *>(QStringLiteral("picker"));
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(QMetaObject::invokeMethod(picker, "open"));
        ASSERT_TRUE(h.waitFor([&] { return h.findText(QString::fromUtf8(c.month)) != nullptr; }))
            << c.language << ": " << h.visibleTexts().join(u'|').toStdString();
        // Keeps the day names in the order they are shown, so the comparison with days checks the
        // names, the first day of the week and that none appears twice.
        QStringList shown;
        for (const QString &text : h.visibleTexts())
            if (c.days.contains(text) || c.foreign.contains(text))
                shown << text;
        EXPECT_EQ(shown, c.days) << c.language << ": " << shown.join(u' ').toStdString();
        // The grid starts on the same day as the row: 1 March 2025 is a Saturday.
        QQuickItem *first = h.findByObjectName(QStringLiteral("day%1").arg(c.firstOfMonthCell));
        // Finding the cell by its index ties the grid to the row above it: a translated row over a
        // grid that still began on the other day would put a different number here.
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->property("text").toString(), QStringLiteral("1")) << c.language;
    }
}
