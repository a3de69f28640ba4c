#pragma once

// One entry of the error log that is sent to the backend: a compact, scrubbed description of a
// failure, identified by a fingerprint of where it happened and of what kind it was.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace kp {

/// How bad a reported failure is; stored by member name.
enum class HataSeviyesi { hata, kritik, uyari };

/// "hata", "kritik" or "uyari".
QString severityName(HataSeviyesi severity);
/// "HataSeviyesi.hata", ... (diagnostics).
QString severityText(HataSeviyesi severity);

struct ErrorRecord
{
    QDateTime createdAt; // UTC
    std::optional<QString> businessId;
    QString appVersion;
    QString platform;
    QString severity; // severityName of the level, kept as text so stored records round-trip
    QString source; // "kaynak"
    std::optional<QString> errorType;
    QString detail;
    std::optional<QString> stack;
    QString fingerprint;
    int repeat = 1;

    /// The JSON object sent to the backend.
    QJsonObject toJson() const;
    /// The same as JSON text with the keys in their fixed order: "olusma_zamani",
    /// "business_id", "uygulama_surumu", "platform", "seviye", "kaynak", "hata_turu",
    /// "ayrinti", "yigin", "parmak_izi", "tekrar".
    QByteArray toOrderedJson() const;
    /// A record read back from storage; fields missing there stay empty.
    static ErrorRecord fromJson(const QJsonObject &json);
};

/// What a report knows beyond its texts.
struct ErrorContext
{
    QDateTime now;
    std::optional<QString> businessId;
    HataSeviyesi severity = HataSeviyesi::hata;
};

/// Builds the record of a reported failure. The message loses its emoji and is split at its
/// first ": " (from position 1 on) into source and detail; unpaired surrogates in the message,
/// the error's text and the stack become U+FFFD; the error's text joins the detail
/// when not already in it; texts are scrubbed and cut to 160 / 80 / 500 / 1200 UTF-16 units
/// (never inside a surrogate pair); the stack keeps its first 8 non-blank lines, scrubbed.
ErrorRecord buildErrorRecord(const QString &message, const QVariant &error, const QString &stack,
    const ErrorContext &context);

/// The first "…Exception" or "…Error" word (capital first) of the text, cut to 80.
std::optional<QString> errorTypeNameIn(const QString &text);

/// 64 lower-case hex digits of SHA-256 over "<source>|<type>".
QString errorFingerprint(const QString &source, const std::optional<QString> &errorType);

/// The text form of a reported error object; empty without one.
QString errorText(const QVariant &error);

} // namespace kp
