#include "core/error_record.h"

#include "core/app_version.h"
#include "core/error_log_scrubber.h"
#include "core/text_helpers.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace kp {

namespace {

constexpr qsizetype kSourceMax = 160;
constexpr qsizetype kTypeMax = 80;
constexpr qsizetype kDetailMax = 500;
constexpr qsizetype kStackMax = 1200;
constexpr int kStackLines = 8;

QJsonValue optionalText(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

std::optional<QString> optionalFrom(const QJsonValue &v)
{
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<QString> stackExcerpt(const QString &stack)
{
    if (stack.trimmed().isEmpty())
        return std::nullopt;
    QStringList lines;
    for (const QString &line : stack.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        lines << scrubStackLine(line);
        if (lines.size() == kStackLines)
            break;
    }
    return cutUtf16(lines.join(QLatin1Char('\n')), kStackMax);
}

// The type name of an error object that is not plain text: a text carries no type of its own.
std::optional<QString> objectTypeName(const QVariant &error)
{
    if (!error.isValid() || error.metaType().id() == QMetaType::QString
        || error.metaType().id() == QMetaType::QByteArray)
        return std::nullopt;
    return cutUtf16(QString::fromLatin1(error.metaType().name()), kTypeMax);
}

} // namespace

QString severityName(HataSeviyesi severity)
{
    switch (severity) {
    case HataSeviyesi::kritik:
        return QStringLiteral("kritik");
    case HataSeviyesi::uyari:
        return QStringLiteral("uyari");
    case HataSeviyesi::hata:
        break;
    }
    return QStringLiteral("hata");
}

QString severityText(HataSeviyesi severity)
{
    return QStringLiteral("HataSeviyesi.") + severityName(severity);
}

QString errorText(const QVariant &error)
{
    if (!error.isValid())
        return QString();
    return error.toString();
}

std::optional<QString> errorTypeNameIn(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("\\b([A-Z][A-Za-z0-9_]*(?:Exception|Error))\\b"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return cutUtf16(m.captured(1), kTypeMax);
}

QString errorFingerprint(const QString &source, const std::optional<QString> &errorType)
{
    const QString input = source + QLatin1Char('|') + errorType.value_or(QString());
    return QString::fromLatin1(
        QCryptographicHash::hash(input.toUtf8(), QCryptographicHash::Sha256).toHex());
}

ErrorRecord buildErrorRecord(const QString &message, const QVariant &error, const QString &stack,
    const ErrorContext &context)
{
    // Valid UTF-16 first: the type search and the scrubber match nothing in broken text.
    const QString cleaned = withoutEmoji(withPairedSurrogates(message)).trimmed();
    const qsizetype colon = cleaned.indexOf(QStringLiteral(": "));
    QString source = colon >= 1 ? cleaned.left(colon) : cleaned;
    QString detail = colon >= 1 ? cleaned.mid(colon + 2) : QString();

    const QString text = withPairedSurrogates(errorText(error));
    if (!text.isEmpty() && !detail.contains(text))
        detail = detail.isEmpty() ? text : detail + QStringLiteral(" | ") + text;

    ErrorRecord r;
    r.createdAt = context.now.toUTC();
    r.businessId = context.businessId;
    r.appVersion = appVersionText();
    r.platform = QStringLiteral("windows");
    r.severity = severityName(context.severity);
    const QString scrubbedSource = cutUtf16(errorLogScrubber(source), kSourceMax);
    r.source = scrubbedSource.isEmpty() ? QStringLiteral("bilinmeyen") : scrubbedSource;
    r.errorType = errorTypeNameIn(text + QLatin1Char(' ') + detail);
    if (!r.errorType)
        r.errorType = objectTypeName(error);
    r.detail = cutUtf16(errorLogScrubber(detail), kDetailMax);
    r.stack = stackExcerpt(stack);
    r.fingerprint = errorFingerprint(scrubbedSource, r.errorType);
    r.repeat = 1;
    return r;
}

QJsonObject ErrorRecord::toJson() const
{
    return QJsonDocument::fromJson(toOrderedJson()).object();
}

QByteArray ErrorRecord::toOrderedJson() const
{
    // QJsonObject sorts its keys; the record's fixed order is written by hand.
    const QList<QPair<QString, QJsonValue>> fields = {
        { QStringLiteral("olusma_zamani"), createdAt.toUTC().toString(Qt::ISODateWithMs) },
        { QStringLiteral("business_id"), optionalText(businessId) },
        { QStringLiteral("uygulama_surumu"), appVersion },
        { QStringLiteral("platform"), platform },
        { QStringLiteral("seviye"), severity },
        { QStringLiteral("kaynak"), source },
        { QStringLiteral("hata_turu"), optionalText(errorType) },
        { QStringLiteral("ayrinti"), detail },
        { QStringLiteral("yigin"), optionalText(stack) },
        { QStringLiteral("parmak_izi"), fingerprint },
        { QStringLiteral("tekrar"), repeat },
    };
    QByteArray out = "{";
    for (const auto &[key, value] : fields) {
        if (out.size() > 1)
            out += ',';
        // A one-element array gives the value's own JSON text, escapes included.
        const QByteArray array = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
        out += QJsonDocument(QJsonArray { key }).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        out += ':' + array.mid(1).chopped(1);
    }
    return out + '}';
}

ErrorRecord ErrorRecord::fromJson(const QJsonObject &json)
{
    ErrorRecord r;
    r.createdAt = QDateTime::fromString(
        json.value(QStringLiteral("olusma_zamani")).toString(), Qt::ISODateWithMs);
    r.businessId = optionalFrom(json.value(QStringLiteral("business_id")));
    r.appVersion = json.value(QStringLiteral("uygulama_surumu")).toString();
    r.platform = json.value(QStringLiteral("platform")).toString();
    r.severity = json.value(QStringLiteral("seviye")).toString();
    r.source = json.value(QStringLiteral("kaynak")).toString();
    r.errorType = optionalFrom(json.value(QStringLiteral("hata_turu")));
    r.detail = json.value(QStringLiteral("ayrinti")).toString();
    r.stack = optionalFrom(json.value(QStringLiteral("yigin")));
    r.fingerprint = json.value(QStringLiteral("parmak_izi")).toString();
    r.repeat = json.value(QStringLiteral("tekrar")).toInt(1);
    return r;
}

} // namespace kp
