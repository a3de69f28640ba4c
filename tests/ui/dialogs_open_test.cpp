// Every dialog, sheet and picker of the app opens, shows and closes offscreen without a crash,
// and a file dialog that cannot load says so instead of opening.

#include "features/business/file_dialogs.h"
#include "support/qml_harness.h"
#include "ui/snack_bars.h"

#include <QFile>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

struct PopupCase
{
    // Also becomes the last part of the test's name, so it must be unique and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char *name;
    const char *qml; // one object, given objectName "probe"
    // Import lines the popup needs beyond what the harness gives; the FileDialog row is the one
    // that sets it.
    const char *imports = "";
};

// Each kind of dialog and sheet the screens show: the shared ones, each feature's own, and
// Qt's own file dialog and drop-down list the forms use.
const PopupCase kPopups[] = {
    { "ConfirmDialog",
        "ConfirmDialog { objectName: 'probe'; title: 'Silinsin mi?'; message: 'x';"
        " confirmLabel: 'Sil'; cancelLabel: 'İptal' }" },
    { "BusinessNamePrompt", "BusinessNamePrompt { objectName: 'probe' }" },
    { "CustomerPickerDialog", "CustomerPickerDialog { objectName: 'probe' }" },
    { "CustomerQuickActionSheet", "CustomerQuickActionSheet { objectName: 'probe' }" },
    { "BottomSheet", "BottomSheet { objectName: 'probe'; Label { text: 'İçerik' } }" },
    { "AnswerDialog", "AnswerDialog { objectName: 'probe' }" },
    { "BarcodeEntryDialog", "BarcodeEntryDialog { objectName: 'probe'; heading: 'Barkod' }" },
    { "QuickPaymentDialog",
        "QuickPaymentDialog { objectName: 'probe'; customerName: 'Ayşe';"
        " balance: 150 }" },
    { "GuestCapDialog", "GuestCapDialog { objectName: 'probe' }" },
    { "GuestBackupPrompt", "GuestBackupPrompt { objectName: 'probe'; heading: 'Yedek' }" },
    { "AddCategoryDialog", "AddCategoryDialog { objectName: 'probe' }" },
    { "ProductPickerDrawer", "ProductPickerDrawer { objectName: 'probe' }" },
    { "Menu", "Menu { objectName: 'probe'; MenuItem { text: 'Düzenle' } }" },
    { "FileDialog",
        "FileDialog { objectName: 'probe'; title: 'Görsel seç'; parentWindow: host.Window.window }",
        "import QtQuick.Dialogs\n" },
};

class DialogsOpen : public ::testing::TestWithParam<PopupCase>
{
protected:
    // SnackBars is one instance for the whole process, so a message raised by one popup would
    // still be showing in the next test.
    void TearDown() override { SnackBars::instance().dismiss(); }
};

} // namespace

TEST_P(DialogsOpen, OpensVisiblyAndCloses)
{
    const PopupCase c = GetParam();
    QmlHarness h(QSize(800, 600));
    // The popup is wrapped in an Item that fills the window. Its id, host, is what the FileDialog
    // row uses to find its parent window, and as the root it lets findChild() reach the popup by
    // object name.
    ASSERT_TRUE(h.load(QStringLiteral("Item { id: host; anchors.fill: parent\n%1\n}")
                           .arg(QString::fromUtf8(c.qml)),
        QString::fromUtf8(c.imports)))
        << h.errors().toStdString();
    // Looked up as a QObject because popups and the file dialog are not items; open and close are
    // then invoked by name.
    QObject *popup = h.root()->findChild<QObject *>(QStringLiteral("probe"));
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(popup, "open"));
    // visible turns true as the opening begins, so the settle() after it lets the transition end
    // before close() is called.
    EXPECT_TRUE(h.waitFor([&] { return popup->property("visible").toBool(); })) << c.name;
    h.settle(); // the opening transition
    ASSERT_TRUE(QMetaObject::invokeMethod(popup, "close"));
    EXPECT_TRUE(h.waitFor([&] { return !popup->property("visible").toBool(); })) << c.name;
}

// The generator names each run after its popup, for example
// EveryPopup/DialogsOpen.OpensVisiblyAndCloses/Menu, so a failure tells which one broke and a
// single popup can be run by filter.
INSTANTIATE_TEST_SUITE_P(EveryPopup, DialogsOpen, ::testing::ValuesIn(kPopups),
    [](const auto &info) { return std::string(info.param.name); });

// A sheet kept on its screen (the photo guide) is opened again and again: each opening is
// answered once, by its own buttons as the first one was, or with null when it is closed.
TEST(BottomSheetAnswers, EveryOpeningIsAnsweredOnceAndItsButtonsCloseItEachTime)
{
    QmlHarness h(QSize(800, 600));
    ASSERT_TRUE(
        h.load(QStringLiteral("Item { id: host; anchors.fill: parent\n"
                              "BottomSheet { objectName: 'probe'; Label { text: 'İçerik' } }\n}")))
        << h.errors().toStdString();
    QObject *sheet = h.root()->findChild<QObject *>(QStringLiteral("probe"));
    ASSERT_NE(sheet, nullptr);
    // One spy listens across all the openings, so its count grows by one each time and reaches
    // four at the end.
    QSignalSpy answers(sheet, SIGNAL(answered(QVariant)));
    struct Opening
    {
        const char *how;
        QVariant given; // finish()'s value; null: closed without an answer
    };
    // The order matters. The close comes after a button, so an answer kept from the opening before
    // would show up as "kapat" instead of null; the last row then shows that a close does not
    // spoil the next answer.
    const Opening openings[] = {
        { "first button", QStringLiteral("anladım") },
        { "a button again", QStringLiteral("kapat") },
        { "closed", QVariant() },
        { "a button after a close", QStringLiteral("anladım") },
    };
    for (const Opening &o : openings) {
        ASSERT_TRUE(QMetaObject::invokeMethod(sheet, "open"));
        // Waits for opened rather than visible: opened turns true when the enter transition is
        // over, so the sheet is answered from its fully open state.
        ASSERT_TRUE(h.waitFor([&] { return sheet->property("opened").toBool(); })) << o.how;
        const qsizetype before = answers.size();
        // An invalid QVariant in the row means close() without an answer; any other value goes
        // through finish().
        if (o.given.isValid())
            ASSERT_TRUE(QMetaObject::invokeMethod(sheet, "finish", Q_ARG(QVariant, o.given)));
        else
            ASSERT_TRUE(QMetaObject::invokeMethod(sheet, "close"));
        EXPECT_TRUE(h.waitFor([&] { return !sheet->property("visible").toBool(); })) << o.how;
        // Counted after the sheet is hidden, so an answer sent by finish() and a second one sent
        // by the closing itself would give before + 2 and fail.
        ASSERT_EQ(answers.size(), before + 1) << o.how;
        // last() is the argument list of the newest signal and first() its one argument. isNull()
        // accepts both an empty QVariant and a JavaScript null.
        const QVariant answer = answers.last().first();
        if (o.given.isValid())
            EXPECT_EQ(answer.toString(), o.given.toString()) << o.how;
        else
            EXPECT_TRUE(answer.isNull()) << o.how << ": " << answer.typeName();
    }
}

TEST(GuestBackupPromptTexts, TheNoteSpeaksOfThisComputerNotOfAPhone)
{
    QmlHarness h(QSize(800, 600));
    ASSERT_TRUE(
        h.load(QStringLiteral("Item { id: host; anchors.fill: parent\n"
                              "GuestBackupPrompt { objectName: 'probe'; heading: 'Yedek' }\n}")))
        << h.errors().toStdString();
    QObject *popup = h.root()->findChild<QObject *>(QStringLiteral("probe"));
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(popup, "open"));
    const QString note
        = QStringLiteral("Bu kayıt şu an yalnızca bu bilgisayarda. Bilgisayar silinir "
                         "veya değişirse kaybolabilir. Hesap açınca bütün "
                         "kayıtlarınız güvenle taşınır.");
    EXPECT_TRUE(h.waitFor([&] { return h.findText(note) != nullptr; }))
        << h.visibleTexts().join(u'|').toStdString();
    // A substring search that ignores case, so "Telefon" and forms with a suffix such as
    // "telefonunuz" are caught as well.
    for (const QString &text : h.visibleTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("telefon"), Qt::CaseInsensitive))
            << text.toStdString();
    ASSERT_TRUE(QMetaObject::invokeMethod(popup, "close"));
}

TEST(FileDialogsTest, AMissingDialogModuleIsAnErrorSnackBarNotADialog)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("FileDialog.qml"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The import names a module that does not exist, so this file fails to load just as it would
    // with a part missing, whatever is installed on the computer. It is closed before the engine
    // reads it, so the text is on disk.
    file.write("import QtQuick\nimport Qt.labs.notInstalledHere\nItem {}\n");
    file.close();

    QQmlEngine engine;
    // Clears any message left by an earlier test; otherwise isVisible() below could be true
    // without ready() having shown anything.
    SnackBars::instance().dismiss();
    FileDialogs missing(&engine, QUrl::fromLocalFile(broken));
    // ready() does more than answer: when the dialog cannot load, it also shows the error, which
    // the next lines read.
    EXPECT_FALSE(missing.ready());
    EXPECT_TRUE(SnackBars::instance().isVisible());
    EXPECT_EQ(SnackBars::instance().kind(), SnackBars::Error);
    EXPECT_EQ(SnackBars::instance().message(),
        QStringLiteral("Dosya seçici açılamadı: uygulamanın bir parçası eksik."));
    SnackBars::instance().dismiss();
    EXPECT_FALSE(missing.ready()) << "the answer stays";
    EXPECT_TRUE(SnackBars::instance().isVisible()) << "and is told again on each try";
    SnackBars::instance().dismiss();

    // Without a URL the class takes its default dialog. The snack bar was dismissed just before,
    // so its staying hidden shows that a successful ready() says nothing.
    FileDialogs installed(&engine);
    EXPECT_TRUE(installed.ready()) << "Qt Quick's own file dialog loads with what ./dev installs";
    EXPECT_FALSE(SnackBars::instance().isVisible());
}

TEST(CustomerPickerDialogFocus, TheSearchHasTheKeyboardAsThePickerOpens)
{
    QmlHarness h(QSize(800, 600));
    ASSERT_TRUE(h.load(QStringLiteral(
        "Item { id: host; anchors.fill: parent\nCustomerPickerDialog { objectName: 'probe' }\n}")))
        << h.errors().toStdString();
    QObject *popup = h.root()->findChild<QObject *>(QStringLiteral("probe"));
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(popup, "open"));
    // The search is looked up anew on each try and a missing item counts as not yet, since the
    // popup's content may not be there at once. The focus must be on the inner searchInput, the
    // item that takes the typing.
    ASSERT_TRUE(h.waitFor([&] {
        QQuickItem *search = h.findByObjectName(QStringLiteral("customerPickerSearch"));
        QQuickItem *input = search ? search->findChild<QQuickItem *>("searchInput") : nullptr;
        return input && input->hasActiveFocus();
    }));
    // The keys go to the window and not to the field, so they land wherever the focus is.
    // Key_unknown is enough because the character travels in the event's text.
    for (const QChar c : QStringLiteral("Ay"))
        QTest::sendKeyEvent(
            QTest::Click, h.root()->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    QQuickItem *search = h.findByObjectName(QStringLiteral("customerPickerSearch"));
    EXPECT_EQ(search->property("text").toString(), "Ay") << "the first keys land in the search";
}
