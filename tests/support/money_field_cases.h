#pragma once

// Drives one money field on screen through the one table of typed amounts: each text is typed
// key by key into the field as a person would, then the screen's own reading of it (what a
// save would write) is compared with the table, and a refused text must show the refusal next
// to the field. The language is switched per case, so a field is tried in Turkish and English.

#include "core/money_input_rules.h"
#include "core/translation_service.h"
#include "core/utils/money_input_cases.h"
#include "support/qml_harness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kp::test {

/// The amount the screen would save from the field now; none when it would refuse.
using ScreenReading = std::function<std::optional<double>()>;

/// Replaces the field's text by typing `text` into it after selecting all.
inline void typeMoneyText(QmlHarness &h, QQuickItem *input, const QString &text)
{
    input->forceActiveFocus();
    QMetaObject::invokeMethod(input, "selectAll");
    QTest::keyClick(input->window(), Qt::Key_Backspace);
    for (const QChar ch : text)
        QTest::sendKeyEvent(
            QTest::Click, input->window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QCoreApplication::processEvents();
    (void)h;
}

/// Runs every case of the table through the field; `input` is the TextField itself.
inline void expectMoneyFieldFollowsTheTable(
    QmlHarness &h, const std::function<QQuickItem *()> &input, const ScreenReading &read)
{
    for (const MoneyInputCase &c : kMoneyInputCases) {
        TranslationService::instance().setCurrentLanguage(QString::fromLatin1(c.language));
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(std::string(c.language) + " \"" + c.typed + "\"");
        QQuickItem *field = input();
        ASSERT_NE(field, nullptr);
        typeMoneyText(h, field, typed);
        QString kept = typed;
        kept.remove(QRegularExpression(QStringLiteral("[^0-9,.]")));
        EXPECT_EQ(field->property("text").toString(), kept)
            << "letters never enter, and the typed marks stay where they were typed";
        const QString refusal = moneyInputError(QStringLiteral("5,,5"));
        if (c.amount) {
            EXPECT_TRUE(h.waitFor([&] { return read() == c.amount; }))
                << "read " << (read() ? QString::number(*read()).toStdString() : "none");
            EXPECT_EQ(h.findText(refusal), nullptr);
        } else {
            EXPECT_TRUE(h.waitFor([&] { return h.findText(refusal) != nullptr; }))
                << "the refusal shows next to the field";
            EXPECT_EQ(read(), std::nullopt);
        }
    }
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
}

} // namespace kp::test
