// Test entry: a QApplication (Qt Charts for QML needs one) (offscreen unless told otherwise) around
// GoogleTest, so tests may use timers, the event loop, coroutines and offscreen QML views.

#include "core/translation_service.h"

#include <QApplication>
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
    return RUN_ALL_TESTS();
}
