#pragma once

// Plain key-value preferences (not secret): the stored business selection, queues of the
// error log, language and theme, small counters. Secrets go to SecureStore instead.

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

namespace kp {

class Preferences
{
public:
    virtual ~Preferences() = default;
    virtual QVariant value(const QString &key, const QVariant &fallback = {}) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual bool contains(const QString &key) const = 0;

    QString string(const QString &key, const QString &fallback = {}) const
    {
        return value(key, fallback).toString();
    }

    /// The process-wide preferences (an INI file in the user's configuration folder).
    static Preferences &instance();
    /// Replaces the process-wide instance (tests); nullptr restores the default.
    static void setInstance(std::shared_ptr<Preferences> prefs);
};

/// Preferences kept in a QSettings INI file.
class SettingsPreferences : public Preferences
{
public:
    explicit SettingsPreferences(const QString &filePath);
    ~SettingsPreferences() override;
    QVariant value(const QString &key, const QVariant &fallback = {}) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    bool contains(const QString &key) const override;

private:
    std::unique_ptr<QSettings> m_settings;
};

/// Preferences in memory, for tests.
class MemoryPreferences : public Preferences
{
public:
    QVariant value(const QString &key, const QVariant &fallback = {}) const override
    {
        return m_values.value(key, fallback);
    }
    void setValue(const QString &key, const QVariant &value) override
    {
        m_values.insert(key, value);
    }
    void remove(const QString &key) override { m_values.remove(key); }
    bool contains(const QString &key) const override { return m_values.contains(key); }

private:
    QHash<QString, QVariant> m_values;
};

} // namespace kp
