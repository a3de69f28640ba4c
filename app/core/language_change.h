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

    /// Emits changed() when the code differs from the last one announced.
    void announce(const QString &code);

Q_SIGNALS:
    /// The app's language is now another one; translate() already answers in it.
    void changed();

private:
    using QObject::QObject;
    QString m_code = QStringLiteral("tr");
};

/// While `holder` lives, a change of language emits every parameterless change signal of its
/// properties, and dataChanged over all rows of every list model among it and its children.
/// Getters that call translate() then answer in the new language; rows a model keeps already
/// translated must be rebuilt by their holder instead.
void followLanguage(QObject *holder);

} // namespace kp
