#pragma once

// Loads a piece of QML from the app module into an offscreen window, so tests can read what a
// screen shows and click it.
//
//   QmlHarness h;
//   ASSERT_TRUE(h.load("LoadingView { anchors.fill: parent }"));
//   EXPECT_TRUE(h.findText("Başlatılıyor...") != nullptr);
//   h.click(h.findText("Tekrar Dene"));

#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace kp::test {

class QmlHarness
{
public:
    explicit QmlHarness(QSize size = { 1280, 720 });
    ~QmlHarness();

    QQmlEngine *engine() const;
    /// Context properties to set before loading.
    void setContextProperty(const QString &name, QObject *object);

    /// Loads "import Kalvoren ... <body>"; body is QML for one object. Returns false on errors
    /// (and prints them).
    bool load(const QString &body, const QString &extraImports = {});
    QQuickItem *root() const;
    QString errors() const { return m_errors; }

    /// The first visible item whose "text" property equals the given text.
    QQuickItem *findText(const QString &text) const;
    /// Every visible text shown at the moment, in tree order.
    QStringList visibleTexts() const;
    QQuickItem *findByObjectName(const QString &name) const;

    /// Clicks the centre of the item with the left mouse button.
    void click(QQuickItem *item);
    /// Scrolls the nearest flickable that holds the item until the item lies in it, up or down,
    /// as a user would. Nothing moves while the flickable has no size yet (a page still being
    /// laid out): scrolling then would hide the top of the page for good.
    void scrollIntoView(QQuickItem *item);
    /// Lets the event loop run for the given time. A test waits for a condition instead
    /// (waitFor, settle); a fixed time is too long on a quiet machine and too short on a busy one.
    void wait(int ms);
    /// Waits until the predicate holds or the time runs out.
    bool waitFor(const std::function<bool()> &predicate, int timeoutMs = 3000);
    /// Waits until what the window shows has stopped changing (an opening transition, a sheet
    /// sliding in, a page move, a fade): several frames in a row drawn alike. False when it is
    /// still moving at the time limit.
    bool settle(int timeoutMs = 3000);

    QImage grab();

private:
    std::unique_ptr<QQuickView> m_view;
    QString m_errors;
};

} // namespace kp::test
