/*
 * Drives the shared QML controls and the C++ state behind them: dialogs, snack bars, buttons,
 * empty states, the loading overlay and the input fields. Most tests load a small QML snippet into
 * a QmlHarness, find items by object name or shown text, send clicks and keys, and read properties
 * back; a few check presets and timing with no window. The snack bars and the translation service
 * are shared by the whole process, so a test that shows a message or switches the language puts it
 * back at its end. Captions are looked up in Turkish, so a language left on English would break
 * later lookups.
 */
#include "core/clock.h"
#include "core/tr.h"
#include "core/translation_service.h"
#include "support/qml_harness.h"
#include "ui/confirm_dialogs.h"
#include "ui/empty_states.h"
#include "ui/snack_bars.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

// Types text into the focused item, one key per character (letters beyond ASCII too).
void typeText(QWindow *window, const QString &text)
{
    // The character travels as the event's text with Key_unknown, so letters such as "ç" need no
    // key code. The input must already have focus, which is why callers click it first.
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Starts a dialog coroutine and keeps its answer once it closes.
struct PendingAnswer
{
    // Kept apart from the answer because an empty answer is a real outcome: the dialog was
    // dismissed.
    bool done = false;
    std::optional<bool> answer;
};

// The answer is stored before done is set, so a test that has seen done can read it. The
// PendingAnswer must outlive the dialog, since the coroutine writes through the pointer when it
// resumes.
QCoro::Task<void> await(QCoro::Task<std::optional<bool>> dialog, PendingAnswer *out)
{
    out->answer = co_await dialog;
    out->done = true;
}

// Gives each test a root item of 800 by 600 to open dialogs over, and keeps their answers for as
// long as the test runs.
class ConfirmDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.load(QStringLiteral("Item { width: 800; height: 600 }")))
            << h.errors().toStdString();
    }
    // Opens a dialog and returns while it is still on screen; the caller then clicks or types and
    // waits for done. The fixture owns the returned object.
    PendingAnswer *open(const ConfirmDialogOptions &options)
    {
        auto *pending = new PendingAnswer;
        answers.emplace_back(pending);
        // The dialog takes its options by move, while the wait below still compares against
        // options.confirmLabel, so a copy is handed over.
        ConfirmDialogOptions copy = options;
        await(showConfirmDialog(h.root(), std::move(copy)), pending);
        // EXPECT and not ASSERT: a fatal assertion returns nothing, which a function that returns
        // a pointer does not allow.
        EXPECT_TRUE(h.waitFor([&] {
            return h.findByObjectName("confirmAccept") != nullptr
                && h.findText(options.confirmLabel) != nullptr;
        }));
        h.settle(); // the opening transition
        return pending;
    }
    static ConfirmDialogOptions sample()
    {
        ConfirmDialogOptions o;
        o.title = QStringLiteral("Satış iptal edilsin mi?");
        o.message = QStringLiteral("Bu işlem geri alınamaz.");
        o.confirmLabel = QStringLiteral("İptal Et");
        o.cancelLabel = QStringLiteral("Vazgeç");
        return o;
    }

    QmlHarness h;
    // Held by pointer, so the addresses given to running coroutines stay the same when the vector
    // grows.
    std::vector<std::unique_ptr<PendingAnswer>> answers;
};

// Runs the four ways out of a dialog in turn: confirm gives true, cancel gives false, and both
// Escape and a tap outside give no answer.
TEST_F(ConfirmDialogTest, AnswersTrueFalseAndNone)
{
    PendingAnswer *confirmed = open(sample());
    EXPECT_NE(h.findText("Satış iptal edilsin mi?"), nullptr);
    h.click(h.findText("İptal Et"));
    ASSERT_TRUE(h.waitFor([&] { return confirmed->done; }));
    EXPECT_EQ(confirmed->answer, true);

    PendingAnswer *cancelled = open(sample());
    // The cancel caption is shown in capitals, so "Vazgeç" from the options is looked up as
    // "VAZGEÇ"; the confirm caption is found as it was given.
    h.click(h.findText("VAZGEÇ"));
    ASSERT_TRUE(h.waitFor([&] { return cancelled->done; }));
    EXPECT_EQ(cancelled->answer, false);

    PendingAnswer *escaped = open(sample());
    QTest::keyClick(h.root()->window(), Qt::Key_Escape);
    ASSERT_TRUE(h.waitFor([&] { return escaped->done; }));
    EXPECT_EQ(escaped->answer, std::nullopt);

    PendingAnswer *outside = open(sample());
    // The point 5,5 lies in the window's corner, away from the dialog's panel.
    QTest::mouseClick(h.root()->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(h.waitFor([&] { return outside->done; }));
    EXPECT_EQ(outside->answer, std::nullopt) << "a tap outside is a dismissal, not a refusal";
}

TEST_F(ConfirmDialogTest, DeletePresetNamesTheItemInDanger)
{
    PendingAnswer *pending = open(deleteConfirmOptions(QStringLiteral("Çay")));
    EXPECT_NE(h.findText("Silmek istediğinize emin misiniz?"), nullptr);
    EXPECT_NE(h.findText("Çay kalıcı olarak silinecek."), nullptr);
    QQuickItem *background = h.findByObjectName("confirmAcceptBackground");
    ASSERT_NE(background, nullptr);
    // The same red that confirmAccent gives a destructive question with no colour of its own.
    EXPECT_EQ(background->property("color").value<QColor>(), QColor("#EF4444"));
    h.click(h.findText("İPTAL"));
    ASSERT_TRUE(h.waitFor([&] { return pending->done; }));
    EXPECT_EQ(pending->answer, false);
}

// A hurried Enter right after the question opens picks the safe answer: keeping the input when
// the confirm button would throw it away, confirming otherwise.
TEST_F(ConfirmDialogTest, EnterRightAfterOpeningPicksTheSafeAnswer)
{
    // No focus is moved by the test: Return goes to whatever the dialog focused on opening, which
    // here leads to the confirm answer.
    PendingAnswer *plain = open(sample());
    QTest::keyClick(h.root()->window(), Qt::Key_Return);
    ASSERT_TRUE(h.waitFor([&] { return plain->done; }));
    EXPECT_EQ(plain->answer, true);

    PendingAnswer *leaving = open(unsavedChangesOptions());
    QQuickItem *cancel = h.findByObjectName("confirmCancel");
    ASSERT_NE(cancel, nullptr);
    // Checked before the key is sent, so a failure tells wrong focus apart from a wrong reaction
    // to Return.
    EXPECT_TRUE(cancel->hasActiveFocus());
    QTest::keyClick(h.root()->window(), Qt::Key_Return);
    ASSERT_TRUE(h.waitFor([&] { return leaving->done; }));
    EXPECT_EQ(leaving->answer, false) << "Enter on the unsaved-changes question stays";
}

TEST(ConfirmAccent, GivenElseByDestructive)
{
    // A default QColor is invalid and stands for "no accent given"; only then does the destructive
    // flag choose between red and blue. The green in the last case wins although the flag is true.
    EXPECT_EQ(confirmAccent(QColor(), true), QColor("#EF4444"));
    EXPECT_EQ(confirmAccent(QColor(), false), QColor("#137FEC"));
    EXPECT_EQ(confirmAccent(QColor("#4CAF50"), true), QColor("#4CAF50"));
}

// Time moves only through the fake clock. The first message would end at 3000 ms; the second
// replaces it at 2000 and gets its own end at 5000, so it is still up at 4999 and gone one
// millisecond later.
TEST(SnackBarsState, OneAtATimeForThreeSeconds)
{
    FakeClock clock;
    SnackBars bars(clock);
    bars.show(QStringLiteral("Birinci"));
    clock.advance(2000);
    bars.show(QStringLiteral("İkinci"), true, QColor("#00FF00"));
    EXPECT_EQ(bars.message(), "İkinci");
    EXPECT_EQ(bars.kind(), SnackBars::Error) << "isError wins over a background";
    clock.advance(2999);
    EXPECT_TRUE(bars.isVisible()) << "the second one has its own 3 s";
    clock.advance(1);
    EXPECT_FALSE(bars.isVisible());
    bars.show(QStringLiteral("Renkli"), false, QColor("#00FF00"));
    EXPECT_EQ(bars.kind(), SnackBars::Custom);
    bars.showSuccess(QStringLiteral("Kaydedildi"));
    EXPECT_EQ(bars.kind(), SnackBars::Success);
}

// The free functions reach the host in the loaded scene through the shared SnackBars, with no
// reference to it. The second message replaces the first instead of queueing behind it.
TEST(SnackBarHost, TwoInARowShowOnlyTheSecond)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("Item { width: 800; height: 600; SnackBarHost {} }")))
        << h.errors().toStdString();
    showSnackBar(QStringLiteral("Müşteri kaydedildi"));
    showErrorSnackBar(QStringLiteral("Kayıt silinemedi"));
    h.settle();
    EXPECT_EQ(h.findText("Müşteri kaydedildi"), nullptr);
    QQuickItem *shown = h.findText("Kayıt silinemedi");
    ASSERT_NE(shown, nullptr);
    QQuickItem *bar = h.findByObjectName("snackBar");
    ASSERT_NE(bar, nullptr);
    // The expected colour is read from the bar's parent, so the test holds the bar to the host's
    // error colour without repeating its value.
    const QColor errorColor = bar->parentItem()->property("errorColor").value<QColor>();
    EXPECT_EQ(bar->property("color").value<QColor>(), errorColor);
    SnackBars::instance().dismiss();
    h.settle();
    EXPECT_EQ(h.findText("Kayıt silinemedi"), nullptr);
}

// Leaves are counted by the snippet's own handler: 0 after staying, 1 after confirming the exit, 2
// once nothing is unsaved.
TEST(UnsavedChangesGuard, AsksAndLeavesOnlyOnExit)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(
        QStringLiteral("UnsavedChangesGuard { width: 800; height: 600; hasUnsavedChanges: true;"
                       " property int leaves: 0; onLeave: leaves++ }")))
        << h.errors().toStdString();
    QMetaObject::invokeMethod(h.root(), "attemptLeave");
    ASSERT_TRUE(h.waitFor([&] { return h.findText("VAZGEÇ") != nullptr; }));
    // The caption can be found before the dialog has finished opening; settling first lets the
    // click land on a button at rest.
    h.settle();
    EXPECT_NE(h.findText("Değişiklikler Kaydedilmedi"), nullptr);
    h.click(h.findText("VAZGEÇ"));
    h.settle();
    EXPECT_EQ(h.root()->property("leaves").toInt(), 0);

    QMetaObject::invokeMethod(h.root(), "attemptLeave");
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Çık") != nullptr; }));
    h.settle();
    h.click(h.findText("Çık"));
    ASSERT_TRUE(h.waitFor([&] { return h.root()->property("leaves").toInt() == 1; }));

    h.root()->setProperty("hasUnsavedChanges", false);
    QMetaObject::invokeMethod(h.root(), "attemptLeave");
    // Read with no wait, so the guard has to send leave within the call when there is nothing to
    // ask.
    EXPECT_EQ(h.root()->property("leaves").toInt(), 2) << "nothing unsaved: leaves without asking";
}

TEST(AppButton, LoadingIgnoresPressesAndTextVariantWins)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral(
        "Column { AppButton { objectName: 'busy'; label: 'Kaydet'; isLoading: true;"
        " property int presses: 0; onClicked: presses++ }"
        " AppButton { objectName: 'both'; label: 'Vazgeç'; outlined: true; textOnly: true } }")))
        << h.errors().toStdString();
    QQuickItem *busy = h.findByObjectName("busy");
    ASSERT_NE(busy, nullptr);
    h.click(busy);
    EXPECT_EQ(busy->property("presses").toInt(), 0);
    // The first button's pieces come first in the tree: its spinner stands in for its caption.
    EXPECT_TRUE(h.findByObjectName("appButtonSpinner")->isVisible());
    EXPECT_FALSE(h.findByObjectName("appButtonCaption")->isVisible());
    // Both flags are set on this button, and textOnly takes precedence over outlined.
    EXPECT_EQ(h.findByObjectName("both")->property("variant").toString(), "text");
    // The same button must count a press once loading ends, which shows that the earlier 0 came
    // from the loading state and not from a click that missed.
    busy->setProperty("isLoading", false);
    h.settle();
    h.click(busy);
    EXPECT_EQ(busy->property("presses").toInt(), 1);
}

TEST(AppButton, TheOutlinedButtonWithAnIconShowsBothAndFollowsTheLanguage)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral(
        "Column { width: 400; AppButton { objectName: 'change'; width: 400; outlined: true;"
        " iconText: '↺'; label: 'Fotoğrafı Değiştir' }"
        " AppButton { objectName: 'off'; outlined: true; iconText: '↺'; enabled: false;"
        " label: 'Başarısızları Tekrar Dene' } }")))
        << h.errors().toStdString();
    QQuickItem *change = h.findByObjectName("change");
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->height(), 52);
    EXPECT_EQ(change->property("variant").toString(), "outlined");
    // The background and its border are read as objects through properties, since neither has a
    // C++ type the test could use.
    auto *background = change->property("background").value<QQuickItem *>();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->property("radius").toInt(), 12);
    EXPECT_DOUBLE_EQ(
        background->property("border").value<QObject *>()->property("width").toDouble(), 1.5);
    QQuickItem *glyph = h.findText(QStringLiteral("↺"));
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->isVisible());
    // Searched below this button only, because the second button has a caption item with the same
    // object name.
    auto *caption = change->findChild<QQuickItem *>(QStringLiteral("appButtonCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->property("text").toString(), u"Fotoğrafı Değiştir");
    // Compares scene positions with half a pixel of tolerance: a glyph at x 100 and 14 wide needs
    // the caption to start at 121.5 or later.
    EXPECT_GE(caption->mapToScene({}).x(), glyph->mapToScene({}).x() + glyph->width() + 8 - 0.5)
        << "the caption follows the glyph after a gap of 8";

    QQuickItem *off = h.findByObjectName("off");
    EXPECT_FALSE(off->property("enabled").toBool());
    // A disabled button must not pass for a busy one: enabled and isLoading are separate states.
    EXPECT_FALSE(off->property("isLoading").toBool());

    auto *tr = h.engine()->singletonInstance<kp::Tr *>(qmlTypeId("Kalvoren", 1, 0, "Tr"));
    ASSERT_NE(tr, nullptr);
    tr->setLanguage(QStringLiteral("en"));
    const QString english = translate(QStringLiteral("Fotoğrafı Değiştir"));
    // Were the entry missing and the Turkish text returned, the wait below would succeed without a
    // change of language; this check rules that out.
    EXPECT_NE(english, u"Fotoğrafı Değiştir");
    EXPECT_TRUE(h.waitFor([&] { return change->property("text").toString() == english; }))
        << "the caption changes with the language at once";
    tr->setLanguage(QStringLiteral("tr"));
}

// Both views use the same error preset, and only the second sets hasAction, so the difference in
// showsButton comes from that flag alone.
TEST(EmptyStateView, ButtonOnlyWithLabelAndAction)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral(
        "Column { width: 600; EmptyStateView { objectName: 'plain'; width: 600; height: 300;"
        " preset: EmptyStates.error('') }"
        " EmptyStateView { objectName: 'retry'; width: 600; height: 300;"
        " property int retries: 0; preset: EmptyStates.error(''); hasAction: true;"
        " onActionTriggered: retries++ } }")))
        << h.errors().toStdString();
    // The presets are given an empty message, and this is the text that fills in for it.
    EXPECT_NE(h.findText("Lütfen tekrar deneyin"), nullptr);
    EXPECT_FALSE(h.findByObjectName("plain")->property("showsButton").toBool());
    QQuickItem *retry = h.findByObjectName("retry");
    ASSERT_TRUE(retry->property("showsButton").toBool());
    h.click(h.findText("Tekrar Dene"));
    EXPECT_EQ(retry->property("retries").toInt(), 1);
}

TEST(EmptyStatePresets, Texts)
{
    // Without a query the message is a general one; with "çay" the query is quoted inside it.
    EXPECT_EQ(noSearchResultsState().message, "Arama kriterlerinize uygun sonuç yok");
    EXPECT_EQ(noSearchResultsState("çay").message, "\"çay\" için sonuç bulunamadı");
    EXPECT_EQ(errorState("Bağlantı yok").message, "Bağlantı yok");
    // No action label means no button, so the flag decides here whether the empty list offers a
    // way to add a customer.
    EXPECT_EQ(noCustomersState(false).actionLabel, "");
    EXPECT_EQ(noCustomersState(true).actionLabel, "Rehberden Seç");
    EXPECT_EQ(noProductsState(true).actionLabel, "Barkod Okut");
    EXPECT_EQ(noProductsState(false).message, "Ürünler eklendiğinde burada görünür");
    TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
    EXPECT_EQ(
        deleteConfirmOptions(QStringLiteral("Çay")).message, "Çay will be permanently deleted.");
    // The title comes back as a Turkish key and still needs translate(), whereas the delete
    // message above is already in the current language when it is built.
    EXPECT_EQ(translate(noSearchResultsState().title), "No results found");
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
}

// The button is declared inside the overlay and so lies under its cover: the first click must be
// swallowed, and the second, after loading ends, must reach it.
TEST(LoadingOverlay, TakesEveryTapWhileLoading)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(
        QStringLiteral("LoadingOverlay { width: 800; height: 600; isLoading: true;"
                       " Button { objectName: 'under'; text: 'Alttaki'; anchors.centerIn: parent;"
                       " property int presses: 0; onClicked: presses++ } }")))
        << h.errors().toStdString();
    QQuickItem *under = h.findByObjectName("under");
    h.click(under);
    EXPECT_EQ(under->property("presses").toInt(), 0);
    // No message was given, so only the spinner shows.
    EXPECT_FALSE(h.findByObjectName("loadingMessage")->isVisible());
    EXPECT_TRUE(h.findByObjectName("loadingSpinner")->isVisible());
    h.root()->setProperty("isLoading", false);
    h.settle();
    h.click(under);
    EXPECT_EQ(under->property("presses").toInt(), 1);
}

// Each edit is appended to reports by assigning a new array, so the list keeps both the order and
// the number of signals.
TEST(SearchField, ClearButtonFollowsTheText)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(
        QStringLiteral("SearchField { hint: 'Ürün ara (isim, barkod)...'; property var reports: [];"
                       " onEdited: t => reports = reports.concat([t]) }")))
        << h.errors().toStdString();
    EXPECT_FALSE(h.findByObjectName("searchClear")->isVisible());
    h.click(h.findByObjectName("searchInput"));
    typeText(h.root()->window(), QStringLiteral("çay"));
    h.settle();
    EXPECT_TRUE(h.root()->property("hasText").toBool());
    h.click(h.findByObjectName("searchClear"));
    h.settle();
    EXPECT_EQ(h.root()->property("text").toString(), "");
    const QStringList reports = h.root()->property("reports").toStringList();
    // One report for each typed letter with the whole text so far, then an empty one: clearing by
    // the button is reported like typing.
    EXPECT_EQ(reports, (QStringList { "ç", "ça", "çay", "" }));
    EXPECT_FALSE(h.findByObjectName("searchClear")->isVisible());
}

TEST(PasswordField, HiddenThenShownThenHidden)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("PasswordField { width: 400; text: 'gizli'; maxLines: 4 }")))
        << h.errors().toStdString();
    QQuickItem *input = h.findByObjectName("fieldInput");
    ASSERT_TRUE(input->isVisible()) << "one line even when more are asked for";
    EXPECT_EQ(input->property("echoMode").toInt(), 2); // TextInput.Password
    h.click(h.findByObjectName("obscureToggle"));
    // 0 is TextInput.Normal, where the characters are readable.
    EXPECT_EQ(input->property("echoMode").toInt(), 0);
    h.click(h.findByObjectName("obscureToggle"));
    EXPECT_EQ(input->property("echoMode").toInt(), 2);
    // The snippet sets no label, so this text is the field's own default.
    EXPECT_NE(h.findText("Şifre"), nullptr);
}

TEST(LabeledTextField, ValidatorMessageIsTranslated)
{
    // The entry is added by the test itself, so the English message does not depend on the
    // program's own translations.
    TranslationService::instance().addEntries(
        QStringLiteral("en1"), { { "Şifre zorunludur", "Password is required" } });
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("LabeledTextField { width: 400; label: 'Ad'; validator: t => "
                                      "t ? '' : 'Şifre zorunludur' }")))
        << h.errors().toStdString();
    QVariant valid;
    // A QML function hands its result back as a QVariant, so the return argument must have that
    // type for the call to match.
    QMetaObject::invokeMethod(h.root(), "validate", Q_RETURN_ARG(QVariant, valid));
    EXPECT_FALSE(valid.toBool());
    EXPECT_NE(h.findText("Şifre zorunludur"), nullptr);
    TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
    // Validated again after the switch, so the message is produced anew under English; the
    // validator still returns the same Turkish key.
    QMetaObject::invokeMethod(h.root(), "validate", Q_RETURN_ARG(QVariant, valid));
    EXPECT_NE(h.findText("Password is required"), nullptr);
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
}

TEST(PhoneField, FormatsWhileTyping)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("PhoneField { width: 400; label: 'Telefon' }")))
        << h.errors().toStdString();
    h.click(h.findByObjectName("fieldInput"));
    // Eleven digits are typed with the leading 0. The field drops that 0 and groups the other ten
    // as 3, 3, 2 and 2: 532, 123, 45, 67.
    typeText(h.root()->window(), QStringLiteral("05321234567"));
    h.settle();
    EXPECT_EQ(h.root()->property("text").toString(), "(532) 123 45 67");
}

} // namespace
