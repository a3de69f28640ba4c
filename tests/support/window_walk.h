#pragma once

// The program's own window, walked as a person would: AppRoot with the real start-up, a real
// encrypted ledger and every file of the program in the test's own folder, the screens in
// Turkish. The helpers find what is shown, click, type key by key, wait for routes and sheets,
// read the ledger back and take pictures. A walk is a parameterised test over window sizes:
//
//   class SuppliersWalk : public kp::test::WindowWalk {};
//   TEST_P(SuppliersWalk, ...) { ASSERT_TRUE(h->load("AppRoot { anchors.fill: parent }")); ... }
//   INSTANTIATE_TEST_SUITE_P(Sizes, SuppliersWalk, kp::test::walkSizes(), kp::test::sizeName);
//
// A walk that sets the window's size itself derives from FixedWindowWalk (TEST_F, the usual
// size at start), and one over another fixture (a real backend's) from WalkOver<ThatFixture>.
//
// When KP_SCREENSHOT_DIR names a folder, shot() saves a picture there; run under Xvfb with
// QT_QPA_PLATFORM=xcb for the real look.

#include "core/preferences.h"
#include "core/secure_store.h"
#include "core/state_holders.h"
#include "database/db_open_gate.h"
#include "database/sqlite_connection.h"
#include "features/auth/guest_mode_service.h"
#include "shell/app_host.h"
#include "shell/routes/router.h"
#include "support/qml_harness.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kp::test {

inline constexpr int kStartMs = 30000;
inline constexpr int kStepMs = 10000;

/// The walk's folders, environment and helpers over the test fixture `Base`; the window has the
/// size windowSize() gives.
template <typename Base> class WalkOver : public Base
{
protected:
    virtual QSize windowSize() const = 0;

    void SetUp() override
    {
        Base::SetUp();
        for (const char *name :
            { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
            const QString path = home.file(QString::fromLatin1(name));
            QDir().mkpath(path);
            qputenv(name, path.toLocal8Bit());
        }
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        forgetProcessState();
        Preferences::instance().setValue(QStringLiteral("language_code"), QStringLiteral("tr"));
        h = std::make_unique<QmlHarness>(windowSize());
    }
    /// The window goes before the ledger it shows; the ledger and the process-wide holders of
    /// this walk go with it, so the next walk of the process starts from its own empty folder.
    void TearDown() override
    {
        h.reset();
        forgetProcessState();
        Base::TearDown();
    }
    /// Drops what a walk leaves in the process: the open ledger (its thread ended), the open
    /// gate and preferences made over the walk's folders, and the screen holders.
    static void forgetProcessState()
    {
        db::DbOpenGate::stopProcessDatabase();
        db::DbOpenGate::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
        GuestModeService::setInstance(nullptr);
        StateHolders::instance().reset();
        AppHost::instance().startAgain();
        QCoreApplication::processEvents();
    }

    /// How long one step may take to show; a walk over a real backend allows more.
    virtual int stepMs() const { return kStepMs; }

    bool shows(const QString &text, int timeoutMs = -1)
    {
        return h->waitFor(
            [&] { return h->findText(text) != nullptr; }, timeoutMs < 0 ? stepMs() : timeoutMs);
    }
    bool atRoute(const QString &name, int timeoutMs = -1)
    {
        return h->waitFor([&] { return Router::instance().currentName() == name; },
            timeoutMs < 0 ? stepMs() : timeoutMs);
    }
    /// Waits until no navigator is moving a page, so a click lands where the control stays.
    void settled()
    {
        QList<QQuickItem *> stacks;
        for (QQuickItem *item : h->root()->findChildren<QQuickItem *>())
            if (item->inherits("QQuickStackView"))
                stacks << item;
        ASSERT_FALSE(stacks.isEmpty());
        EXPECT_TRUE(h->waitFor([&] {
            for (QQuickItem *stack : std::as_const(stacks))
                if (stack->property("busy").toBool())
                    return false;
            return true;
        }));
        h->settle();
    }
    /// What the window shows, for failure messages.
    std::string visible() const { return h->visibleTexts().join(u" | ").toStdString(); }
    /// The last item of that name that is shown (a sheet's copy over the page's).
    QQuickItem *shown(const QString &name)
    {
        QQuickItem *found = nullptr;
        QList<QQuickItem *> pending { h->root()->window()->contentItem() };
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (item->objectName() == name && item->isVisible())
                found = item;
            pending << item->childItems();
        }
        return found;
    }
    /// The shown item of that name that lies in the window (a page sliding out loses), else
    /// the first one shown.
    QQuickItem *inWindow(const QString &name) const
    {
        QQuickItem *first = nullptr;
        const QRectF window(QPointF(0, 0), h->root()->window()->size());
        QList<QQuickItem *> pending { h->root()->window()->contentItem() };
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            pending << item->childItems();
            if (item->objectName() != name || !item->isVisible() || item->opacity() <= 0)
                continue;
            if (window.intersects(item->mapRectToScene(item->boundingRect())))
                return item;
            if (!first)
                first = item;
        }
        return first;
    }
    void clickNamed(const QString &name)
    {
        QQuickItem *item = nullptr;
        ASSERT_TRUE(h->waitFor([&] { return (item = shown(name)) != nullptr; }, stepMs()))
            << name.toStdString();
        reveal(item);
        inView(item);
        h->click(item);
    }
    void inView(QQuickItem *item)
    {
        EXPECT_TRUE(h->waitFor([&] {
            const QRectF inScene = item->mapRectToScene(item->boundingRect());
            return QRectF(QPointF(0, 0), item->window()->size()).contains(inScene);
        })) << "not in view: "
            << item->objectName().toStdString();
    }
    /// Scrolls the page that holds the item until the item is in view, as a user would.
    void reveal(QQuickItem *item)
    {
        h->scrollIntoView(item);
        h->settle();
    }
    /// Clicks the item of that name that lies in the window (inWindow) once it is shown and,
    /// scrolled to, overlaps the window. It is looked up again while waiting: a page rebuilt
    /// meanwhile has new items.
    void clickInWindow(const QString &name)
    {
        ASSERT_TRUE(h->waitFor([&] { return inWindow(name) != nullptr; }, stepMs()))
            << name.toStdString() << ": " << visible();
        if (QQuickItem *item = inWindow(name))
            reveal(item);
        ASSERT_TRUE(h->waitFor([&] {
            QQuickItem *item = inWindow(name);
            return item && overlapsWindow(item);
        })) << "not in view: "
            << name.toStdString() << placeOf(inWindow(name));
        h->click(inWindow(name));
    }
    /// The item and its parents with their places, for failure messages.
    static std::string placeOf(QQuickItem *item)
    {
        QString out;
        for (QQuickItem *i = item; i; i = i->parentItem())
            out += QStringLiteral("\n  %1 %2 x=%3 y=%4 w=%5 h=%6 cy=%7 vis=%8 op=%9")
                       .arg(QString::fromLatin1(i->metaObject()->className()), i->objectName())
                       .arg(i->x())
                       .arg(i->y())
                       .arg(i->width())
                       .arg(i->height())
                       .arg(i->property("contentY").toString())
                       .arg(i->isVisible())
                       .arg(i->opacity());
        return out.toStdString();
    }
    /// Whether any part of the item lies in the window.
    bool overlapsWindow(QQuickItem *item) const
    {
        const QRectF inScene = item->mapRectToScene(item->boundingRect());
        return QRectF(QPointF(0, 0), item->window()->size()).intersects(inScene);
    }
    /// The text input inside the named item (inWindow), or the item itself when it is one.
    QQuickItem *textInputIn(const QString &name) const
    {
        QQuickItem *outer = inWindow(name);
        if (!outer)
            return nullptr;
        QList<QQuickItem *> pending { outer };
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (item->isVisible()
                && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")))
                return item;
            pending << item->childItems();
        }
        return nullptr;
    }
    /// Gives the text input inside the named item (textInputIn) the keyboard, scrolled into
    /// view, and types the text key by key.
    void fill(const QString &name, const QString &text)
    {
        ASSERT_TRUE(h->waitFor([&] { return textInputIn(name) != nullptr; }, stepMs()))
            << name.toStdString() << ": " << visible();
        QQuickItem *field = textInputIn(name);
        reveal(field);
        field->forceActiveFocus();
        ASSERT_TRUE(h->waitFor([&] { return field->hasActiveFocus(); }));
        typeKeys(text);
    }
    /// Clicks the field, empties it and types the text key by key, as a user would.
    void type(QQuickItem *field, const QString &text)
    {
        ASSERT_NE(field, nullptr);
        reveal(field);
        h->click(field);
        ASSERT_TRUE(h->waitFor([&] { return field->hasActiveFocus(); }));
        field->setProperty("text", QString());
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(field->window(), &press);
            QCoreApplication::sendEvent(field->window(), &release);
        }
        h->settle();
    }
    bool focusIn(const QString &objectName) const
    {
        for (QQuickItem *item = h->root()->window()->activeFocusItem(); item;
             item = item->parentItem())
            if (item->objectName() == objectName)
                return true;
        return false;
    }
    /// Types into the focused field, key by key.
    void typeKeys(const QString &text)
    {
        for (const QChar c : text) {
            QTest::sendKeyEvent(
                QTest::Press, h->root()->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(
                QTest::Release, h->root()->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        h->settle();
    }
    QQuickItem *input(const QString &name)
    {
        QQuickItem *field = shown(name);
        if (field && field->property("input").isValid())
            return field->property("input").value<QQuickItem *>();
        return field;
    }
    /// A picture "<name>-<width>x<height>.png" of the window at its starting size.
    void shot(const QString &name)
    {
        const QSize size = windowSize();
        shotAs(QStringLiteral("%1-%2x%3").arg(name).arg(size.width()).arg(size.height()));
    }
    /// A picture "<fileName>.png" of the window as it is.
    void shotAs(const QString &fileName)
    {
        const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        h->settle();
        EXPECT_TRUE(h->grab().save(QStringLiteral("%1/%2.png").arg(dir, fileName)));
    }
    QVector<db::Row> ledgerRows(const QString &sql, const QVariantList &args = {})
    {
        return db::requireDatabase().runSync(
            [sql, args](db::SqliteConnection &c) { return c.query(sql, args); });
    }
    QObject *popup(const QString &objectName) const
    {
        QQuickWindow *window = h->root()->window();
        for (QObject *from : { static_cast<QObject *>(h->root()),
                 static_cast<QObject *>(window->contentItem()), static_cast<QObject *>(window) }) {
            const auto found = from->findChildren<QObject *>(objectName);
            if (!found.isEmpty())
                return found.last();
        }
        return nullptr;
    }
    bool popupShown(const QString &objectName)
    {
        return h->waitFor(
            [&] {
                QObject *p = popup(objectName);
                return p && p->property("opened").toBool();
            },
            stepMs());
    }
    bool popupClosed(const QString &objectName)
    {
        return h->waitFor(
            [&] {
                QObject *p = popup(objectName);
                return !p || !p->property("visible").toBool();
            },
            stepMs());
    }

    /// From the program's first start to its home, as a new shop without an account: the
    /// welcome screen's start, the shop's name typed key by key, every home feature chosen.
    /// A caller wraps it in ASSERT_NO_FATAL_FAILURE.
    void openGuestShop(const QString &shopName)
    {
        ASSERT_TRUE(h->load(QStringLiteral("AppRoot { anchors.fill: parent }")))
            << h->errors().toStdString();
        ASSERT_TRUE(shows(QStringLiteral("Hemen Başla"), kStartMs));
        settled();
        clickNamed(QStringLiteral("startButton"));
        ASSERT_TRUE(shows(QStringLiteral("Dükkânınızın adı ne?")));
        ASSERT_TRUE(h->waitFor([&] { return focusIn(QStringLiteral("shopNameField")); }, kStepMs));
        typeKeys(shopName);
        clickNamed(QStringLiteral("shopSaveButton"));
        ASSERT_TRUE(atRoute(QStringLiteral("/settings/home-features")));
        settled();
        clickNamed(QStringLiteral("preset_all"));
        clickNamed(QStringLiteral("presetSaveButton"));
        ASSERT_TRUE(atRoute(QStringLiteral("/home")));
        settled();
    }

    kp::test::TempDir home;
    std::unique_ptr<QmlHarness> h;
};

/// A walk at each of walkSizes().
class WindowWalk : public WalkOver<::testing::TestWithParam<QSize>>
{
protected:
    QSize windowSize() const override { return GetParam(); }
};

/// A walk that starts at the usual window size and changes it itself where it needs to.
class FixedWindowWalk : public WalkOver<::testing::Test>
{
protected:
    QSize windowSize() const override { return QSize(1280, 720); }
};

/// The usual window and the smallest one the program allows.
inline auto walkSizes()
{
    return ::testing::Values(QSize(1280, 720), QSize(800, 600));
}

/// "w1280x720": the size in the test's name.
inline std::string sizeName(const ::testing::TestParamInfo<QSize> &info)
{
    return QStringLiteral("w%1x%2").arg(info.param.width()).arg(info.param.height()).toStdString();
}

} // namespace kp::test
