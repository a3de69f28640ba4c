// Every symbol a screen draws has a glyph: laid out in the app's font (Inter, with the fonts of
// this machine behind it), no symbol of any QML text and no menu tile's icon comes out as the
// empty box of a missing glyph. Emoji need a colour font the program does not ship, so they
// show as boxes and fail here too.

#include "features/home/navigation_policy.h"
#include "ui/theme.h"
#include "ui/theme_data.h"

#include <QDirIterator>
#include <QFile>
#include <QGlyphRun>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace kp;

namespace {

/// The characters of the text that are neither letters, digits, punctuation nor spaces.
QList<uint> symbolsIn(const QString &text)
{
    QList<uint> symbols;
    for (const uint c : text.toUcs4()) {
        if (c < 0x2000 || c == 0xFE0F || c == 0x200D)
            continue; // Latin, Turkish and Greek letters, and the emoji joiners
        const QChar::Category cat = QChar::category(char32_t(c));
        if (cat == QChar::Letter_Lowercase || cat == QChar::Letter_Uppercase
            || cat == QChar::Separator_Space || cat == QChar::Punctuation_Dash
            || cat == QChar::Punctuation_InitialQuote || cat == QChar::Punctuation_FinalQuote)
            continue;
        symbols << c;
    }
    return symbols;
}

/// Whether the app's font, with the machine's fallback fonts, draws the character.
bool drawn(uint symbol)
{
    QFont font(QString::fromLatin1(kAppFontFamily));
    font.setPixelSize(18);
    QTextLayout layout(QString::fromUcs4(reinterpret_cast<const char32_t *>(&symbol), 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return false;
    for (const QGlyphRun &run : runs)
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return false;
    return true;
}

QString describe(uint symbol)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(&symbol), 1) + QStringLiteral(" U+")
        + QString::number(symbol, 16).toUpper();
}

} // namespace

TEST(GlyphCoverage, EverySymbolOfTheScreensHasAGlyph)
{
    installAppFonts();
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    QHash<uint, QSet<QString>> missing;
    QDirIterator files(QStringLiteral(KP_SOURCE_DIR "/app"), { QStringLiteral("*.qml") },
        QDir::Files, QDirIterator::Subdirectories);
    int scanned = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++scanned;
        const QString source = QString::fromUtf8(file.readAll());
        auto matches = literal.globalMatch(source);
        while (matches.hasNext())
            for (const uint symbol : symbolsIn(matches.next().captured(1)))
                if (!drawn(symbol))
                    missing[symbol].insert(QFileInfo(file.fileName()).fileName());
    }
    ASSERT_GT(scanned, 100) << "the QML sources were not found";
    for (auto it = missing.cbegin(); it != missing.cend(); ++it)
        ADD_FAILURE()
            << describe(it.key()).toStdString() << " has no glyph, in "
            << QStringList(it.value().cbegin(), it.value().cend()).join(u", ").toStdString();
}

TEST(GlyphCoverage, EveryMenuTileIconHasAGlyph)
{
    installAppFonts();
    for (const NavHedef target : allNavTargets())
        for (const BusinessMode mode : { BusinessMode::retail, BusinessMode::wholesale })
            for (const uint symbol : symbolsIn(featureTileFor(target, mode).icon))
                EXPECT_TRUE(drawn(symbol))
                    << toString(target).toStdString() << ": " << describe(symbol).toStdString();
}
