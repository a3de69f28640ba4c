/*
 * Checks the lookup of English texts for Turkish keys, the filling of numbered placeholders, and
 * the effect of a language switch on the app's and Qt's own texts. Most tests work on the one
 * shared TranslationService, so those that change its language set it back to the earlier one or
 * to Turkish. One test switches languages from a second thread while translating, and another
 * reads the English tables from the resources to find keys with conflicting texts.
 */
#include "core/translation_service.h"

#include "core/qt_own_translations.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMap>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kp;

TEST(Translation, LookupOrderAcrossTables)
{
    // lookupText takes the language as an argument, so this test leaves the current language
    // alone.
    const auto &s = TranslationService::instance();
    // A key that no table holds comes back unchanged, which is why a missing entry shows the
    // Turkish text instead of a blank.
    struct Case
    {
        const char *key;
        const char *language;
        const char *expected;
    } cases[] = {
        { "Giriş Yap", "en", "Sign In" }, // third table wins over the language table
        { "Şifremi Unuttum", "en", "Forgot password?" }, // fourth table over the language table
        { "Stokta", "en", "In stock" }, { "Kaydet", "en", "Save" }, // only in the language table
        { "Kalvoren+", "en", "Kalvoren+" },
        { "Tablolarda olmayan metin", "en", "Tablolarda olmayan metin" },
        { "Kaydet", "tr", "Kaydet" }, { "Giriş Yap", "", "Giriş Yap" },
        { "Giriş Yap", "de", "Sign In" }, // unknown language falls back to English
    };
    for (const auto &c : cases)
        EXPECT_EQ(s.lookupText(QString::fromUtf8(c.key), QString::fromUtf8(c.language)),
            QString::fromUtf8(c.expected))
            << c.key << " / " << c.language;
}

TEST(Translation, Placeholders)
{
    // An index without an argument and a name that is no number stay as written, while {00} counts
    // as index 0. With two arguments, "{0} eklendi · {1} {2}" keeps its {2}. In the last case {0}
    // becomes the literal "{1}"; a second pass would turn the result into "bb".
    struct Case
    {
        const char *text;
        QVariantList args;
        const char *expected;
    } cases[] = {
        { "{0} kayıt", { 5 }, "5 kayıt" }, { "{1}", { QStringLiteral("a") }, "{1}" },
        { "{0} eklendi · {1} {2}", { QStringLiteral("Çay"), 2 }, "Çay eklendi · 2 {2}" },
        { "{00} ve {0}", { 7 }, "7 ve 7" }, { "{a} {0}", { QStringLiteral("x") }, "{a} x" },
        { "düz metin", {}, "düz metin" }, { "{0}", { QVariant() }, "null" },
        { "{0}{1}", { QStringLiteral("{1}"), QStringLiteral("b") }, "{1}b" }, // no rescan
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            fillPlaceholders(QString::fromUtf8(c.text), c.args), QString::fromUtf8(c.expected))
            << c.text;
}

TEST(Translation, TranslateUsesCurrentLanguageAndLeavesArgumentsAlone)
{
    auto &s = TranslationService::instance();
    // Saved and restored because the language outlives this test and others compare Turkish texts.
    const QString previous = s.currentLanguage();
    s.setCurrentLanguage(QStringLiteral("en"));
    // The sentence is translated but the argument is not looked up: "Satış" stays Turkish inside
    // the English text.
    EXPECT_EQ(translate(QStringLiteral("Vade güncellenemedi: {0}"), { QStringLiteral("Satış") }),
        "Could not update due date: Satış");
    s.setCurrentLanguage(QStringLiteral("tr"));
    EXPECT_EQ(translate(QStringLiteral("{0} kayıt"), { 5 }), "5 kayıt");
    s.setCurrentLanguage(previous);
}

// Database jobs translate their failure texts while the UI thread may switch the language or
// add entries; every answer must be one of the two valid texts, never a torn read.
TEST(Translation, TranslatingWhileTheLanguageChangesOnAnotherThread)
{
    auto &s = TranslationService::instance();
    const QString previous = s.currentLanguage();
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            // Odd rounds set English and even ones Turkish, so the reader meets both languages and
            // the switches between them.
            s.setCurrentLanguage(i % 2 ? QStringLiteral("en") : QStringLiteral("tr"));
            // Every tenth round adds a new key, 200 in all, so the table really grows while the
            // other thread looks texts up.
            if (i % 10 == 0)
                s.addEntries(QStringLiteral("en3"),
                    { { QStringLiteral("yarış anahtarı %1").arg(i), QStringLiteral("race") } });
        }
        done = true;
    });
    const QString turkish = QStringLiteral("Vade güncellenemedi: {0}");
    QStringList wrong;
    int answers = 0;
    // The second condition guarantees at least one translation even if the writer finishes before
    // this loop starts.
    while (!done || answers == 0) {
        const QString text = translate(turkish, { QStringLiteral("Satış") });
        ++answers;
        // Either language is a right answer, because the switch can fall before or after the
        // lookup; any other text is collected and reported after the join.
        if (text != QStringLiteral("Vade güncellenemedi: Satış")
            && text != QStringLiteral("Could not update due date: Satış"))
            wrong << text;
    }
    // Joined before the language is restored, or the writer could overwrite it again; a thread
    // still joinable at its destruction would also end the program.
    writer.join();
    s.setCurrentLanguage(previous);
    // wrong.first() is evaluated only when the check fails, so it is not called on an empty list.
    EXPECT_TRUE(wrong.isEmpty()) << wrong.first().toStdString();
}

// Qt's own buttons (its file dialog's "Open" and "Cancel") follow the app's language, back and
// forth at run time.
TEST(Translation, QtsOwnTextsFollowTheAppsLanguage)
{
    // Stops here if the file is absent, since the texts below would then stay English for a reason
    // that has nothing to do with switching.
    ASSERT_TRUE(QFileInfo::exists(QtOwnTranslations::folder() + QStringLiteral("/qtbase_tr.qm")))
        << "Qt's translations are installed (./dev installs qt6-translations-l10n)";
    auto &service = TranslationService::instance();
    // Set before install, so the first check covers the language found at installation; the later
    // switches must work without installing again.
    service.setCurrentLanguage(QStringLiteral("tr"));
    QtOwnTranslations::install();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("İptal"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Open"), QStringLiteral("Aç"));
    service.setCurrentLanguage(QStringLiteral("en"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    service.setCurrentLanguage(QStringLiteral("tr"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("İptal"));
    // Turkish is current at this point, so the English text shows that parser messages are left
    // out of the switch.
    EXPECT_EQ(QJsonParseError().errorString(), QStringLiteral("no error occurred"))
        << "a parser's message stays in the diagnostics' one language";
    // Qt's source texts are already English, so no module has to be loaded for it.
    EXPECT_EQ(QtOwnTranslations::modulesFor(QStringLiteral("en")), QStringList());
}

// The English of a Turkish text is looked up across every table, first table first, so a
// second table that gives the same text another English never shows it: the screen that
// table was written for reads the other one. Every text has one English; a word with two
// meanings names the second one ("İptal [durum]").
TEST(Translation, EveryTurkishTextHasOneEnglishTextAcrossTheTables)
{
    // Equal English texts share one inner entry that lists their tables, so a key repeated with
    // the same translation is no conflict.
    QMap<QString, QMap<QString, QStringList>> english; // key -> English text -> tables
    QDirIterator it(QStringLiteral(":/Kalvoren"), { QStringLiteral("*.json") }, QDir::Files,
        QDirIterator::Subdirectories);
    int tables = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = path.section(QLatin1Char('/'), -1);
        // Keeps the JSON files below an i18n folder whose names mark them as English; other
        // resources would add keys that are not translations.
        if (!path.contains(QLatin1String("/i18n/"))
            || !(name.startsWith(QLatin1String("en")) || name.startsWith(QLatin1String("lang_en"))))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        ++tables;
        for (auto e = table.begin(); e != table.end(); ++e)
            english[e.key()][e.value().toString()] << name;
    }
    // Without this check the test would pass with nothing compared if the resources were not
    // linked in or had moved.
    ASSERT_GT(tables, 10) << "the app's English tables are in its resources";
    QStringList twice;
    for (auto k = english.cbegin(); k != english.cend(); ++k) {
        // One inner entry means that every table holding this key agrees.
        if (k->size() < 2)
            continue;
        QStringList texts;
        for (auto t = k->cbegin(); t != k->cend(); ++t)
            texts << QStringLiteral("\"%1\" (%2)").arg(t.key(), t->join(u','));
        // Conflicts are gathered and shown together, each as the key, its English texts and the
        // tables they come from, so one run lists them all.
        twice << QStringLiteral("\"%1\": %2").arg(k.key(), texts.join(QStringLiteral(" / ")));
    }
    EXPECT_TRUE(twice.isEmpty()) << twice.join(u'\n').toStdString();
}

TEST(Translation, AWordWithTwoMeaningsReadsEachInEnglish)
{
    auto &s = TranslationService::instance();
    const QString previous = s.currentLanguage();
    s.setCurrentLanguage(QStringLiteral("en"));
    EXPECT_EQ(translate(QStringLiteral("İptal")), "Cancel");
    // The meaning selects the entry "İptal [durum]", so the same Turkish word reads "Cancelled" as
    // a state and "Cancel" on a button.
    EXPECT_EQ(translateAs(QStringLiteral("İptal"), QStringLiteral("durum")), "Cancelled");
    EXPECT_EQ(translateAs(QStringLiteral("Kaydet"), QStringLiteral("durum")), "Save")
        << "a meaning no table names falls back to the word's own entry";
    // Placeholders are still filled when the meaning has no entry and the plain text is used.
    EXPECT_EQ(
        translateAs(QStringLiteral("{0} kayıt"), QStringLiteral("durum"), { 3 }), "3 records");
    s.setCurrentLanguage(QStringLiteral("tr"));
    // In Turkish the word itself is shown, without the bracketed meaning.
    EXPECT_EQ(translateAs(QStringLiteral("İptal"), QStringLiteral("durum")), "İptal");
    s.setCurrentLanguage(previous);
}
