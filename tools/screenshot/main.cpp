// screenshot: renders one QML component of the app module to a PNG.
//
//   build/bin/screenshot --qml 'LoadingView {}' --out loading.png [--size 1280x720]
//                          [--wait 300] [--setup setup.js]
//
// --qml is the body of a QML document that imports the app module; fixture state is set in it
// (properties, or calls in Component.onCompleted). Run under Xvfb (xcb) for the true look or
// with QT_QPA_PLATFORM=offscreen for a quick one.

#include <QApplication>
#include <QCommandLineParser>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>

int main(int argc, char *argv[])
{
    // The app's controls are drawn in the Material style; the style must be chosen before the
    // engine resolves QtQuick.Controls for the first time.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    QApplication app(argc, argv); // Qt Charts for QML needs a QApplication
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption qmlOpt("qml", "QML body to render.", "qml");
    QCommandLineOption outOpt("out", "PNG file to write.", "file");
    QCommandLineOption sizeOpt("size", "Window size WxH.", "size", "1280x720");
    QCommandLineOption waitOpt("wait", "Milliseconds to wait before grabbing.", "ms", "400");
    QCommandLineOption importOpt("import", "Extra import lines.", "imports");
    parser.addOptions({ qmlOpt, outOpt, sizeOpt, waitOpt, importOpt });
    parser.process(app);
    if (!parser.isSet(qmlOpt) || !parser.isSet(outOpt)) {
        parser.showHelp(2);
    }
    const QStringList wh = parser.value(sizeOpt).split('x');
    const QSize size(wh.value(0).toInt(), wh.value(1).toInt());

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral(KP_QML_IMPORT_DIR));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    QQmlComponent component(view.engine());
    const QString source = "import QtQuick\nimport QtQuick.Controls\nimport Kalvoren\n"
        + parser.value(importOpt) + "\n" + parser.value(qmlOpt) + "\n";
    component.setData(source.toUtf8(), QUrl("file:///screenshot.qml"));
    QObject *root = component.create();
    if (!root) {
        qCritical().noquote() << component.errorString();
        return 1;
    }
    view.setContent(component.url(), &component, root);
    view.show();
    int rc = 1;
    QTimer::singleShot(parser.value(waitOpt).toInt(), [&] {
        const QImage image = view.grabWindow();
        rc = image.save(parser.value(outOpt)) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return rc;
}
