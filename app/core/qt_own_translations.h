#pragma once

// Qt's own texts (its file dialog's "Filter", "Cancel" and "Open", the context menu of a text
// field, the errors of its network and media layers) in the app's language: the translations
// Qt ships for its modules are loaded for the current language and loaded again when it
// changes, so a Turkish shop never meets an English button of Qt's own.

#include <QString>
#include <QStringList>

namespace kp {

class QtOwnTranslations
{
public:
    /// Installs the translations of the current language on the application and follows every
    /// later change of language (idempotent; call on the application's thread).
    static void install();

    /// The folder Qt's translations are read from (Qt's own translations folder).
    static QString folder();
    /// The module files loaded for a language: none for English, Qt's source language.
    static QStringList modulesFor(const QString &language);
};

} // namespace kp
