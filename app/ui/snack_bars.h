#pragma once

// The snack bar: one short message floating over the bottom of the window for 3 s. One host
// shows them (SnackBarHost in the root view) and only one is visible at a time: a new message
// replaces the one on screen at once.
//
//   C++:  kp::showErrorSnackBar(translate("Kayıt silinemedi"));
//   QML:  SnackBars.showSuccess(qsTr("Kaydedildi"))

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace kp {

class Clock;

class SnackBars : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Kind, colour and serial are set together by every new snack bar (the serial always
    // moves), so they share one signal; a dismissal only hides the bar. The message has its own
    // signal as well: a message shown from its translation key follows a switch of language.
    /// The message on screen (already translated text).
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    /// Whether a snack bar is on screen.
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
    /// The shown snack bar's kind: what its background is.
    Q_PROPERTY(Kind kind READ kind NOTIFY shown)
    /// The caller's background for a Custom snack bar.
    Q_PROPERTY(QColor customColor READ customColor NOTIFY shown)
    /// Counts shown snack bars, so a view can restart its entry animation.
    Q_PROPERTY(int serial READ serial NOTIFY shown)

public:
    /// Default: the theme's snack-bar colour; Error: the theme's error colour; Success:
    /// #4CAF50; Custom: the caller's colour.
    enum Kind { Default, Error, Success, Custom };
    Q_ENUM(Kind)

    static constexpr qint64 kDurationMs = 3000;

    explicit SnackBars(Clock &clock, QObject *parent = nullptr);
    ~SnackBars() override;
    /// The process-wide instance (system clock), also QML's singleton.
    static SnackBars &instance();
    static SnackBars *create(QQmlEngine *, QJSEngine *);

    QString message() const { return m_message; }
    bool isVisible() const { return m_visible; }
    Kind kind() const { return m_kind; }
    QColor customColor() const { return m_customColor; }
    int serial() const { return m_serial; }

    /// Dismisses the shown snack bar and shows this one. isError wins over a background.
    Q_INVOKABLE void show(
        const QString &message, bool isError = false, const QColor &background = QColor());
    Q_INVOKABLE void showError(const QString &message);
    Q_INVOKABLE void showSuccess(const QString &message);
    /// A default (or error) snack bar that stays for the given time instead of 3 s: notices
    /// the user must read to the end, such as where a saved file went.
    Q_INVOKABLE void showFor(const QString &message, qint64 durationMs, bool isError = false);
    /// showFor() of translate(key, arguments), translated again if the language changes while it
    /// is on screen.
    void showTranslatedFor(const QString &key, const QVariantList &arguments, qint64 durationMs);
    /// Hides the shown snack bar, if any.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    /// A new snack bar replaced the shown one: message, kind, colour and serial are new.
    void shown();
    void messageChanged();
    void visibleChanged();

private:
    void present(
        const QString &message, Kind kind, const QColor &color, qint64 durationMs = kDurationMs);
    void followLanguageSwitch();

    Clock &m_clock;
    QString m_message;
    /// The translation key and arguments of a message that follows the language; empty key
    /// for a message given as text.
    QString m_key;
    QVariantList m_arguments;
    bool m_visible = false;
    Kind m_kind = Default;
    QColor m_customColor;
    int m_serial = 0;
    std::optional<quint64> m_timer;
};

/// SnackBars::instance().show(message, isError, background).
void showSnackBar(
    const QString &message, bool isError = false, const QColor &background = QColor());
void showErrorSnackBar(const QString &message);
void showSuccessSnackBar(const QString &message);
/// SnackBars::instance().showFor(message, durationMs, isError).
void showSnackBarFor(const QString &message, qint64 durationMs, bool isError = false);
/// SnackBars::instance().showTranslatedFor(key, arguments, durationMs).
void showTranslatedSnackBarFor(
    const QString &key, const QVariantList &arguments, qint64 durationMs);
/// A 6-second default snack bar from code that has no screen of its own (a saved file's place).
inline constexpr qint64 kGlobalSnackBarMs = 6000;
void showGlobalSnackBar(const QString &message);

} // namespace kp
