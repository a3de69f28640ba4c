// Every amount a shop owner types goes through the one money field: the QML is scanned for
// each text input whose label, hint or name says it takes an amount (a price, a payment, a
// balance, cash handed over), and each must run the money formatter (so the money reader's
// refusal shows next to it), carry no reading of its own (a validator, a regular expression),
// and be driven through the shared table of typed amounts by a screen test. A new amount
// field that skips any of this fails here, without anyone listing it.

#include "support/money_field_scan.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace kp::test;

/// The test sources that type the shared table into a screen's field.
QStringList tableDrivingTests()
{
    QStringList texts;
    QDirIterator it(QStringLiteral(KP_SOURCE_DIR "/tests"), { QStringLiteral("*_test.cpp") },
        QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString text = readAll(it.next());
        if (text.contains(QLatin1String("expectMoneyFieldFollowsTheTable(")))
            texts << text;
    }
    return texts;
}

std::string where(const QmlInput &input)
{
    return (input.file + u':' + QString::number(input.line) + u' ' + input.element + u' '
        + input.objectName)
        .toStdString();
}

} // namespace

TEST(MoneyInputs, TheScanFindsTheAmountFieldsAndLeavesTheOthers)
{
    // The scan itself, on a small QML text: an amount field by its label, one by its name, a
    // nested quantity field, and a note.
    const QString qml = QStringLiteral(R"(Item {
        LabeledTextField { objectName: "payAmount"; label: qsTr("Ödenen Tutar"); formatter: "money" }
        ColumnLayout {
            TextField {
                objectName: "price" + row.index
                placeholderText: qsTr("Birim fiyat")
                Label { text: "{" }
            }
            TextField { objectName: "quantity"; placeholderText: qsTr("Miktar") }
        }
        LabeledTextField { label: qsTr("Not"); hint: qsTr("Örn: eski borç") }
        LabeledTextField { objectName: "addAmountField"; label: qsTr("Eklenecek Miktar") }
        AppTextField { objectName: "paidNowField"; Accessible.name: qsTr("Peşin") }
        AppTextField { objectName: "discountPrice"; placeholderText: qsTr("İndirimli Fiyat") }
        AppTextField { objectName: "itemCount"; placeholderText: qsTr("Fiyat") }
    })");
    const QVector<QmlInput> inputs = inputsOf(QStringLiteral("x.qml"), qml);
    ASSERT_EQ(inputs.size(), 8);
    QStringList amounts;
    for (const QmlInput &input : inputs)
        if (takesAnAmount(input))
            amounts << input.objectName;
    EXPECT_EQ(amounts, QStringList({ "payAmount", "price0", "paidNowField", "discountPrice" }));
    EXPECT_EQ(inputs.at(1).line, 4);
}

TEST(MoneyInputs, EveryAmountFieldIsTheMoneyFieldAndIsDrivenThroughTheTable)
{
    const QVector<QmlInput> inputs = everyQmlInput();
    ASSERT_GT(inputs.size(), 50) << "the scan reads the app's QML";
    const QStringList drivers = tableDrivingTests();
    ASSERT_FALSE(drivers.isEmpty());
    const QHash<QString, QStringList> holders = holdersOfEveryComponent();
    const QHash<QString, QStringList> routes = screensOfEveryRoute();
    ASSERT_TRUE(
        routes.value(QStringLiteral("/suppliers")).contains(QStringLiteral("SuppliersScreen")))
        << "the route table is read";
    static const QRegularExpression moneyFormatter(QStringLiteral(
        "formatter:\\s*\"(signedMoney|money)\"|Formatting\\.applyTo\\([^,]+,\\s*\"money\"\\)"));
    static const QRegularExpression ownReading(
        QStringLiteral("RegularExpressionValidator|IntValidator|DoubleValidator|parseFloat|"
                       "Number\\(|toFixed"));
    int amountFields = 0;
    for (const QmlInput &input : inputs) {
        if (!takesAnAmount(input))
            continue;
        ++amountFields;
        SCOPED_TRACE(where(input));
        EXPECT_TRUE(moneyFormatter.match(input.block).hasMatch())
            << "an amount field runs the money formatter and shows the reader's refusal";
        EXPECT_FALSE(ownReading.match(input.block).hasMatch())
            << "an amount field reads by the one money reader, never by a rule of its own";
        ASSERT_FALSE(input.objectName.isEmpty()) << "a test finds an amount field by its name";
        // A test drives it when it names the field and loads its component or one holding it,
        // or opens a route whose screen holds it.
        const QString quoted = u'"' + input.objectName + u'"';
        const QStringList components = holders.value(QFileInfo(input.file).completeBaseName());
        QStringList reachedBy = components;
        for (auto r = routes.cbegin(); r != routes.cend(); ++r)
            for (const QString &screenName : r.value())
                if (components.contains(screenName))
                    reachedBy << u'"' + r.key() + u'"';
        const bool driven = std::any_of(drivers.begin(), drivers.end(), [&](const QString &test) {
            return test.contains(quoted)
                && std::any_of(reachedBy.begin(), reachedBy.end(),
                    [&](const QString &c) { return test.contains(c); });
        });
        EXPECT_TRUE(driven) << "no screen test types the money table into " << where(input);
    }
    EXPECT_GE(amountFields, 15) << "the scan finds the app's amount fields";
}
