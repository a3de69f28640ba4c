// Test entry: a QApplication (Qt Charts for QML needs one) (offscreen unless told otherwise) around
// GoogleTest, so tests may use timers, the event loop, coroutines and offscreen QML views.

#include "core/translation_service.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QtQml/QQmlEngine>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// ctest runs every test in a process of its own, so each starts in Turkish with the system's
// formatting locale. A whole test program run at once must give each test the same start: a
// test that switched the language would otherwise leave it switched for the tests after it.
class FreshLanguageEachTest : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kp::TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
        QLocale::setDefault(m_startLocale);
    }

private:
    QLocale m_startLocale;
};

// A test awaits its tasks on nested event loops, so what they hand to deleteLater() (a network
// manager and its worker thread, a finished reply) is never deleted by a loop of its own once
// the test is over. It is deleted at the test's end, before the next test starts and, for the
// last test, before the application object goes: a manager left for the process's exit keeps
// its thread running while Qt tears itself down, and that has crashed a test that had passed.
class DeleteWhatATestLeftForLater : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "kp.debug=false");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // Qt WebEngine's views need it
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("KalvorenTest"));
    app.setApplicationName(QStringLiteral("KalvorenPlusTests"));
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshLanguageEachTest);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DeleteWhatATestLeftForLater);
    return RUN_ALL_TESTS();
}
