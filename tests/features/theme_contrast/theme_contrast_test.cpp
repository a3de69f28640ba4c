// Every text readable in both looks: each dialog, sheet and picker the app opens, and the
// screens whose fields were unreadable in the dark look, are shown in light and in dark, in the
// program's window size and the smallest it allows, and each visible text is measured against
// what is drawn behind it in the window's picture (at least 4.5:1, 3:1 for large text). The
// walk of the real program (tests/action_walk, LookWalk) judges every route's screen and the
// dialogs its presses open the same way. A popup that kept Qt's white default, a field whose
// typed text or placeholder stayed near-black on the dark surface, fails here.
//
// When KP_SCREENSHOT_DIR names a folder the pictures are saved there; run under Xvfb with
// QT_QPA_PLATFORM=xcb for the real look.

#include "features/ledger_screens/screen_fixture.h"
#include "support/contrast_check.h"
#include "support/money_field_cases.h"
#include "support/qml_harness.h"
#include "ui/theme_data.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqml.h>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

struct ContrastCase
{
    const char *name;
    /// One object inside a ThemedPane (as the root view holds every screen).
    const char *qml;
    /// The popup to open and judge (its objectName); empty to judge the whole view.
    const char *popup = "";
    /// A field (objectName of a LabeledTextField) to type into first, so typed text is judged.
    const char *typeInto = "";
};

const ContrastCase kCases[] = {
    { "ConfirmDialog",
        "ConfirmDialog { objectName: 'probe'; title: 'Kaydedilmemiş değişiklikler';"
        " message: 'Çıkarsanız girdiğiniz bilgiler kaybolacak.'; confirmLabel: 'Çık';"
        " cancelLabel: 'Kal' }",
        "probe" },
    { "DatePickerDialog",
        "DatePickerDialog { objectName: 'probe'; firstDate: new Date(2026, 11, 10);"
        " lastDate: new Date(2027, 5, 1); initialDate: new Date(2026, 11, 27) }",
        "probe" },
    { "OrderDayPickerDialog",
        "OrderDayPickerDialog { objectName: 'probe'; firstDay: new Date(2026, 11, 20);"
        " lastDay: new Date(2027, 5, 1); initial: new Date(2026, 11, 27) }",
        "probe" },
    { "BusinessNamePrompt", "BusinessNamePrompt { objectName: 'probe' }", "probe" },
    { "CustomerPickerDialog", "CustomerPickerDialog { objectName: 'probe' }", "probe" },
    { "BottomSheet", "BottomSheet { objectName: 'probe'; Label { text: 'İçerik' } }", "probe" },
    { "BarcodeEntryDialog", "BarcodeEntryDialog { objectName: 'probe'; heading: 'Barkod' }",
        "probe" },
    { "QuickPaymentDialog",
        "QuickPaymentDialog { objectName: 'probe'; customerName: 'Ayşe'; balance: 150 }", "probe" },
    { "GuestCapDialog", "GuestCapDialog { objectName: 'probe' }", "probe" },
    { "AddCategoryDialog", "AddCategoryDialog { objectName: 'probe' }", "probe" },
    { "Menu", "AppMenu { objectName: 'probe'; MenuItem { text: 'Düzenle' } }", "probe" },
    { "StatementOptionsSheet", "StatementOptionsSheet { objectName: 'probe' }", "probe" },
    { "CustomerFormScreen", "CustomerFormScreen { anchors.fill: parent }", "", "nameField" },
    { "SettingsLanguageDialog", "SettingsScreen { anchors.fill: parent }", "languageDialog" },
    { "SettingsThemeDialog", "SettingsScreen { anchors.fill: parent }", "themeDialog" },
    { "CustomerBalanceDialog", "CustomerDetailScreen { anchors.fill: parent; customerId: 'c1' }",
        "balanceDialog" },
    // A drop-down's list opens in the window's overlay: its entries and the chosen one (in the
    // accent for text) on the list's own surface.
    { "DropDownList",
        "Item { anchors.fill: parent; AppComboBox { width: 300;"
        " model: ['Adet', 'Koli', 'Paket']; currentIndex: 1; popup.objectName: 'probe' } }",
        "probe" },
    // Qt's own file dialog, opened on a folder with a subfolder and a picture: its path bar,
    // its rows (the first one highlighted), its filter and its buttons.
    { "FileDialog",
        "Item { id: host; anchors.fill: parent; FileDialog { objectName: 'probe';"
        " title: 'Görsel seç'; nameFilters: ['Görsel (*.png *.jpg)'];"
        " parentWindow: host.Window.window } }",
        "probe" },
};

/// Qt's own dialog behind a FileDialog: it is made when the FileDialog opens and belongs to
/// the window from then on.
QObject *qtsFileDialogOf(QQuickWindow *window)
{
    for (QObject *child : window->children())
        if (child->inherits("QQuickFileDialogImpl"))
            return child;
    return nullptr;
}

struct Look
{
    const char *name;
    Brightness brightness;
};

/// The window the case is shown in: the program's own size and the smallest it allows.
struct WindowSize
{
    const char *name;
    QSize size;
};

class ThemeContrast : public ::testing::TestWithParam<std::tuple<ContrastCase, Look, WindowSize>>
{
protected:
    void TearDown() override { setCurrentThemeBrightness(Brightness::Light); }
    test::ScreenFixture f;
};

QObject *findObject(QmlHarness &h, const QString &name)
{
    if (QObject *o = h.root()->findChild<QObject *>(name))
        return o;
    return h.findByObjectName(name);
}

} // namespace

TEST_P(ThemeContrast, EveryTextIsReadableOnWhatIsBehindIt)
{
    const auto &[c, look, window] = GetParam();
    setCurrentThemeBrightness(look.brightness);
    f.addCustomer("c1", "Ayşe Kaya", 120);
    QmlHarness h(window.size);
    ASSERT_TRUE(h.load(
        QStringLiteral("ThemedPane { anchors.fill: parent\n%1\n}").arg(QString::fromUtf8(c.qml)),
        QStringLiteral("import QtQuick.Dialogs\n")))
        << h.errors().toStdString();
    QQuickItem *judged = h.root();
    QTemporaryDir folder; // a file dialog's folder, kept while the dialog shows it
    if (*c.typeInto) {
        QQuickItem *field = nullptr;
        ASSERT_TRUE(h.waitFor([&] {
            field = h.findByObjectName(QString::fromLatin1(c.typeInto));
            return field && field->isVisible();
        }));
        auto *input = field->property("input").value<QQuickItem *>();
        test::typeMoneyText(h, input, QStringLiteral("Mehmet Yılmaz"));
    }
    if (*c.popup) {
        QObject *popup = nullptr;
        ASSERT_TRUE(h.waitFor([&] {
            popup = findObject(h, QString::fromLatin1(c.popup));
            return popup != nullptr;
        })) << c.popup;
        const bool fileDialog = popup->inherits("QQuickFileDialog");
        if (fileDialog) {
            ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Fotoğraflar")));
            QFile picture(folder.filePath(QStringLiteral("raf.png")));
            ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
            picture.write("png");
            picture.close();
            popup->setProperty("currentFolder", QUrl::fromLocalFile(folder.path()));
        }
        ASSERT_TRUE(QMetaObject::invokeMethod(popup, "open"));
        if (fileDialog) {
            ASSERT_TRUE(h.waitFor([&] { return qtsFileDialogOf(h.root()->window()); }));
            popup = qtsFileDialogOf(h.root()->window());
        }
        ASSERT_TRUE(h.waitFor([&] { return popup->property("opened").toBool(); }));
        if (fileDialog) {
            // Both rows listed, the first one highlighted: the list reads the folder in the
            // background, again once the dialog has set its filter.
            h.settle();
            ASSERT_TRUE(h.waitFor([&] {
                return h.findText(QStringLiteral("raf.png"))
                    && h.findText(QStringLiteral("Fotoğraflar"));
            })) << h.visibleTexts().join(u'|').toStdString();
        }
        auto *content = popup->property("contentItem").value<QQuickItem *>();
        ASSERT_NE(content, nullptr);
        judged = content->parentItem(); // the popup's own item: its header, body and buttons
    }
    h.settle();
    const QImage picture = h.grab();
    if (const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        picture.save(
            QStringLiteral("%1/contrast_%2_%3_%4.png").arg(dir, c.name, look.name, window.name));
    }
    const std::vector<test::FaintText> faint
        = test::faintTexts(h.root()->window(), picture, judged);
    for (const test::FaintText &t : faint)
        ADD_FAILURE() << c.name << " (" << look.name << ", " << window.name
                      << "): " << t.describe();
    // The check sees the texts at all: a view with nothing measured would pass for nothing.
    EXPECT_FALSE(h.visibleTexts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryDialogAndScreen, ThemeContrast,
    ::testing::Combine(::testing::ValuesIn(kCases),
        ::testing::Values(Look { "light", Brightness::Light }, Look { "dark", Brightness::Dark }),
        ::testing::Values(WindowSize { "1280x720", QSize(1280, 720) },
            WindowSize { "800x600", QSize(800, 600) })),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_"
            + std::get<2>(info.param).name;
    });

TEST(ContrastCheck, FindsAFaintTextAndPassesAReadableOne)
{
    // The measure itself: grey on white fails, near-black on white passes, and a modal's dim
    // over the page is not what a dialog's text is judged on.
    QmlHarness h(QSize(400, 200));
    ASSERT_TRUE(h.load("Rectangle { anchors.fill: parent; color: 'white'\n"
                       "  Text { objectName: 'faint'; x: 10; y: 10; text: 'Soluk yazı';"
                       " color: '#BBBBBB'; font.pixelSize: 14 }\n"
                       "  Text { objectName: 'clear'; x: 10; y: 60; text: 'Okunur yazı';"
                       " color: '#222222'; font.pixelSize: 14 }\n"
                       "  Text { x: 10; y: 110; text: '✎'; color: '#EEEEEE' }\n"
                       "}"));
    h.settle();
    const std::vector<test::FaintText> faint
        = test::faintTexts(h.root()->window(), h.grab(), h.root());
    ASSERT_EQ(faint.size(), 1u);
    EXPECT_EQ(faint.front().text, "Soluk yazı");
    EXPECT_EQ(faint.front().behind, QColor(Qt::white));
    EXPECT_LT(faint.front().ratio, 4.5);
    EXPECT_NEAR(test::contrastRatio(Qt::black, Qt::white), 21, 0.01);
}

TEST(ContrastCheck, LeavesOutATextHiddenUnderAnOpaqueRectangleDrawnAfterIt)
{
    // A form scrolled under its bottom bar or a snack bar hides the texts there, and a list
    // clips the entries scrolled out of it: the user does not see them, so they are not
    // judged; a rectangle drawn before a text (a card) and a see-through one over it (a dim)
    // hide nothing.
    QmlHarness h(QSize(400, 200));
    ASSERT_TRUE(h.load("Rectangle { anchors.fill: parent; color: 'white'\n"
                       "  Text { x: 10; y: 10; text: 'Gizli yazı'; color: '#BBBBBB';"
                       " font.pixelSize: 14 }\n"
                       "  Rectangle { x: 0; y: 0; width: 400; height: 40; color: '#137FEC' }\n"
                       "  Rectangle { x: 0; y: 50; width: 400; height: 40; color: '#EEEEEE' }\n"
                       "  Text { x: 10; y: 60; text: 'Kartta soluk'; color: '#BBBBBB';"
                       " font.pixelSize: 14 }\n"
                       "  Text { x: 10; y: 110; text: 'Perde altında'; color: '#BBBBBB';"
                       " font.pixelSize: 14 }\n"
                       "  Rectangle { x: 0; y: 100; width: 400; height: 40; color: '#40000000' }\n"
                       "  Text { x: 10; y: 160; text: 'Öne alınmış'; color: '#BBBBBB';"
                       " font.pixelSize: 14; z: 1 }\n"
                       "  Rectangle { x: 0; y: 150; width: 400; height: 40; color: '#EEEEEE' }\n"
                       "  Item { x: 250; y: 60; width: 140; height: 20; clip: true\n"
                       "    Text { y: 24; text: 'Kaydırılmış'; color: '#BBBBBB';"
                       " font.pixelSize: 14 } }\n"
                       "}"));
    h.settle();
    QStringList faint;
    for (const test::FaintText &t : test::faintTexts(h.root()->window(), h.grab(), h.root()))
        faint << t.text;
    faint.sort();
    EXPECT_EQ(faint, (QStringList { "Kartta soluk", "Perde altında", "Öne alınmış" }));
}

TEST(WindowLook, TheWindowFallsBackToTheAppsLookAndFollowsASwitch)
{
    // A popup whose parent item carries no look of its own, and Qt's own file dialog, fall back
    // to the window's look: the root view's ThemedPane gives the window the app's, and a
    // switch of look reaches it.
    setCurrentThemeBrightness(Brightness::Dark);
    QmlHarness h(QSize(400, 300));
    ASSERT_TRUE(h.load("ThemedPane { anchors.fill: parent }")) << h.errors().toStdString();
    h.settle();
    const QObject *paneLook = nullptr;
    for (const QObject *child : h.root()->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickMaterialStyle") == 0)
            paneLook = child;
    ASSERT_NE(paneLook, nullptr);
    QQuickWindow *window = h.root()->window();
    QObject *windowLook = qmlAttachedPropertiesObject(
        window, qmlAttachedPropertiesFunction(window, paneLook->metaObject()), false);
    ASSERT_NE(windowLook, nullptr);
    const auto expectLook = [&](bool dark, const Palette &p) {
        EXPECT_EQ(windowLook->property("theme").toInt(), dark ? 1 : 0);
        EXPECT_EQ(windowLook->property("background").value<QColor>(), p.surface);
        EXPECT_EQ(windowLook->property("foreground").value<QColor>(), p.text);
        EXPECT_EQ(windowLook->property("accent").value<QColor>(), p.styleAccent);
    };
    expectLook(true, darkPalette());
    setCurrentThemeBrightness(Brightness::Light);
    expectLook(false, lightPalette());
}
