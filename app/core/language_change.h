#pragma once

// The one signal of a switch of language at run time. Texts that C++ holders build with
// translate() are read by QML bindings, which re-read a property only when its change signal
// fires; a holder that follows the language therefore announces its properties again (and
// its list models their rows) when the language changes, and every visible text switches
// without a restart.
//
//   MyHolder::MyHolder(QObject *parent) : QObject(parent) { followLanguage(this); }

#include <QObject>

namespace kp {

class LanguageChange : public QObject
{
    Q_OBJECT
public:
    /// The process-wide notifier; it lives on the thread that first asks for it (the UI
    /// thread: the translation service is set up there).
    static LanguageChange &instance();

    /// Emits aboutToChange() when the code differs from the last one announced; call it before
    /// translate() answers in the new language.
    void prepare(const QString &code);
    /// Emits changed() when the code differs from the last one announced.
    void announce(const QString &code);

Q_SIGNALS:
    /// translate() is about to answer in another language: holders note their texts.
    void aboutToChange();
    /// The app's language is now another one; translate() already answers in it.
    void changed();

private:
    using QObject::QObject;
    QString m_code = QStringLiteral("tr");
};

/// While `holder` lives, a change of language emits the change signal of every property whose
/// value the switch changed (texts from getters that call translate()), each signal once and
/// no other, so listeners that act on a state change never hear of one that did not happen.
/// Every list model among the holder and its children announces all its rows changed. Rows a
/// model keeps already translated must be rebuilt by their holder instead.
void followLanguage(QObject *holder);

} // namespace kp
