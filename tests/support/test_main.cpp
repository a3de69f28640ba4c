// Test entry: a QGuiApplication (offscreen unless told otherwise) around GoogleTest, so tests
// may use timers, the event loop, coroutines and offscreen QML views.

#include <QGuiApplication>
#include <QtQml/QQmlEngine>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "kp.debug=false");
    QGuiApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("KalvorenTest"));
    app.setApplicationName(QStringLiteral("KalvorenPlusTests"));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
