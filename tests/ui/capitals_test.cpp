// Capitalised labels follow the language's rule: a dialog's flat answer button in Turkish reads
// "ŞİFREYLE GİRİŞ", never Qt's "ŞIFREYLE GIRIŞ", and in English the plain capitals.

#include "core/qml_translator.h"
#include "core/text_helpers.h"
#include "core/utils/language_guard.h"
#include "support/qml_harness.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

TEST(Capitals, TheLanguagesRuleWritesEveryCapital)
{
    const struct
    {
        const char *text;
        const char *language;
        const char *capitals;
    } cases[] = {
        { "Şifreyle giriş", "tr", "ŞİFREYLE GİRİŞ" },
        { "ısı ve iğne", "tr", "ISI VE İĞNE" },
        { "Ücretsiz hesap", "tr", "ÜCRETSİZ HESAP" },
        { "Sign in with password", "en", "SIGN IN WITH PASSWORD" },
        { "", "tr", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(upperCaseFor(QString::fromUtf8(c.text), QString::fromLatin1(c.language)),
            QString::fromUtf8(c.capitals))
            << c.text;
}

TEST(Capitals, ADialogsFlatAnswerIsInTurkishCapitals)
{
    kp::test::LanguageGuard turkish(QStringLiteral("tr"));
    QmlTranslator::install();
    QmlHarness h(QSize(800, 600));
    ASSERT_TRUE(h.load(QStringLiteral(
        "Item { anchors.fill: parent\n ConfirmDialog { objectName: 'probe'; title: 'Numara yok';"
        " message: 'x'; confirmLabel: 'Kayıt ol'; cancelLabel: 'Şifreyle giriş' }\n}")))
        << h.errors().toStdString();
    QObject *dialog = h.root()->findChild<QObject *>(QStringLiteral("probe"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "open"));
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName(QStringLiteral("confirmCancel")); }));
    QQuickItem *cancel = h.findByObjectName(QStringLiteral("confirmCancel"));
    EXPECT_EQ(cancel->property("text").toString(), QStringLiteral("ŞİFREYLE GİRİŞ"));
    // The style's own upper-casing is off, so what is drawn is the text above.
    EXPECT_EQ(cancel->property("font").value<QFont>().capitalization(), QFont::MixedCase);
}
