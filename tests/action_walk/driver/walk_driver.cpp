// The action walk's driver, loaded into the real program by the walk's shim once its window is
// shown. It makes the shop a new user makes (the first start's own screens), writes the walk's
// ledger into it, and then, on the window's own thread:
//   KP_WALK_MODE=walk       opens every route of the route table and presses every enabled
//                           action of each screen and of each dialog a press opens, each once;
//   KP_WALK_MODE=documents  makes the documents one after another: "Fiş" on sales and payments
//                           KP_WALK_RECEIPTS times, then the statement, the shipping list and a
//                           barcode label sheet;
//   KP_WALK_MODE=navigate   starts at the home and goes only where presses lead (drawer entries,
//                           tabs, quick actions, cards, links, sheets): every route a press
//                           reaches is walked in turn, and the report names each route reached
//                           ("reached-by <route> :: <presses>");
//   KP_WALK_MODE=money      opens the cash handover of a signed-in account's business, types
//                           every text of the money table into its amount key by key in
//                           Turkish and English ("money typed …"; "money fault …" names a text
//                           read wrongly or a refusal not shown beside the field), then saves
//                           Turkish "1.250" and English "1,234.56", and presses save with the
//                           refused English "1.250" ("money refused save …").
// KP_WALK_SHOP=wholesale makes the first start's shop a wholesale dealer (retail otherwise).
// KP_WALK_LOOK=dark walks in the dark look, KP_WALK_SIZE=800x600 in a window of that size, and
// KP_WALK_DEPTH=1 opens only the dialogs a screen's own presses open. Each screen and dialog the
// walk shows is judged (walk_looks.h): a faint text or a text in the other language is one
// "look …" line of the report. KP_WALK_QUESTIONS=1 first shows the questions no press alone opens
// (a typed form left, a basket cleared) and judges them.
// Every step is one line of KP_WALK_REPORT, written before and after it, so the watching test
// knows which press a crash or a hang belongs to. The program ends with 0 when the walk ends,
// 2 when a step failed ("fail …" names it).

#include "walk_ledger.h"
#include "walk_looks.h"

#include "backend_client/backend_client.h"
#include "core/money_input_rules.h"
#include "core/translation_service.h"
#include "core/utils/money_input_cases.h"
#include "database/db_open_gate.h"
#include "database/record_statements.h"
#include "database/rows/product.h"
#include "shell/routes/route_table.h"
#include "shell/routes/router.h"
#include "support/refusal_place.h"
#include "ui/snack_bars.h"
#include "ui/theme_provider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaMethod>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kp::walk {

namespace {

constexpr int kAnswerMs = 5000;
constexpr int kStartMs = 20000;
/// Dialogs opened from dialogs are walked this deep (KP_WALK_DEPTH may make it shallower).
constexpr int kDialogDepth = 2;

/// Reads QObject's protected isSignalConnected, which also sees QML's own handlers.
struct SignalPeek : QObject
{
    using QObject::isSignalConnected;
};

bool handles(QObject *object, const char *signalName)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = meta->methodOffset() > 0 ? 0 : 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() == QMetaMethod::Signal && m.name() == signalName
            && static_cast<SignalPeek *>(object)->isSignalConnected(m))
            return true;
    }
    return false;
}

struct Action
{
    QPointer<QQuickItem> item;
    QString key;
    QString label;
};

class Walker
{
public:
    explicit Walker(QQuickWindow *window)
        : m_window(window)
        , m_report(qEnvironmentVariable("KP_WALK_REPORT"))
    {
        m_report.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
        // The render thread counts its frames into a counter the connection keeps alive: a
        // frame drawn after the walk is over must not write into the walker.
        m_frameCounting = QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [frames = m_frames] { ++*frames; },
            Qt::DirectConnection);
        // Every route that was ever on top, however briefly (a start route that hands over).
        m_routeWatching
            = QObject::connect(&Router::instance(), &Router::stackChanged, window, [this] {
                  const QString name = Router::instance().currentName();
                  m_visited.insert(name);
                  if (!m_duringPress.contains(name))
                      m_duringPress << name;
              });
    }
    ~Walker()
    {
        QObject::disconnect(m_frameCounting);
        QObject::disconnect(m_routeWatching);
    }

    int run()
    {
        say(QStringLiteral("start"));
        if (const QStringList size = qEnvironmentVariable("KP_WALK_SIZE").split(u'x');
            size.size() == 2) {
            m_window->resize(size[0].toInt(), size[1].toInt());
            say(QStringLiteral("size %1x%2").arg(m_window->width()).arg(m_window->height()));
        }
        keepLook();
        if (!firstStart())
            return failed(QStringLiteral("first start did not reach the home"));
        const QString mode = qEnvironmentVariable("KP_WALK_MODE", QStringLiteral("walk"));
        const int code = mode == QLatin1String("documents") ? documents()
            : mode == QLatin1String("navigate")             ? navigate()
            : mode == QLatin1String("scan")                 ? scanFirstThing()
            : mode == QLatin1String("money")                ? typeTheHandoverAmount()
                                                            : walk();
        say(QStringLiteral("end %1").arg(code));
        return code;
    }

private:
    // ---- reporting ----
    void say(const QString &line)
    {
        m_report.write(line.toUtf8() + '\n');
        m_report.flush();
    }
    int failed(const QString &why)
    {
        say(QStringLiteral("fail ") + why);
        say(QStringLiteral("the notice shown: ") + SnackBars::instance().message());
        // What the window showed then, beside the report.
        m_window->grabWindow().save(m_report.fileName() + QStringLiteral(".png"));
        return 2;
    }

    // ---- waiting ----
    void pump(int ms) { QTest::qWait(ms); }
    bool waitFor(const std::function<bool()> &done, int ms = kAnswerMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > ms)
                return false;
            pump(10);
        }
        return true;
    }
    /// The window has drawn a frame asked for now: the render thread and the GUI thread both
    /// answer.
    bool drew()
    {
        const int before = *m_frames;
        m_window->update();
        return waitFor([&] { return *m_frames > before; });
    }
    QList<QQuickItem *> allItems(QQuickItem *from) const
    {
        QList<QQuickItem *> all;
        QList<QQuickItem *> pending { from };
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            all << item;
            pending << item->childItems();
        }
        return all;
    }
    /// The popups shown now, bottom first.
    QList<QObject *> shownPopups() const
    {
        QList<QObject *> popups;
        for (QQuickItem *item : allItems(m_window->contentItem()))
            if (item->inherits("QQuickPopupItem") && item->isVisible() && item->parent()
                && !item->parent()->inherits("QQuickToolTip"))
                popups << item->parent();
        return popups;
    }
    /// A popup that takes the screen's input: a modal one, a dialog (Qt's own file dialog is
    /// one without being modal), a menu, a combo box's list.
    static bool isDialog(QObject *popup)
    {
        return popup->property("modal").toBool() || popup->inherits("QQuickDialog")
            || popup->inherits("QQuickMenu")
            || (popup->parent() && popup->parent()->inherits("QQuickComboBox"));
    }
    /// Nothing moves: no page slides, no popup opens or closes; then a fresh frame is drawn.
    bool settle()
    {
        pump(15);
        const bool still = waitFor([&] {
            for (QQuickItem *item : allItems(m_window->contentItem()))
                if (item->inherits("QQuickStackView") && item->property("busy").toBool())
                    return false;
            for (QObject *popup : shownPopups())
                if (popup->property("opened").toBool() != popup->property("visible").toBool())
                    return false;
            return true;
        });
        return still && drew();
    }

    // ---- finding and pressing ----
    static bool effectivelyShown(QQuickItem *item)
    {
        for (QQuickItem *i = item; i; i = i->parentItem())
            if (i->opacity() <= 0.01)
                return false;
        return item->isVisible() && item->width() > 0 && item->height() > 0;
    }
    static bool isActionItem(QQuickItem *item)
    {
        if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox"))
            return true;
        if (item->inherits("QQuickMouseArea"))
            return handles(item, "clicked") || handles(item, "pressAndHold");
        for (QObject *child : item->children())
            if (child->inherits("QQuickTapHandler") && child->property("enabled").toBool()
                && handles(child, "tapped"))
                return true;
        return false;
    }
    /// Where the item is, from the scope down: rows of a list view are one action (the first
    /// shown is pressed), everything else is told apart by name or place.
    /// With `byLabel` (the navigation walk) what an item reads tells it apart too: the rail's
    /// destinations share one name, and in a dialog (the side menu) each row is its own.
    static QString keyOf(
        QQuickItem *item, QQuickItem *scope, bool byLabel = false, bool rowsByLabel = false)
    {
        QStringList parts;
        bool inRow = false;
        // The days of a calendar (Qt's month grid, the date picker's "monthGrid") are one
        // action, as the rows of a list are.
        for (QQuickItem *i = item->parentItem(); i && i != scope; i = i->parentItem())
            if (i->inherits("QQuickMonthGrid") || i->objectName() == QLatin1String("monthGrid")) {
                item = i;
                parts << QStringLiteral("day");
                inRow = true;
                break;
            }
        for (QQuickItem *i = item; i && i != scope; i = i->parentItem()) {
            QQuickItem *parent = i->parentItem();
            // A menu's entries sit in a list view too, yet each does a thing of its own.
            if (parent && parent->parentItem() && parent->parentItem()->inherits("QQuickItemView")
                && parent == parent->parentItem()->property("contentItem").value<QQuickItem *>()
                && !i->inherits("QQuickMenuItem")) {
                parts.prepend(QStringLiteral("row"));
                inRow = true;
                continue;
            }
            if (!i->objectName().isEmpty()) {
                parts.prepend(i->objectName());
                continue;
            }
            int n = 0;
            if (parent)
                for (QQuickItem *sibling : parent->childItems()) {
                    if (sibling == i)
                        break;
                    if (sibling->metaObject() == i->metaObject())
                        ++n;
                }
            parts.prepend(QStringLiteral("%1#%2")
                              .arg(QString::fromLatin1(i->metaObject()->className()))
                              .arg(n));
        }
        QString key = parts.join(u'/');
        if (!inRow)
            key += u'|' + item->property("text").toString();
        if ((!inRow && byLabel) || (inRow && rowsByLabel))
            key += u'|' + labelOf(item);
        return key;
    }
    static QString labelOf(QQuickItem *item)
    {
        for (const char *name : { "text", "title", "label", "caption" }) {
            const QString text = item->property(name).toString();
            if (!text.isEmpty())
                return text.simplified().left(40);
        }
        return item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                            : item->objectName();
    }
    /// The item a popup draws in. QQuickPopup names it by no property in Qt 6.4: it is the
    /// QQuickPopupItem the popup owns, which the popup parents under the window's overlay.
    static QQuickItem *popupItemOf(QObject *popup)
    {
        for (QObject *child : popup->children())
            if (child->inherits("QQuickPopupItem"))
                return static_cast<QQuickItem *>(child);
        return nullptr;
    }
    /// The dialog on top, or null when the screen takes the input.
    QObject *topDialog() const
    {
        QObject *top = nullptr;
        for (QObject *popup : shownPopups())
            if (isDialog(popup))
                top = popup;
        return top;
    }
    /// The top dialog's item, else the window's content: what the walk presses and judges
    /// (what a dialog's dim covers takes no press).
    QQuickItem *scope() const
    {
        if (QObject *top = topDialog())
            if (QQuickItem *item = popupItemOf(top))
                return item;
        return m_window->contentItem();
    }
    QList<Action> actions() const
    {
        QQuickItem *root = scope();
        const bool whole = root == m_window->contentItem();
        QList<Action> found;
        QList<QQuickItem *> pending { root };
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (!item->isVisible())
                continue;
            // A dialog's own items are walked when the dialog is open and on top.
            if (whole && item->inherits("QQuickPopupItem") && item->parent()
                && isDialog(item->parent()))
                continue;
            // A menu's rows (the side menu's entries) lead each to a place of its own: the
            // navigation walk tells them apart by what they read.
            if (isActionItem(item) && item->isEnabled() && effectivelyShown(item))
                found << Action { item, keyOf(item, root, m_navigating, m_navigating && !whole),
                    labelOf(item) };
            pending << item->childItems();
        }
        return found;
    }
    /// Scrolls every view that holds the item until it is in view; true when one moved.
    bool reveal(QQuickItem *item)
    {
        bool moved = false;
        for (QQuickItem *flick = item->parentItem(); flick; flick = flick->parentItem()) {
            if (!flick->inherits("QQuickFlickable") || flick->height() <= 0)
                continue;
            auto *content = flick->property("contentItem").value<QQuickItem *>();
            if (!content)
                continue;
            const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
            const qreal bottom = top + item->height();
            const qreal y = flick->property("contentY").toReal();
            const qreal origin = flick->property("originY").toReal();
            const qreal highest = std::max<qreal>(
                origin, origin + flick->property("contentHeight").toReal() - flick->height());
            qreal wanted = y;
            if (top < y)
                wanted = top - 8;
            else if (bottom > y + flick->height())
                wanted = bottom - flick->height() + 8;
            wanted = std::clamp<qreal>(wanted, origin, highest);
            if (wanted != y) {
                flick->setProperty("contentY", wanted);
                moved = true;
            }
        }
        return moved;
    }
    /// Presses the item where a user would: its middle, scrolled into the window.
    bool press(QPointer<QQuickItem> item)
    {
        if (!item)
            return false;
        if (reveal(item))
            pump(20);
        if (!item)
            return false;
        const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        if (!QRectF(QPointF(0, 0), m_window->size()).contains(middle))
            return false;
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
        return true;
    }
    /// Presses the action again once nothing moves: a dialog a late answer opened (a save
    /// that opens its result) may still have been sliding in.
    bool pressOnceSettled(const QString &key)
    {
        if (!settle())
            return false;
        const std::optional<Action> again = find(key);
        return again && press(again->item);
    }
    /// Where an action the walk could not press lies, in the window's coordinates.
    void sayOutOfReach(const QPointer<QQuickItem> &item)
    {
        if (!item) {
            say(QStringLiteral("out of reach: gone"));
            return;
        }
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        say(QStringLiteral("out of reach at %1,%2 %3x%4 in %5x%6")
                .arg(box.x())
                .arg(box.y())
                .arg(box.width())
                .arg(box.height())
                .arg(m_window->width())
                .arg(m_window->height()));
    }
    std::optional<Action> find(const QString &key) const
    {
        for (const Action &a : actions())
            if (a.key == key)
                return a;
        return std::nullopt;
    }
    QQuickItem *named(const QString &name) const
    {
        QQuickItem *last = nullptr;
        for (QQuickItem *item : allItems(m_window->contentItem()))
            if (item->objectName() == name && effectivelyShown(item))
                last = item;
        return last;
    }
    bool pressNamed(const QString &name, int ms = kAnswerMs)
    {
        QQuickItem *item = nullptr;
        if (!waitFor([&] { return (item = named(name)) != nullptr && item->isEnabled(); }, ms))
            return false;
        return press(item) && settle();
    }
    QQuickItem *withText(const QString &text) const
    {
        QQuickItem *last = nullptr;
        for (QQuickItem *item : allItems(m_window->contentItem()))
            if (isActionItem(item) && effectivelyShown(item) && item->isEnabled()
                && (item->property("text").toString() == text
                    || item->property("title").toString() == text))
                last = item;
        return last;
    }
    bool pressText(const QString &text)
    {
        QQuickItem *item = nullptr;
        if (!waitFor([&] { return (item = withText(text)) != nullptr; }))
            return false;
        return press(item) && settle();
    }
    void typeText(const QString &text)
    {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, m_window, Qt::Key_unknown, QString(c), {});
            QTest::sendKeyEvent(QTest::Release, m_window, Qt::Key_unknown, QString(c), {});
        }
    }
    bool atRoute(const QString &name, int ms = kAnswerMs)
    {
        return waitFor([&] { return Router::instance().currentName() == name; }, ms);
    }

    // ---- the shop and its ledger ----
    bool ledgerLive() const { return m_records && walkRecordsLive(*m_records); }
    /// The welcome screen's start without an account, the shop's name, every home feature;
    /// then the walk's records.
    bool firstStart()
    {
        if (!atRoute(QStringLiteral("/"), kStartMs) || !settle())
            return false;
        if (signedInWalk()) {
            if (!signIn())
                return false;
        } else if (!guestShop())
            return false;
        // A signed-in account's business reaches the ledger with its first download, which
        // may still be under way on the home.
        std::optional<WalkRecords> written;
        QString why;
        waitFor(
            [&] {
                try {
                    written = writeWalkRecords(qEnvironmentVariableIntValue("KP_WALK_EXTRA_ROWS"));
                } catch (const std::exception &e) {
                    why = QString::fromUtf8(e.what());
                }
                return written.has_value();
            },
            kStartMs);
        if (!written) {
            say(QStringLiteral("ledger not written: ") + why);
            return false;
        }
        m_records = written;
        if (m_language.isEmpty())
            m_language = TranslationService::instance().currentLanguage();
        say(QStringLiteral("shop ready"));
        say(QStringLiteral("language ") + m_language);
        return true;
    }
    /// KP_WALK_EMAIL names an account on the gateway the program is pointed at: the walk signs
    /// in with it (KP_WALK_PASSWORD) instead of making a shop without an account.
    static bool signedInWalk() { return qEnvironmentVariableIsSet("KP_WALK_EMAIL"); }
    bool signedIn() const { return BackendClient::instance().isSignedIn(); }
    /// Clicks the named field and types the text into it, as a user does.
    bool fillNamed(const QString &name, const QString &text)
    {
        QQuickItem *field = nullptr;
        if (!waitFor([&] { return (field = named(name)) != nullptr && field->isEnabled(); }))
            return false;
        if (!press(field) || !waitFor([&] {
                QQuickItem *focus = m_window->activeFocusItem();
                return focus && focus->inherits("QQuickTextInput");
            }))
            return false;
        typeText(text);
        return true;
    }
    /// The welcome screen's sign-in, by e-mail and password, to the account's home.
    bool signIn()
    {
        const bool done = pressNamed(QStringLiteral("signInButton"))
            && atRoute(QStringLiteral("/telefonla-devam")) && settle()
            && pressNamed(QStringLiteral("usePasswordButton")) && atRoute(QStringLiteral("/login"))
            && settle()
            && fillNamed(QStringLiteral("loginIdentifier"), qEnvironmentVariable("KP_WALK_EMAIL"))
            && fillNamed(QStringLiteral("loginPassword"), qEnvironmentVariable("KP_WALK_PASSWORD"))
            && pressNamed(QStringLiteral("loginButton"))
            && atRoute(QStringLiteral("/home"), kStartMs) && settle();
        if (!done)
            say(QStringLiteral("sign-in did not reach the home; at ")
                + Router::instance().currentName());
        else
            say(QStringLiteral("signed in"));
        return done;
    }
    /// The welcome screen's start without an account: the shop's name, every home feature.
    bool guestShop()
    {
        if (!pressNamed(QStringLiteral("startButton")))
            return false;
        if (!waitFor([&] {
                QQuickItem *focus = m_window->activeFocusItem();
                return focus && focus->inherits("QQuickTextInput");
            }))
            return false;
        typeText(QStringLiteral("Ayşe’nin Bakkalı"));
        if (qEnvironmentVariable("KP_WALK_SHOP") == QLatin1String("wholesale")
            && !pressNamed(QStringLiteral("modeChoice_wholesale")))
            return false;
        if (!pressNamed(QStringLiteral("shopSaveButton"))
            || !atRoute(QStringLiteral("/settings/home-features")) || !settle()
            || !pressNamed(QStringLiteral("preset_all"))
            || !pressNamed(QStringLiteral("presetSaveButton")) || !atRoute(QStringLiteral("/home"))
            || !settle())
            return false;
        return true;
    }
    /// A new set of records when the walk removed one of the set (a sale cancelled, a
    /// customer deleted), or a new shop when it left the shop (signing out).
    bool keepLedger()
    {
        // A press that signed the account out (the side menu's "Çıkış Yap") is followed by a
        // sign-in again: each place of the signed-in walk is walked signed in.
        if (ledgerLive() && (!signedInWalk() || signedIn()))
            return true;
        try {
            (void)db::requireDatabase();
            if (m_records && (!signedInWalk() || signedIn())) {
                const WalkRecords before = *m_records;
                m_records = writeWalkRecords(0);
                m_recordsRewritten(before, *m_records);
                say(QStringLiteral("records written again"));
                return true;
            }
        } catch (...) { }
        const std::optional<WalkRecords> before = m_records;
        closePopups();
        Router::instance().resetTo(QStringLiteral("/"));
        say(QStringLiteral("shop made again"));
        const bool made = firstStart();
        if (made && before)
            m_recordsRewritten(*before, *m_records);
        return made;
    }

    // ---- the walk's language ----
    /// A press may switch the language (the welcome screen's, the settings'); each route is
    /// walked in the walk's own language.
    void keepLanguage()
    {
        if (m_language.isEmpty() || TranslationService::instance().currentLanguage() == m_language)
            return;
        auto *view = qobject_cast<QQuickView *>(m_window);
        QObject *locale = view ? view->engine()->singletonInstance<QObject *>(
                              qmlTypeId("Kalvoren", 1, 0, "LocaleProvider"))
                               : nullptr;
        if (locale)
            QMetaObject::invokeMethod(locale, "setLanguage", Q_ARG(QString, m_language));
        // A notice written in the other language before the switch is no text of this walk.
        SnackBars::instance().dismiss();
        say(QStringLiteral("language set back to ") + m_language);
    }

    /// A press may switch the look (the settings' theme dialog); each route is walked in the
    /// walk's own.
    void keepLook()
    {
        const bool dark = qEnvironmentVariable("KP_WALK_LOOK") == QLatin1String("dark");
        auto *view = qobject_cast<QQuickView *>(m_window);
        auto *themes = view ? view->engine()->singletonInstance<ThemeProvider *>(
                           qmlTypeId("Kalvoren", 1, 0, "ThemeProvider"))
                            : nullptr;
        if (!themes || themes->isDark() == dark)
            return;
        themes->setMode(dark ? ThemeProvider::Mode::dark : ThemeProvider::Mode::light);
        say(QStringLiteral("look set to ")
            + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    /// Judges what the window shows now (walk_looks.h); each fault is a report line.
    void judgeLooks(const QString &where)
    {
        if (!m_looks)
            m_looks.emplace(m_language);
        for (const QString &fault : m_looks->judge(m_window, scope(), where))
            say(QStringLiteral("look ") + fault);
    }

    // ---- routes ----
    QVariant argumentFor(const QString &route) const
    {
        const WalkRecords &r = *m_records;
        const QHash<QString, QVariant> byRoute {
            { QStringLiteral("/customers/detail"), r.customerId },
            { QStringLiteral("/customers/edit"), r.customerId },
            { QStringLiteral("/transactions/detail"), r.creditSaleId },
            { QStringLiteral("/transactions/quick"), r.customerId },
            { QStringLiteral("/transactions/credit-options"), r.customerId },
            { QStringLiteral("/transactions/add"),
                QVariantMap { { QStringLiteral("customerId"), r.customerId } } },
            { QStringLiteral("/transactions"),
                QVariantMap { { QStringLiteral("customerId"), r.customerId },
                    { QStringLiteral("customerName"), r.customerName } } },
            { QStringLiteral("/orders/detail"), r.orderId },
            { QStringLiteral("/orders/form"),
                QVariantMap { { QStringLiteral("orderId"), r.orderId } } },
            { QStringLiteral("/orders/deliver"),
                QVariantMap { { QStringLiteral("orderId"), r.orderId },
                    { QStringLiteral("dealerName"), r.customerName },
                    { QStringLiteral("currency"), QStringLiteral("TRY") } } },
            { QStringLiteral("/products/detail"), r.productId },
            { QStringLiteral("/products/edit"), r.productId },
            { QStringLiteral("/stock/product-history"), r.productId },
            { QStringLiteral("/stock/quick-entry"), r.productId },
        };
        if (route == QLatin1String("/barcode/generator")) {
            const QString id = r.productId;
            const auto product = db::requireDatabase().runSync(
                [id](db::SqliteConnection &c) { return db::findRecordById<db::Product>(c, id); });
            return product ? QVariant::fromValue(*product) : QVariant();
        }
        return byRoute.value(route);
    }
    void closePopups()
    {
        for (int round = 0; round < 4; ++round) {
            const QList<QObject *> popups = shownPopups();
            if (popups.isEmpty())
                return;
            for (QObject *popup : popups)
                QMetaObject::invokeMethod(popup, "close");
            waitFor([&] { return shownPopups().isEmpty(); }, 2000);
        }
    }
    /// The route on top of the home, as a user opens it; the home stays below.
    bool open(const QString &route, const QVariant &argument)
    {
        closePopups();
        keepLanguage();
        keepLook();
        Router &router = Router::instance();
        const QVariantList pages = router.pages();
        const bool homeBelow = !pages.isEmpty()
            && pages.first().toMap().value(QStringLiteral("name")) == QLatin1String("/home");
        if (homeBelow) {
            while (router.depth() > 1)
                router.pop();
        } else {
            router.resetTo(QStringLiteral("/home"));
        }
        if (route != QLatin1String("/home"))
            router.push(route, argument);
        m_baseDepth = router.depth();
        return settle();
    }
    struct Base
    {
        QString route;
        QVariant argument;
    };
    /// Back to the state the presses of `chain` reach from the route: false when one of them
    /// is not there any more.
    bool restore(const Base &base, const QStringList &chain)
    {
        if (!keepLedger())
            return false;
        // A page the press opened over the route's is closed as a user closes it; the route's
        // page is opened again only when something else changed.
        Router &router = Router::instance();
        if (router.depth() == m_baseDepth + 1 && shownPopups().isEmpty()) {
            const QVariantList pages = router.pages();
            if (pages.value(m_baseDepth - 1).toMap().value(QStringLiteral("name")) == base.route) {
                router.pop();
                if (!settle())
                    return false;
            }
        }
        const bool atBase = router.currentName() == base.route && router.depth() == m_baseDepth
            && state().dialogs.isEmpty();
        if (!atBase && !open(base.route, base.argument))
            return false;
        for (const QString &key : chain) {
            const auto action = find(key);
            if (!action || !press(action->item) || !settle())
                return false;
        }
        return true;
    }
    /// An action that leaves its dialog without doing anything: close, cancel.
    static bool closesDialog(QQuickItem *item)
    {
        static const QSet<QString> words { QStringLiteral("Kapat"), QStringLiteral("İptal"),
            QStringLiteral("Vazgeç"), QStringLiteral("Close"), QStringLiteral("Cancel") };
        static const QRegularExpression names(QStringLiteral(
            "^(close|cancel|dismiss)(Button)?$|[a-z](Close|Cancel|Dismiss)(Button)?$"));
        return words.contains(item->property("text").toString().trimmed())
            || names.match(item->objectName()).hasMatch();
    }
    /// Closes the dialog on top as a user does: its close or cancel action, else Escape.
    /// A dialog neither closes is closed by the walk, and the report says so.
    bool closeAsUser(QObject *dialog)
    {
        const QPointer<QObject> watched(dialog);
        const auto closed = [&] { return !watched || !watched->property("visible").toBool(); };
        for (const Action &a : actions())
            if (closesDialog(a.item)) {
                say(QStringLiteral("close by ") + a.label);
                if (press(a.item) && waitFor(closed, 2000))
                    return settle();
                break;
            }
        if (watched && watched->property("visible").toBool()) {
            say(QStringLiteral("close by Escape"));
            QTest::keyClick(m_window, Qt::Key_Escape);
            if (waitFor(closed, 2000))
                return settle();
        }
        say(QStringLiteral("closed by the walk: neither a close action nor Escape closed it"));
        ++m_closedByWalk;
        if (watched)
            QMetaObject::invokeMethod(watched, "close");
        return waitFor(closed, 2000) && settle();
    }
    struct State
    {
        QString route;
        int depth = 0;
        QList<QObject *> dialogs;
        bool operator==(const State &) const = default;
    };
    State state() const
    {
        State s { Router::instance().currentName(), Router::instance().depth(), {} };
        for (QObject *popup : shownPopups())
            if (isDialog(popup))
                s.dialogs << popup;
        return s;
    }
    void visited(const QString &route, const Base &base, const QStringList &chain)
    {
        if (route.isEmpty())
            return;
        m_visited.insert(route);
        if (!m_reachedBy.contains(route))
            m_reachedBy.insert(route, { base, chain });
    }
    /// Presses every action of the state `chain` reaches, each once: the route's screen for
    /// an empty chain, else the dialog the last press opened.
    bool walkScope(const Base &base, const QStringList &chain)
    {
        QSet<QString> done;
        const State start = state();
        judgeLooks(chain.isEmpty() ? base.route : base.route + QStringLiteral(" > ") + m_lastLabel);
        for (;;) {
            std::optional<Action> next;
            for (const Action &a : actions())
                if (!done.contains(a.key)) {
                    next = a;
                    break;
                }
            if (!next) {
                // The dialog is left as a user leaves it, for the scope below to go on.
                if (!start.dialogs.isEmpty() && topDialog() == start.dialogs.last())
                    closeAsUser(start.dialogs.last());
                return true;
            }
            done.insert(next->key);
            m_lastLabel = next->label;
            say(QStringLiteral("press %1 :: %2 :: %3")
                    .arg(base.route, chain.join(QStringLiteral(" > ")), next->label));
            const QString key = next->key;
            const bool inDialog = scope() != m_window->contentItem();
            if (!press(next->item) && !pressOnceSettled(key)) {
                sayOutOfReach(next->item);
                continue;
            }
            ++m_pressed;
            m_pressedInDialogs += inDialog;
            if (!settle())
                return !failed(QStringLiteral("no answer within 5 s after %1 on %2")
                                   .arg(next->label, base.route));
            say(QStringLiteral("ok"));
            const State after = state();
            if (after == start)
                continue;
            visited(after.route, base, chain + QStringList { key });
            if (after.route == start.route && after.depth == start.depth
                && after.dialogs.size() > start.dialogs.size() && chain.size() < m_depth) {
                if (!walkScope(base, chain + QStringList { key }))
                    return false;
            }
            // Back where the press was made (the dialog it opened was closed): go on there, in
            // the walk's own language and look (the dialog may have switched either).
            if (state() == start && ledgerLive()) {
                keepLanguage();
                keepLook();
                if (!settle())
                    return !failed(
                        QStringLiteral("no answer within 5 s after closing a dialog on %1")
                            .arg(base.route));
                continue;
            }
            // The presses that opened the dialog may open none now (what they offered was
            // used): the screen below is then no dialog to walk on.
            if (!restore(base, chain) || state().route != start.route
                || state().dialogs.size() != start.dialogs.size()) {
                say(QStringLiteral("could not come back to %1 :: %2")
                        .arg(base.route, chain.join(QStringLiteral(" > "))));
                return true;
            }
        }
    }

    /// The questions a press alone never opens, shown as a user meets them and judged: the
    /// unsaved-changes question of a form typed into and left, and the register's "Sepet
    /// boşaltılsın mı?" with a product in the basket. Each is put away with its cancel action.
    bool askedQuestions()
    {
        struct Question
        {
            const char *what;
            QString route;
            std::function<bool()> ask;
        };
        const Question questions[] = {
            { "unsaved changes", QStringLiteral("/customers/add"),
                [this] {
                    QQuickItem *field = nullptr;
                    if (!waitFor([&] { return (field = named(QStringLiteral("nameField"))); }))
                        return false;
                    auto *input = field->property("input").value<QQuickItem *>();
                    if (!input || !press(input))
                        return false;
                    typeText(QStringLiteral("Mehmet Yılmaz"));
                    return settle() && pressNamed(QStringLiteral("backButton"));
                } },
            { "clear the basket", QStringLiteral("/cash-register"),
                [this] {
                    QObject *state = nullptr;
                    if (!waitFor([&] {
                            return (state = m_window->contentItem()->findChild<QObject *>(
                                        QStringLiteral("cashRegisterState")));
                        }))
                        return false;
                    QMetaObject::invokeMethod(
                        state, "submitBarcode", Q_ARG(QString, QStringLiteral("8690000000017")));
                    return settle() && pressText(QStringLiteral("Sepeti boşalt"));
                } },
        };
        for (const Question &q : questions) {
            say(QStringLiteral("question %1").arg(QLatin1String(q.what)));
            if (!open(q.route, {}) || !q.ask())
                return !failed(QStringLiteral("%1: not asked").arg(QLatin1String(q.what)));
            QObject *dialog = nullptr;
            if (!waitFor([&] { return (dialog = topDialog()) != nullptr; }))
                return !failed(QStringLiteral("%1: no question shown").arg(QLatin1String(q.what)));
            if (!settle())
                return false;
            judgeLooks(q.route + QStringLiteral(" > ") + QLatin1String(q.what));
            if (!closeAsUser(dialog))
                return !failed(
                    QStringLiteral("%1: the question stayed").arg(QLatin1String(q.what)));
            say(QStringLiteral("asked %1").arg(QLatin1String(q.what)));
        }
        return true;
    }

    int walk()
    {
        // KP_WALK_QUESTIONS=1 shows the questions no press alone opens first.
        if (qEnvironmentVariableIntValue("KP_WALK_QUESTIONS") == 1 && !askedQuestions())
            return 2;
        // One share of the table's routes ("KP_WALK_SHARD=2/4": every fourth from the second),
        // so the walk can run in several programs side by side.
        const QStringList shard
            = qEnvironmentVariable("KP_WALK_SHARD", QStringLiteral("1/1")).split(u'/');
        const int share = std::max(1, shard.value(0).toInt());
        const int shares = std::max(1, shard.value(1).toInt());
        // KP_WALK_ROUTES (names by commas) walks only those of the share: to look at one.
        const QStringList only
            = qEnvironmentVariable("KP_WALK_ROUTES").split(u',', Qt::SkipEmptyParts);
        QStringList routes;
        for (int i = 0; i < routeNames().size(); ++i)
            if (i % shares == share - 1 && (only.isEmpty() || only.contains(routeNames().at(i))))
                routes << routeNames().at(i);
        say(QStringLiteral("routes %1 of %2").arg(routes.size()).arg(routeNames().size()));
        QElapsedTimer clock;
        clock.start();
        QStringList needOpener;
        for (const QString &route : routes) {
            if (!keepLedger())
                return failed(QStringLiteral("the shop could not be made again"));
            const QVariant argument = argumentFor(route);
            if (routeTable(route, argument).kind == RouteKind::errorPage
                && !route.startsWith(QStringLiteral("/link-error"))
                && !route.startsWith(QStringLiteral("/reports/accountant")))
                needOpener << route;
            say(QStringLiteral("route %1").arg(route));
            const Base base { route, argument };
            if (!open(route, argument))
                return failed(QStringLiteral("no answer within 5 s opening %1").arg(route));
            const QString shown = Router::instance().currentName();
            visited(shown, base, {});
            // A route that sends the user on (the start's routes to the home) is done: where
            // it leads is walked on its own.
            if (shown == route && !walkScope(base, {}))
                return 2;
            say(QStringLiteral("at %1 ms, %2 pressed").arg(clock.elapsed()).arg(m_pressed));
        }
        // Routes that need what only a screen hands over (a parsed voice entry) are walked
        // once more from the press that opened them, when one did.
        for (const QString &route : std::as_const(needOpener)) {
            const auto reached = m_reachedBy.find(route);
            if (reached == m_reachedBy.end() || reached->second.isEmpty())
                continue;
            say(QStringLiteral("route %1 (reached by a press)").arg(route));
            if (!restore(reached->first, reached->second))
                continue;
            if (!walkScope(reached->first, reached->second))
                return 2;
        }
        QStringList missed;
        for (const QString &route : routes)
            if (!m_visited.contains(route))
                missed << route;
        say(QStringLiteral("visited %1 of %2")
                .arg(routes.size() - missed.size())
                .arg(routes.size()));
        say(QStringLiteral("not visited: %1").arg(missed.join(u' ')));
        say(QStringLiteral("pressed %1").arg(m_pressed));
        say(QStringLiteral("pressed in dialogs %1").arg(m_pressedInDialogs));
        say(QStringLiteral("dialogs closed by the walk %1").arg(m_closedByWalk));
        say(QStringLiteral("reached %1 routes in all").arg(m_visited.size()));
        say(QStringLiteral("judged %1").arg(m_looks ? m_looks->judged() : 0));
        return 0;
    }

    // ---- navigation ----
    /// A place the navigation reached: a route as a press opened it, and the presses on it
    /// that lead to what is walked there (a tab of the home, a section shown by a press).
    struct Place
    {
        QString route;
        QVariant argument;
        QStringList chain;
    };
    /// The value with every id of the old records replaced by the new one's.
    static QVariant remapped(const QVariant &value, const QHash<QString, QString> &ids)
    {
        if (value.typeId() == QMetaType::QString)
            return ids.value(value.toString(), value.toString());
        if (value.typeId() == QMetaType::QVariantMap) {
            QVariantMap map = value.toMap();
            for (auto it = map.begin(); it != map.end(); ++it)
                *it = remapped(*it, ids);
            return map;
        }
        if (value.typeId() == QMetaType::QVariantList) {
            QVariantList list = value.toList();
            for (QVariant &v : list)
                v = remapped(v, ids);
            return list;
        }
        return value;
    }
    /// The place as a user leaves it: the home anew for the home's own places, else the home
    /// below the route as the press opened it; then the place's presses.
    bool openPlace(const Place &place)
    {
        if (!keepLedger())
            return false;
        closePopups();
        keepLanguage();
        // A notice an earlier place's press left is not this place's.
        SnackBars::instance().dismiss();
        Router &router = Router::instance();
        router.resetTo(QStringLiteral("/home"));
        if (place.route != QLatin1String("/home"))
            router.push(place.route, place.argument);
        m_baseDepth = router.depth();
        if (!settle())
            return false;
        for (const QString &key : place.chain) {
            const auto action = find(key);
            if (!action || !press(action->item) || !settle())
                return false;
        }
        return Router::instance().currentName() == place.route;
    }
    QString howOf(const QStringList &labels) const { return labels.join(QStringLiteral(" > ")); }
    /// Notes every route the last press put on top, however briefly; the route it rests on is
    /// walked later when it is new.
    void noteReached(const QStringList &labels)
    {
        const QString top = Router::instance().currentName();
        for (const QString &route : std::as_const(m_duringPress)) {
            if (route.isEmpty() || m_reached.contains(route))
                continue;
            m_reached.insert(route, howOf(labels));
            say(QStringLiteral("reached-by %1 :: %2").arg(route, howOf(labels)));
            // The place is opened again with the walk's record for it (the only one of its
            // kind in the shop), as the press opened it.
            if (route == top) {
                m_places.append({ route, argumentFor(route), {} });
                m_placeLabels.insert(m_places.size() - 1, labels);
            }
        }
    }
    /// Presses every action of the scope `chain` (presses from the place) reaches, each key
    /// once per route: the place itself, or the dialog the chain's last press opened.
    bool navigateScope(const Place &place, const QStringList &chain, const QStringList &labels)
    {
        QSet<QString> &done = m_pressedOn[place.route];
        const State start = state();
        const bool inDialog = !start.dialogs.isEmpty();
        for (;;) {
            std::optional<Action> next;
            for (const Action &a : actions()) {
                if (done.contains(a.key))
                    continue;
                if (leftAlone(a.item)) {
                    done.insert(a.key);
                    say(QStringLiteral("left alone %1 :: %2")
                            .arg(place.route, howOf(labels + QStringList { a.label })));
                    continue;
                }
                next = a;
                break;
            }
            if (!next)
                return true;
            done.insert(next->key);
            const QString key = next->key;
            const QStringList pressLabels = labels + QStringList { next->label };
            say(QStringLiteral("press %1 :: %2").arg(place.route, howOf(pressLabels)));
            m_duringPress.clear();
            const int noticesBefore = SnackBars::instance().serial();
            const QSet<QString> before = keysShown();
            if (!press(next->item)) {
                sayOutOfReach(next->item);
                continue;
            }
            ++m_pressed;
            if (!settle())
                return !failed(QStringLiteral("no answer within 5 s after %1 on %2")
                                   .arg(next->label, place.route));
            say(QStringLiteral("ok"));
            // A dialog that offers nothing to press (a backup's or a sign-out's progress) is
            // work under way, which a user waits for: the walk waits too, up to half a minute.
            for (int waited = 0; waited < 15 && topDialog() && actions().isEmpty(); ++waited) {
                say(QStringLiteral("waiting while a dialog without actions is shown"));
                waitFor([&] { return !topDialog() || !actions().isEmpty(); }, 2000);
            }
            // What the press said in a notice, for the report's reader.
            if (SnackBars::instance().serial() != noticesBefore
                && !SnackBars::instance().message().isEmpty())
                say(QStringLiteral("notice %1 :: %2 :: %3")
                        .arg(place.route, howOf(pressLabels),
                            SnackBars::instance().message().simplified()));
            noteReached(pressLabels);
            const State after = state();
            if (after == start) {
                // Same route, same dialogs, and something new to press (a tab, a section):
                // a place of its own, walked after this one.
                if (!inDialog && chain.isEmpty() && place.chain.size() < 2) {
                    const QSet<QString> now = keysShown();
                    bool fresh = false;
                    for (const QString &k : now)
                        if (!before.contains(k) && !done.contains(k))
                            fresh = true;
                    if (fresh) {
                        m_places.append(
                            { place.route, place.argument, place.chain + QStringList { key } });
                        m_placeLabels.insert(m_places.size() - 1, pressLabels);
                    }
                }
                continue;
            }
            if (after.route == start.route && after.depth == start.depth
                && after.dialogs.size() > start.dialogs.size() && chain.size() < kDialogDepth) {
                if (!navigateScope(place, chain + QStringList { key }, pressLabels))
                    return false;
            }
            if (!openPlace(place))
                return true;
            bool back = true;
            for (const QString &k : chain) {
                const auto action = find(k);
                if (!action || !press(action->item) || !settle()) {
                    back = false;
                    break;
                }
            }
            if (!back) {
                say(QStringLiteral("could not come back to %1 :: %2")
                        .arg(place.route, howOf(labels)));
                return true;
            }
        }
    }
    /// The presses the signed-in walk leaves alone: the account's deletion, which would leave
    /// the walk no account to sign in with again.
    static bool leftAlone(QQuickItem *item)
    {
        return signedInWalk() && item->objectName() == QLatin1String("deletionConfirm");
    }
    QSet<QString> keysShown() const
    {
        QSet<QString> keys;
        for (const Action &a : actions())
            keys.insert(a.key);
        return keys;
    }
    int navigate()
    {
        m_navigating = true;
        // A press that removed the walk's records (a sale cancelled, a customer deleted) has
        // them written again: the places opened with the old ones' ids take the new ones.
        m_recordsRewritten = [this](const WalkRecords &before, const WalkRecords &after) {
            const QHash<QString, QString> ids {
                { before.customerId, after.customerId },
                { before.productId, after.productId },
                { before.creditSaleId, after.creditSaleId },
                { before.paymentSaleId, after.paymentSaleId },
                { before.cashSaleId, after.cashSaleId },
                { before.orderId, after.orderId },
                { before.supplierId, after.supplierId },
                { before.noteId, after.noteId },
            };
            for (Place &p : m_places)
                p.argument = remapped(p.argument, ids);
        };
        m_reached.insert(QStringLiteral("/home"), QStringLiteral("the first start"));
        say(QStringLiteral("reached-by /home :: the first start"));
        m_places.append({ QStringLiteral("/home"), {}, {} });
        QElapsedTimer clock;
        clock.start();
        for (qsizetype i = 0; i < m_places.size(); ++i) {
            const Place place = m_places.at(i);
            const QStringList labels = m_placeLabels.value(i);
            say(QStringLiteral("place %1 :: %2").arg(place.route, howOf(labels)));
            if (!openPlace(place)) {
                say(QStringLiteral("could not open %1 :: %2").arg(place.route, howOf(labels)));
                continue;
            }
            // KP_WALK_SHOTS names a folder for a picture of each place as it opened.
            if (const QString shots = qEnvironmentVariable("KP_WALK_SHOTS"); !shots.isEmpty()) {
                QString name = place.route + u'-' + QString::number(place.chain.size());
                name.replace(u'/', u'_');
                m_window->grabWindow().save(QDir(shots).filePath(
                    qEnvironmentVariable("KP_WALK_SHOP", QStringLiteral("retail")) + name
                    + QStringLiteral(".png")));
            }
            if (!navigateScope(place, {}, labels))
                return 2;
            say(QStringLiteral("at %1 ms, %2 pressed").arg(clock.elapsed()).arg(m_pressed));
        }
        QStringList reached = m_reached.keys();
        reached.sort();
        say(QStringLiteral("navigated %1").arg(reached.join(u' ')));
        say(QStringLiteral("pressed %1").arg(m_pressed));
        followLinks();
        return 0;
    }
    /// KP_WALK_LINKS (by commas): each link handed to the running program from the home as
    /// the desktop hands it, by a second start of the program with the link, which gives it to
    /// the running one and ends; the report names where each link led ("linked <link> ::
    /// <route>").
    void followLinks()
    {
        const QStringList links
            = qEnvironmentVariable("KP_WALK_LINKS").split(u',', Qt::SkipEmptyParts);
        for (const QString &link : links) {
            if (!keepLedger())
                return;
            closePopups();
            Router::instance().resetTo(QStringLiteral("/home"));
            if (!settle())
                return;
            say(QStringLiteral("link %1").arg(link));
            QProcess second;
            second.start(QCoreApplication::applicationFilePath(), { link });
            const bool handed
                = waitFor([&] { return second.state() == QProcess::NotRunning; }, kStartMs);
            if (!handed)
                second.kill();
            atRoute(QStringLiteral("/home"));
            waitFor([&] { return Router::instance().currentName() != QLatin1String("/home"); });
            settle();
            say(QStringLiteral("linked %1 :: %2%3")
                    .arg(link, Router::instance().currentName(),
                        handed && second.exitCode() == 0
                            ? QString()
                            : QStringLiteral(" (the second start ended with %1)")
                                  .arg(second.exitCode())));
        }
    }

    // ---- the first scan ----
    /// KP_WALK_SCANS times: the side rail's "Kasa" from the home, and the product's code typed
    /// at a reader's speed (its keys and Enter with no pause) as soon as the scan field shows;
    /// the report says of each whether it landed in the cart ("scan <n> landed", or "scan <n>
    /// lost" with where the keys went). The cart is then sold for cash.
    int scanFirstThing()
    {
        const int scans = std::max(1, qEnvironmentVariableIntValue("KP_WALK_SCANS"));
        int landed = 0;
        for (int i = 1; i <= scans; ++i) {
            if (!open(QStringLiteral("/home"), {}))
                return failed(QStringLiteral("the home did not open"));
            QQuickItem *rail = nullptr;
            if (!waitFor([&] { return (rail = named(QStringLiteral("railCashButton"))); })
                || !press(rail))
                return failed(QStringLiteral("no \"Kasa\" on the side rail"));
            QQuickItem *field = nullptr;
            if (!waitFor([&] {
                    return Router::instance().currentName() == QLatin1String("/cash-register")
                        && (field = named(QStringLiteral("cash-barcode")));
                }))
                return failed(QStringLiteral("the register did not open"));
            QQuickItem *focus = m_window->activeFocusItem();
            const QString focused = !focus ? QStringLiteral("nothing")
                : focus->objectName().isEmpty()
                ? QString::fromLatin1(focus->metaObject()->className())
                : focus->objectName();
            typeText(m_records->productBarcode);
            QTest::keyClick(m_window, Qt::Key_Return);
            const bool added = waitFor([&] {
                QQuickItem *total = named(QStringLiteral("cash-total"));
                return total && total->property("text").toString() != QStringLiteral("₺0,00");
            });
            landed += added;
            say(QStringLiteral("scan %1 %2 (the focus was on %3 when the keys came)")
                    .arg(i)
                    .arg(added ? QStringLiteral("landed") : QStringLiteral("lost"), focused));
            if (added && (!settle() || !pressNamed(QStringLiteral("cash-checkout"))))
                return failed(QStringLiteral("the cart was not sold"));
            settle();
        }
        say(QStringLiteral("scans landed %1 of %2").arg(landed).arg(scans));
        return 0;
    }

    // ---- the money table in the cash handover's amount ----
    /// Switches the program's language as its settings do; later steps keep it.
    void useLanguage(const QString &language)
    {
        m_language = language;
        keepLanguage();
    }
    /// The text input inside the handover's amount field, once shown.
    QQuickItem *handoverInput()
    {
        QQuickItem *input = nullptr;
        waitFor([&] {
            QQuickItem *field = named(QStringLiteral("handoverAmount"));
            if (!field)
                return false;
            for (QQuickItem *item : allItems(field))
                if (item->inherits("QQuickTextInput") && effectivelyShown(item))
                    input = item;
            return input != nullptr;
        });
        return input;
    }
    /// Clicks the amount, selects what it holds, erases it and types the text key by key.
    bool typeIntoHandover(const QString &text)
    {
        QQuickItem *input = handoverInput();
        if (!input || !press(input)
            || !waitFor([&] { return m_window->activeFocusItem() == input; }))
            return false;
        QMetaObject::invokeMethod(input, "selectAll");
        QTest::keyClick(m_window, Qt::Key_Backspace);
        typeText(text);
        return settle();
    }
    /// The money reader's refusal, in the language shown, as the field would show it.
    static QString refusalText() { return moneyInputError(QStringLiteral("5,,5")); }
    bool refusalShownBeside(QQuickItem *input)
    {
        return kp::test::refusalBeside(
            input, kp::test::shownTextsReading(m_window->contentItem(), refusalText()));
    }
    /// A picture of the window as it is, and one at 800×600, in KP_WALK_SHOTS.
    void shootBothSizes(const QString &name)
    {
        const QString shots = qEnvironmentVariable("KP_WALK_SHOTS");
        if (shots.isEmpty())
            return;
        QDir().mkpath(shots);
        const QSize was = m_window->size();
        for (const QSize size : { was, QSize(800, 600) }) {
            m_window->resize(size);
            settle();
            if (QQuickItem *input = handoverInput())
                reveal(input);
            settle();
            m_window->grabWindow().save(QDir(shots).filePath(
                QStringLiteral("%1_%2x%3.png").arg(name).arg(size.width()).arg(size.height())));
        }
        m_window->resize(was);
        settle();
    }
    int typeTheHandoverAmount()
    {
        if (!open(QStringLiteral("/orders/cash-handover"), {}) || !handoverInput())
            return failed(QStringLiteral("the cash handover's amount did not show"));
        int typed = 0;
        for (const kp::test::MoneyInputCase &c : kp::test::kMoneyInputCases) {
            useLanguage(QString::fromLatin1(c.language));
            const QString text = QString::fromUtf8(c.typed);
            const QString which = QStringLiteral("%1 \"%2\"").arg(m_language, text);
            if (!typeIntoHandover(text))
                return failed(QStringLiteral("could not type into the amount: ") + which);
            QQuickItem *input = handoverInput();
            QString kept = text;
            kept.remove(QRegularExpression(QStringLiteral("[^0-9,.]")));
            if (input->property("text").toString() != kept)
                say(QStringLiteral("money fault %1: the field holds \"%2\"")
                        .arg(which, input->property("text").toString()));
            const bool judged = c.amount ? waitFor([&] {
                return kp::test::shownTextsReading(m_window->contentItem(), refusalText())
                    .isEmpty();
            })
                                         : waitFor([&] { return refusalShownBeside(input); });
            if (!judged)
                say(QStringLiteral("money fault %1: %2; %3")
                        .arg(which,
                            c.amount ? QStringLiteral("a readable amount is refused")
                                     : QStringLiteral("the refusal is not shown beside the field"),
                            kp::test::placesOf(input,
                                kp::test::shownTextsReading(
                                    m_window->contentItem(), refusalText()))));
            ++typed;
        }
        say(QStringLiteral("money typed %1 of %2")
                .arg(typed)
                .arg(std::size(kp::test::kMoneyInputCases)));
        shootBothSizes(QStringLiteral("handover_refused_en"));

        // Each save clears the form once the server has the record.
        for (const auto &[language, text] :
            { std::pair { "tr", "1.250" }, std::pair { "en", "1,234.56" } }) {
            useLanguage(QString::fromLatin1(language));
            const QString which
                = QStringLiteral("%1 \"%2\"").arg(m_language, QString::fromUtf8(text));
            if (!typeIntoHandover(QString::fromUtf8(text))
                || !pressNamed(QStringLiteral("handoverSubmit")))
                return failed(QStringLiteral("could not save ") + which);
            const bool cleared = waitFor(
                [&] {
                    QQuickItem *input = handoverInput();
                    return input && input->property("text").toString().isEmpty();
                },
                kStartMs);
            say(cleared ? QStringLiteral("money saved ") + which
                        : QStringLiteral("money fault %1: not saved (%2)")
                              .arg(which, SnackBars::instance().message()));
        }

        // A refused text is refused at the press, and stays on show with its refusal.
        useLanguage(QStringLiteral("en"));
        SnackBars::instance().dismiss();
        if (!typeIntoHandover(QStringLiteral("1.250"))
            || !pressNamed(QStringLiteral("handoverSubmit")))
            return failed(QStringLiteral("could not press save with a refused text"));
        waitFor([] { return !SnackBars::instance().message().isEmpty(); });
        QQuickItem *input = handoverInput();
        const QString left = input->property("text").toString();
        say(QStringLiteral("money refused save: the field holds \"%1\", the refusal %2, the "
                           "notice \"%3\"")
                .arg(left,
                    waitFor([&] { return refusalShownBeside(input); })
                        ? QStringLiteral("beside it")
                        : QStringLiteral("not beside it"),
                    SnackBars::instance().message()));
        settle();
        // The two records the saves wrote, in the history under the form.
        waitFor([&] {
            QQuickItem *cards = named(QStringLiteral("handoverCards"));
            return cards && cards->property("count").toInt() >= 2;
        });
        shootBothSizes(QStringLiteral("handover_saved_en"));
        return 0;
    }

    // ---- documents ----
    QStringList desktopPdfs() const
    {
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        return QDir(desktop).entryList({ QStringLiteral("*.pdf") }, QDir::Files, QDir::Name);
    }
    bool newPdf(int before)
    {
        return waitFor([&] { return desktopPdfs().size() > before; });
    }
    int documents()
    {
        const int receipts = qEnvironmentVariableIntValue("KP_WALK_RECEIPTS");
        for (int i = 0; i < receipts; ++i) {
            // The customer's history row, as a user taps it.
            if (!open(QStringLiteral("/customers/detail"), m_records->customerId))
                return failed(QStringLiteral("customer did not open"));
            // Sales and payments by turns, a different row of the tab each time round.
            const bool payments = i % 2 == 1;
            if (!pressNamed(QStringLiteral("historyRow"))
                || !pressNamed(payments ? QStringLiteral("paidTab") : QStringLiteral("takenTab")))
                return failed(QStringLiteral("the customer's history did not open"));
            QList<QQuickItem *> shownRows;
            waitFor([&] {
                shownRows.clear();
                if (QQuickItem *list = named(QStringLiteral("historyList")))
                    for (QQuickItem *row :
                        list->property("contentItem").value<QQuickItem *>()->childItems())
                        if (row->inherits("QQuickItemDelegate") && effectivelyShown(row))
                            shownRows << row;
                return !shownRows.isEmpty();
            });
            if (shownRows.isEmpty())
                return failed(QStringLiteral("the history shows no rows"));
            QQuickItem *row = shownRows.value((i / 2) % shownRows.size());
            const QString what = labelOf(row);
            if (!press(row) || !atRoute(QStringLiteral("/transactions/detail")) || !settle())
                return failed(QStringLiteral("the history's row did not open"));
            const int before = desktopPdfs().size();
            say(QStringLiteral("press receipt %1 of %2 on %3 (%4)")
                    .arg(i + 1)
                    .arg(receipts)
                    .arg(payments ? QStringLiteral("payment") : QStringLiteral("sale"), what));
            if (!pressNamed(QStringLiteral("receiptButton")))
                return failed(QStringLiteral("no receipt button"));
            if (!newPdf(before))
                return failed(QStringLiteral("receipt %1 was not saved").arg(i + 1));
            if (!settle())
                return failed(QStringLiteral("no answer after receipt %1").arg(i + 1));
            say(QStringLiteral("ok receipt %1").arg(i + 1));
        }
        // Then the statement, the shipping list and a label sheet, one after another.
        struct Document
        {
            const char *what;
            QString route;
            QVariant argument;
            QStringList presses; // object names, or "text:" and a shown action's text
        };
        const Document documents[] = {
            { "statement", QStringLiteral("/customers/detail"), m_records->customerId,
                { QStringLiteral("statementTile"), QStringLiteral("text:PDF döküm gönder"),
                    QStringLiteral("createStatement"), QStringLiteral("statementSave") } },
            { "shipping list", QStringLiteral("/orders/detail"), m_records->orderId,
                { QStringLiteral("shareAction"), QStringLiteral("sharePdf") } },
            { "label sheet", QStringLiteral("/barcode/generator"),
                argumentFor(QStringLiteral("/barcode/generator")),
                { QStringLiteral("printAction") } },
        };
        for (const Document &d : documents) {
            if (!open(d.route, d.argument))
                return failed(QStringLiteral("%1: %2 did not open").arg(d.what, d.route));
            const int before = desktopPdfs().size();
            say(QStringLiteral("make %1").arg(QLatin1String(d.what)));
            for (const QString &step : d.presses) {
                const bool pressed = step.startsWith(QStringLiteral("text:"))
                    ? pressText(step.mid(5))
                    : pressNamed(step);
                if (!pressed)
                    return failed(QStringLiteral("%1: %2 not pressed").arg(d.what, step));
            }
            if (!newPdf(before))
                return failed(QStringLiteral("%1 was not saved").arg(d.what));
            if (!settle())
                return failed(QStringLiteral("no answer after the %1").arg(d.what));
            say(QStringLiteral("ok %1").arg(QLatin1String(d.what)));
        }
        say(QStringLiteral("documents %1").arg(desktopPdfs().size()));
        return 0;
    }

    QQuickWindow *m_window;
    QFile m_report;
    std::shared_ptr<std::atomic<int>> m_frames = std::make_shared<std::atomic<int>>(0);
    QMetaObject::Connection m_frameCounting;
    QMetaObject::Connection m_routeWatching;
    std::optional<WalkRecords> m_records;
    QSet<QString> m_visited;
    QHash<QString, std::pair<Base, QStringList>> m_reachedBy;
    int m_pressed = 0;
    /// Of those, the presses made in a dialog, and the dialogs neither a close action nor
    /// Escape closed.
    int m_pressedInDialogs = 0;
    int m_closedByWalk = 0;
    /// How deep dialogs opened from dialogs are walked.
    int m_depth = qEnvironmentVariableIsSet("KP_WALK_DEPTH")
        ? std::clamp(qEnvironmentVariableIntValue("KP_WALK_DEPTH"), 1, kDialogDepth)
        : kDialogDepth;
    /// The label of the press that opened the dialog walked now.
    QString m_lastLabel;
    std::optional<LookJudge> m_looks;
    /// The walk goes only where presses lead (KP_WALK_MODE=navigate).
    bool m_navigating = false;
    /// The routes that were on top during the last press, in order.
    QStringList m_duringPress;
    /// Navigation: every route reached, with the presses that reached it first.
    QHash<QString, QString> m_reached;
    /// Navigation: the places to walk, in the order reached, and the presses that led to each.
    QList<Place> m_places;
    QHash<qsizetype, QStringList> m_placeLabels;
    /// Navigation: the keys pressed on each route.
    QHash<QString, QSet<QString>> m_pressedOn;
    /// Told when the records were written again.
    std::function<void(const WalkRecords &, const WalkRecords &)> m_recordsRewritten
        = [](const WalkRecords &, const WalkRecords &) {};
    /// The language the program started in.
    QString m_language;
    /// The stack's depth with the walked route's page on top.
    int m_baseDepth = 1;
};

} // namespace

} // namespace kp::walk

extern "C" Q_DECL_EXPORT void kp_walk_start(QQuickWindow *window)
{
    QTimer::singleShot(0, window, [window] {
        int code = 2;
        {
            kp::walk::Walker walker(window);
            code = walker.run();
        }
        QCoreApplication::exit(code);
    });
}
