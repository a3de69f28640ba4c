// Every amount a shop owner types goes through the one money field: the QML is scanned for
// each text input whose label, hint or name says it takes an amount (a price, a payment, a
// balance, cash handed over), and each must run the money formatter (so the money reader's
// refusal shows next to it), carry no reading of its own (a validator, a regular expression),
// and be driven through the shared table of typed amounts by a screen test. A new amount
// field that skips any of this fails here, without anyone listing it.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

/// One text input of a QML file: the file, its element and the text of its block.
struct QmlInput
{
    QString file;
    QString element;
    int line = 0;
    QString block;
    /// The block's own properties (depth one), without the blocks nested in it.
    QString ownLines;
    QString objectName;
};

QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

/// The text inputs of one QML text: each `TextField {`, `LabeledTextField {`, `TextInput {`
/// with its block found by brace matching (braces in strings are rare enough in this code base
/// to be skipped by quoting).
QVector<QmlInput> inputsOf(const QString &file, const QString &text)
{
    static const QRegularExpression start(
        QStringLiteral("(^|[\\s{;])(TextField|LabeledTextField|TextInput)\\s*\\{"));
    QVector<QmlInput> found;
    auto it = start.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype open = m.capturedEnd() - 1;
        int depth = 0;
        bool quoted = false;
        qsizetype end = open;
        QString own;
        for (qsizetype i = open; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == u'"' && (i == 0 || text.at(i - 1) != u'\\'))
                quoted = !quoted;
            if (!quoted && c == u'{')
                ++depth;
            if (!quoted && c == u'}' && --depth == 0) {
                end = i;
                break;
            }
            if (depth == 1)
                own += c;
        }
        QmlInput input;
        input.file = file;
        input.element = m.captured(2);
        input.line = int(text.left(open).count(u'\n')) + 1;
        input.block = text.mid(open, end - open + 1);
        input.ownLines = own;
        static const QRegularExpression name(
            QStringLiteral("objectName:\\s*\"([A-Za-z_-]+)\"(\\s*\\+)?"));
        const QRegularExpressionMatch n = name.match(own);
        if (n.hasMatch())
            input.objectName = n.captured(1) + (n.captured(2).isEmpty() ? QString() : "0");
        found.append(input);
    }
    return found;
}

/// Whether the input takes an amount of money, by what its label, hint, placeholder, id or
/// name says; a field that says it takes a quantity or a count does not.
bool takesAnAmount(const QmlInput &input)
{
    static const QRegularExpression described(
        QStringLiteral("(?:^|[;{])\\s*(objectName|id|label|hint|placeholderText):([^;\\n]*)"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression money(QStringLiteral("tutar|fiyat|bakiye|nakit|ödeme|ödenen|"
                                                         "price|amount|balance|paid|tendered|"
                                                         "purchase|sale"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression counted(QStringLiteral("miktar|quantity|sayım|stok|count"),
        QRegularExpression::CaseInsensitiveOption);
    QString said;
    auto it = described.globalMatch(input.ownLines);
    while (it.hasNext())
        said += it.next().captured(2) + u' ';
    return money.match(said).hasMatch() && !counted.match(said).hasMatch();
}

QVector<QmlInput> everyQmlInput()
{
    QVector<QmlInput> all;
    const QString root = QStringLiteral(KP_SOURCE_DIR "/app");
    QDirIterator it(root, { QStringLiteral("*.qml") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        all += inputsOf(QDir(root).relativeFilePath(path), readAll(path));
    }
    return all;
}

/// Each QML component's name with the names of the components that hold it, directly or
/// through others ("ProductLineEditor" is held by "AddCreditScreen"), so a test that loads any
/// of them reaches the field.
QHash<QString, QStringList> holdersOfEveryComponent()
{
    QHash<QString, QString> texts;
    QDirIterator it(QStringLiteral(KP_SOURCE_DIR "/app"), { QStringLiteral("*.qml") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        texts.insert(QFileInfo(path).completeBaseName(), readAll(path));
    }
    static const QRegularExpression element(
        QStringLiteral("(?<![A-Za-z0-9_.])([A-Z][A-Za-z0-9_]*)\\s*\\{"));
    QHash<QString, QStringList> direct;
    for (auto h = texts.cbegin(); h != texts.cend(); ++h) {
        QSet<QString> held;
        auto m = element.globalMatch(h.value());
        while (m.hasNext())
            held.insert(m.next().captured(1));
        for (const QString &c : held)
            if (c != h.key() && texts.contains(c))
                direct[c] << h.key();
    }
    QHash<QString, QStringList> all;
    for (auto c = texts.cbegin(); c != texts.cend(); ++c) {
        QStringList reached { c.key() };
        for (int i = 0; i < reached.size(); ++i)
            for (const QString &holder : direct.value(reached.at(i)))
                if (!reached.contains(holder))
                    reached << holder;
        all.insert(c.key(), reached);
    }
    return all;
}

/// The screens the route table opens for each route ("/suppliers" opens SuppliersScreen), so a
/// walk that opens a route reaches the fields of that screen.
QHash<QString, QStringList> screensOfEveryRoute()
{
    const QString table
        = readAll(QStringLiteral(KP_SOURCE_DIR "/app/shell/routes/route_table.cpp"));
    static const QRegularExpression entry(
        QStringLiteral("\\{\\s*\"(/[^\"]*)\"(.*?)(?=\\{\\s*\"/|$)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression screen(QStringLiteral("\"([A-Z][A-Za-z0-9]+)\""));
    QHash<QString, QStringList> screens;
    auto it = entry.globalMatch(table);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        auto names = screen.globalMatch(m.captured(2));
        while (names.hasNext())
            screens[m.captured(1)] << names.next().captured(1);
    }
    return screens;
}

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
    })");
    const QVector<QmlInput> inputs = inputsOf(QStringLiteral("x.qml"), qml);
    ASSERT_EQ(inputs.size(), 5);
    QStringList amounts;
    for (const QmlInput &input : inputs)
        if (takesAnAmount(input))
            amounts << input.objectName;
    EXPECT_EQ(amounts, QStringList({ "payAmount", "price0" }));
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
