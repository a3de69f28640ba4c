#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// QML face of the translation layer. A binding that shows a translated text names the
/// language it is for, so it is evaluated again when the language switches:
///
///   Label { text: Tr.text(root.title, Tr.language) }
///   Label { text: Tr.text("{0} kayıt", Tr.language, [count]) }
///
/// `Tr.t(key, args)` answers in the current language and is for handlers and imperative code,
/// whose result nothing re-reads.
class Tr : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The current language code; bindings that read it re-evaluate when it changes.
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    /// The current language's short weekday names, from its first day of the week ("Pzt" …
    /// "Paz" in Turkish, "Sun" … "Sat" in English): a calendar's heading row.
    Q_PROPERTY(QStringList weekdayNames READ weekdayNames NOTIFY languageChanged)
    /// The current language's first day of the week as JavaScript counts it (0 Sunday, 1
    /// Monday): a calendar's first column.
    Q_PROPERTY(int firstDayOfWeek READ firstDayOfWeek NOTIFY languageChanged)

public:
    explicit Tr(QObject *parent = nullptr);
    QString language() const;
    QStringList weekdayNames() const;
    int firstDayOfWeek() const;

    /// translate(key, args) in the current language.
    Q_INVOKABLE QString t(const QString &key, const QVariantList &args = {}) const;
    /// The key's text in that language (a binding passes Tr.language) with "{n}" filled from
    /// args.
    Q_INVOKABLE QString text(
        const QString &key, const QString &language, const QVariantList &args = {}) const;
    /// fillPlaceholders(text, args).
    Q_INVOKABLE QString fill(const QString &text, const QVariantList &args) const;
    /// A count in its words in that language ("1 page", "3 pages"): countText(key, count),
    /// re-read when a binding passes Tr.language.
    Q_INVOKABLE QString count(const QString &key, qint64 count, const QString &language) const;

    /// Sets the language of the whole app and re-evaluates translated bindings.
    void setLanguage(const QString &code);

Q_SIGNALS:
    void languageChanged();
};

} // namespace kp
