// The rule the walks judge every shown text by (driver/walk_looks.h), over a small table: a
// text left in the other language is found, whole or in the blank of a sentence, and user
// data, amounts and texts both languages share are never taken for one.

#include "driver/walk_looks.h"

#include <gtest/gtest.h>

using kp::walk::LookJudge;

namespace {

const QHash<QString, QString> kTable {
    { QStringLiteral("Panel"), QStringLiteral("Dashboard") },
    { QStringLiteral("Müşteri"), QStringLiteral("Customer") },
    { QStringLiteral("{0} güncellendi"), QStringLiteral("{0} updated") },
    { QStringLiteral("{0} sayfa"), QStringLiteral("{0} pages") },
    { QStringLiteral("PDF"), QStringLiteral("PDF") },
    { QStringLiteral("Not"), QStringLiteral("Note") },
    { QStringLiteral("{0}: {1}"), QStringLiteral("{0}: {1}") },
};

struct Case
{
    const char *language;
    const char *shown;
    bool fault;
};

} // namespace

TEST(LookRule, FindsTextsLeftInTheOtherLanguageAndNothingElse)
{
    const Case cases[] = {
        { "tr", "Dashboard", true }, // an English translation shown in Turkish
        { "tr", "Panel", false }, { "tr", "3 pages", true }, // an English sentence filled in
        { "tr", "3 sayfa", false },
        { "tr", "Dashboard güncellendi", true }, // English in a Turkish sentence's blank
        { "tr", "Ayşe Yılmaz güncellendi", false }, // a name in the blank
        { "tr", "PDF", false }, // the same in both languages
        { "tr", "₺1.250,00", false }, { "tr", "Ayşe Yılmaz", false },
        { "en", "Müşteri", true }, // a Turkish source text with a translation
        { "en", "Customer", false }, { "en", "Müşteri updated", true }, { "en", "3 sayfa", true },
        { "en", "3 pages", false }, { "en", "Ayşe Yılmaz updated", false }, { "en", "Note", false },
        { "en", "PDF", false },
        { "en", "Ayşe: 12", false }, // an entry of placeholders alone judges nothing
    };
    for (const Case &c : cases) {
        const LookJudge judge(QString::fromLatin1(c.language), kTable);
        const QString fault = judge.languageFault(QString::fromUtf8(c.shown));
        EXPECT_EQ(!fault.isEmpty(), c.fault)
            << c.language << " \"" << c.shown << "\": " << fault.toStdString();
    }
}
