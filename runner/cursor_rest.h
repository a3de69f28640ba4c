#pragma once

// A focused field's cursor blinks while the user types and stands still, shown, once the
// keyboard has been left alone for a few seconds, as desktop systems do; a field focused by a
// click or by its screen shows a steady cursor. A till keeps its barcode field focused all day;
// a blinking cursor draws the whole window again twice a second, for nothing, as long as the
// program runs.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QGuiApplication;

namespace kp::host {

/// How long after the last key the cursor goes on blinking.
inline constexpr std::chrono::milliseconds kCursorRestAfter { 3000 };

/// Watches the application's input and sets the style hints' cursor flash time: the system's
/// own while the user types into a text field, 0 (a steady cursor, which the text fields draw
/// shown) after `restAfter` without a key, and at once on a click (the cursor stands where the
/// click put it) or a key that writes in no text field (Escape on a screen, say). Made on the GUI
/// thread after the application object, since the style hints belong to it. Where the system's own
/// flash time is 0 (blinking switched off by the user), the hint is never changed.
class CursorRest : public QObject
{
    Q_OBJECT
public:
    /// `writingInText` tells whether keys now go to a text field (by default: whether the
    /// focused object takes text input).
    explicit CursorRest(QGuiApplication &app,
        std::chrono::milliseconds restAfter = kCursorRestAfter,
        std::function<bool()> writingInText = {});
    ~CursorRest() override;

    /// Whether the cursor blinks now (false once it rests).
    bool blinking() const { return m_blinking; }

signals:
    /// The user has left the keyboard, the buttons and the wheel alone for the quiet time (once
    /// per quiet spell, whatever the system's flash time): the cursor stands still from here.
    void rested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wake();
    void steady();
    void rest();

    QGuiApplication &m_app;
    std::function<bool()> m_writingInText;
    int m_flashTime;
    bool m_blinking = true;
    bool m_resting = false;
    QTimer m_restTimer;
};

/// Whether an event is typing: a key or an input method's text (what moves a text cursor as
/// the user writes); clicks, pointer moves and wheel turns are not.
bool isTyping(const QEvent &event);

/// Whether an event is the user's hand at work: typing, a button, the wheel or a touch; pointer
/// moves are not.
bool isHandOnInput(const QEvent &event);

} // namespace kp::host
