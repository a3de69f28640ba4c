#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// QML face of the translation layer: `Tr.t("{0} kayıt", [5])`, `Tr.fill(qsTr(...), [...])`.
class Tr : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The current language code; bindings that read it re-evaluate when it changes.
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)

public:
    explicit Tr(QObject *parent = nullptr);
    QString language() const;

    /// translate(key, args) in the current language.
    Q_INVOKABLE QString t(const QString &key, const QVariantList &args = {}) const;
    /// fillPlaceholders(text, args).
    Q_INVOKABLE QString fill(const QString &text, const QVariantList &args) const;

    /// Sets the language of the whole app and re-evaluates translated bindings.
    void setLanguage(const QString &code);

Q_SIGNALS:
    void languageChanged();
};

} // namespace kp
