#include "walk_looks.h"

#include "support/contrast_check.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

namespace kp::walk {

namespace {

const QRegularExpression kPlaceholder(QStringLiteral("\\{\\d+\\}"));

/// A whole shown text fills the entry's pattern: its literal parts in order, anything in
/// place of each "{n}".
QRegularExpression patternOf(const QString &text)
{
    QString pattern;
    qsizetype at = 0;
    for (auto m = kPlaceholder.globalMatch(text); m.hasNext();) {
        const auto hit = m.next();
        pattern += QRegularExpression::escape(text.mid(at, hit.capturedStart() - at));
        pattern += QStringLiteral("(.+?)");
        at = hit.capturedEnd();
    }
    pattern += QRegularExpression::escape(text.mid(at));
    return QRegularExpression(QStringLiteral("\\A") + pattern + QStringLiteral("\\z"),
        QRegularExpression::DotMatchesEverythingOption);
}

/// The words of its own around the placeholders: an entry such as "{0} ({1})" or "{0}: {1}"
/// has none, matches any text and judges none.
int ownWords(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("\\p{L}{4,}"));
    QString literal = text;
    literal.remove(kPlaceholder);
    int words = 0;
    for (auto m = word.globalMatch(literal); m.hasNext(); m.next())
        ++words;
    return words;
}

/// Whether a match of the entry's pattern says the text is that entry: an entry of one word
/// ("{0} pages") counts only with figures in its blanks, since a note such as "Haftalık
/// alışveriş" fills "{0} alışveriş" as well.
bool matchCounts(const QString &entry, const QRegularExpressionMatch &m)
{
    if (ownWords(entry) > 1)
        return true;
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    for (int i = 1; i <= m.lastCapturedIndex(); ++i)
        if (letter.match(m.captured(i)).hasMatch())
            return false;
    return true;
}

/// The visible text items under the scope (labels, typed texts, placeholders), as a user
/// sees them: shown, not faded out, with some text.
QList<QQuickItem *> shownTexts(QQuickItem *scope)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> pending { scope };
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (!item->isVisible() || (item->parent() && item->parent()->inherits("QQuickToolTip")))
            continue;
        pending << item->childItems();
        if (item->metaObject()->indexOfProperty("horizontalAlignment") < 0
            || item->metaObject()->indexOfProperty("font") < 0
            || item->property("text").toString().trimmed().isEmpty()
            || item->property("echoMode").toInt() != 0)
            continue;
        double opacity = 1;
        bool shown = true;
        for (const QQuickItem *i = item; i; i = i->parentItem()) {
            shown = shown && i->isVisible();
            opacity *= i->opacity();
        }
        if (shown && opacity > 0.05 && item->width() > 0 && item->height() > 0)
            found << item;
    }
    return found;
}

/// The opacity of every item under the scope, in tree order.
std::vector<double> opacitiesUnder(QQuickItem *scope)
{
    std::vector<double> found;
    QList<QQuickItem *> pending { scope };
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        found.push_back(item->opacity());
        pending << item->childItems();
    }
    return found;
}

/// Lets a fade under way end before the picture is taken (a screen's entrance, a sheet that
/// opens): a text half faded in is not what the user reads. While an item under the scope is
/// part-way faded, the opacities are read frame by frame until they stay the same, for at most
/// a second (a loading shimmer never stops); any other state is judged at once.
void waitForStillOpacities(QQuickItem *scope)
{
    const auto fading = [](const std::vector<double> &opacities) {
        return std::any_of(
            opacities.begin(), opacities.end(), [](double o) { return o > 0.0 && o < 1.0; });
    };
    std::vector<double> last = opacitiesUnder(scope);
    // A busy machine may draw no frame for a while, which holds a fade where it is: a reading
    // counts as still only when it stays the same over several frames' time.
    int still = 0;
    for (int frame = 0; frame < 60 && fading(last) && still < 6; ++frame) {
        QTest::qWait(16);
        std::vector<double> now = opacitiesUnder(scope);
        still = now == last ? still + 1 : 0;
        last = std::move(now);
    }
}

QString fileNameOf(const QString &where)
{
    QString name = where;
    static const QRegularExpression odd(QStringLiteral("[^A-Za-z0-9_-]+"));
    name.replace(odd, QStringLiteral("_"));
    return name.left(120);
}

} // namespace

LookJudge::LookJudge(QString language)
    : m_language(std::move(language))
    , m_shots(qEnvironmentVariable("KP_WALK_SHOTS"))
{
    readTables();
    index();
    if (!m_shots.isEmpty())
        QDir().mkpath(m_shots);
}

LookJudge::LookJudge(QString language, const QHash<QString, QString> &english)
    : m_language(std::move(language))
{
    for (auto e = english.cbegin(); e != english.cend(); ++e)
        m_english.insert(e.key().simplified(), e.value().simplified());
    index();
}

void LookJudge::readTables()
{
    // The English tables the program reads ("en1_…", "en20_…", "lang_en_…"): Turkish source
    // texts and their English translations.
    QDirIterator it(QStringLiteral(":/Kalvoren"), { QStringLiteral("*.json") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString base = path.section(u'/', -1);
        if (!path.contains(QLatin1String("/i18n/"))
            || !(base.startsWith(QLatin1String("en")) || base.startsWith(QLatin1String("lang_en"))))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        for (auto e = table.begin(); e != table.end(); ++e)
            m_english.insert(e.key().simplified(), e.value().toString().simplified());
    }
}

void LookJudge::index()
{
    for (auto e = m_english.cbegin(); e != m_english.cend(); ++e) {
        const QString &turkish = e.key();
        const QString &english = e.value();
        if (english.isEmpty() || english == turkish)
            continue;
        if (!m_english.contains(english))
            m_englishOnly.insert(english);
        const bool turkishWalk = m_language == QLatin1String("tr");
        const QString &foreign = turkishWalk ? english : turkish;
        const QString &own = turkishWalk ? turkish : english;
        if (foreign.contains(kPlaceholder) && ownWords(foreign) > 0)
            m_foreignPatterns.push_back({ patternOf(foreign), turkish, foreign });
        if (own.contains(kPlaceholder) && ownWords(own) > 0)
            m_ownPatterns.push_back({ patternOf(own), turkish, own });
    }
}

bool LookJudge::foreignEntry(const QString &text) const
{
    if (m_language == QLatin1String("tr"))
        return m_englishOnly.contains(text);
    const auto entry = m_english.constFind(text);
    return entry != m_english.cend() && !entry->isEmpty() && *entry != text
        && !m_englishOnly.contains(text);
}

QString LookJudge::languageFault(const QString &text) const
{
    const QString shown = text.simplified();
    const bool turkishWalk = m_language == QLatin1String("tr");
    const QString left = turkishWalk ? QStringLiteral("English left in Turkish")
                                     : QStringLiteral("Turkish left in English");
    if (foreignEntry(shown))
        return QStringLiteral("%1: \"%2\"").arg(left, shown.left(60));
    if (m_english.contains(shown) || m_englishOnly.contains(shown))
        return {}; // a whole entry of the right language
    // A sentence of the walk's language whose blank holds a word of the other one.
    for (const Pattern &p : m_ownPatterns) {
        const QRegularExpressionMatch m = p.match.match(shown);
        if (!m.hasMatch())
            continue;
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            if (foreignEntry(m.captured(i).simplified()))
                return QStringLiteral("%1: \"%2\" in \"%3\"")
                    .arg(left, m.captured(i).left(40), shown.left(60));
    }
    for (const Pattern &p : m_foreignPatterns) {
        const QRegularExpressionMatch m = p.match.match(shown);
        if (!m.hasMatch() || !matchCounts(p.text, m))
            continue;
        // The same entry in the walk's own language may read alike ("{0} TL").
        const QString own = turkishWalk ? p.source : m_english.value(p.source);
        if (patternOf(own).match(shown).hasMatch())
            continue;
        return QStringLiteral("%1: \"%2\" (entry \"%3\")")
            .arg(left, shown.left(60), p.source.left(60));
    }
    return {};
}

QStringList LookJudge::judge(QQuickWindow *window, QQuickItem *scope, const QString &where)
{
    ++m_judged;
    QStringList faults;
    waitForStillOpacities(scope);
    const QImage picture = window->grabWindow();
    if (!m_shots.isEmpty())
        picture.save(QStringLiteral("%1/%2_%3.png")
                         .arg(m_shots)
                         .arg(m_judged, 3, 10, QLatin1Char('0'))
                         .arg(fileNameOf(where)));
    for (const test::FaintText &t : test::faintTexts(window, picture, scope))
        faults << QStringLiteral("faint %1: %2").arg(where, QString::fromStdString(t.describe()));
    // A tooltip is drawn for an item that is shown: one left over an item hidden under the
    // page on top (a page that opened over it) covers that page.
    QList<QQuickItem *> pending { window->contentItem() };
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        pending << item->childItems();
        if (!item->inherits("QQuickPopupItem") || !item->isVisible() || !item->parent()
            || !item->parent()->inherits("QQuickToolTip"))
            continue;
        const auto *owner = item->parent()->property("parent").value<QQuickItem *>();
        if (owner && !owner->isVisible())
            faults << QStringLiteral("stray %1: tooltip \"%2\" of an item not shown")
                          .arg(where, item->parent()->property("text").toString());
    }
    QSet<QString> seen;
    for (QQuickItem *item : shownTexts(scope)) {
        const QString text = item->property("text").toString();
        if (seen.contains(text))
            continue;
        seen.insert(text);
        if (const QString fault = languageFault(text); !fault.isEmpty())
            faults << QStringLiteral("words %1: %2").arg(where, fault);
    }
    return faults;
}

} // namespace kp::walk
