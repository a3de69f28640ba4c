#pragma once

// Finds the amount inputs of the app's QML: every text input (the app's own field components
// and Qt's) whose label, hint, placeholder, id or name says it takes an amount of money, with
// the screens and routes that reach it. The check that every amount field is the one money
// field and the window walk that types the money table into each read the same list, so a new
// amount field is found by both without anyone listing it.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QVector>

namespace kp::test {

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

inline QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

/// The text inputs of one QML text: each `TextField {`, `AppTextField {`, `LabeledTextField {`,
/// `TextInput {` with its block found by brace matching (braces in strings are rare enough in
/// this code base to be skipped by quoting).
inline QVector<QmlInput> inputsOf(const QString &file, const QString &text)
{
    static const QRegularExpression start(
        QStringLiteral("(^|[\\s{;])(TextField|AppTextField|LabeledTextField|TextInput)\\s*\\{"));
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
inline bool takesAnAmount(const QmlInput &input)
{
    static const QRegularExpression described(
        QStringLiteral("(?:^|[;{])\\s*(objectName|id|label|hint|placeholderText):([^;\\n]*)"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression money(QStringLiteral("tutar|fiyat|bakiye|nakit|ödeme|ödenen|"
                                                         "price|amount|balance|paid|tendered|"
                                                         "purchase|sale"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression counted(
        QStringLiteral("miktar|quantity|sayım|stok"), QRegularExpression::CaseInsensitiveOption);
    // "count" as a word of its own or a name's part ("lineCount"), never inside "discount".
    static const QRegularExpression countWord(QStringLiteral("(?<![A-Za-z])[cC]ount|[a-z]Count"));
    QString said;
    auto it = described.globalMatch(input.ownLines);
    while (it.hasNext())
        said += it.next().captured(2) + u' ';
    return money.match(said).hasMatch() && !counted.match(said).hasMatch()
        && !countWord.match(said).hasMatch();
}

inline QVector<QmlInput> everyQmlInput()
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
inline QHash<QString, QStringList> holdersOfEveryComponent()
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
inline QHash<QString, QStringList> screensOfEveryRoute()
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

} // namespace kp::test
