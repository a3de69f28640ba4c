#include "features/ledger/photo_entry.h"

#include "core/translation_service.h"
#include "ui/screen_prompts.h"

#include <QJSValue>
#include <QUrl>
#include <QVariantMap>

namespace kp {

namespace {

/// A picked picture as a local path; empty for anything that names no local file.
QString localPath(const QVariant &picked)
{
    if (picked.metaType() == QMetaType::fromType<QUrl>()) {
        const QUrl url = picked.toUrl();
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    const QString text = picked.toString();
    if (text.startsWith(QLatin1String("file:")))
        return QUrl(text).toLocalFile();
    return text;
}

} // namespace

std::optional<PhotoEntryTarget> photoEntryTargetFor(const QVariant &answer)
{
    // A view answers with a script object; tests and C++ callers with a map.
    const QVariant plain = answer.metaType() == QMetaType::fromType<QJSValue>()
        ? answer.value<QJSValue>().toVariant()
        : answer;
    if (plain.metaType() != QMetaType::fromType<QVariantMap>())
        return std::nullopt;
    const QVariantMap map = plain.toMap();
    const QString source = map.value(QStringLiteral("source")).toString();
    if (source == QLatin1String("toplu"))
        return PhotoEntryTarget { QStringLiteral("/batch-upload"), QVariant() };
    if (source == QLatin1String("kamera"))
        return PhotoEntryTarget { QStringLiteral("/ocr/capture"), QVariant() };
    if (source == QLatin1String("galeri")) {
        const QString path = localPath(map.value(QStringLiteral("imagePath")));
        if (path.isEmpty())
            return std::nullopt;
        return PhotoEntryTarget { QStringLiteral("/ocr/capture"),
            QVariantMap { { QStringLiteral("imagePath"), path } } };
    }
    return std::nullopt;
}

QCoro::Task<std::optional<PhotoEntryTarget>> askPhotoEntry(ScreenPrompts *prompts)
{
    QCoro::Task<QVariant> asking
        = prompts->ask({ { QStringLiteral("kind"), QStringLiteral("photoSource") },
            { QStringLiteral("title"), translate(QStringLiteral("Fotoğraf nereden gelsin?")) } });
    const QVariant answer = co_await asking;
    co_return photoEntryTargetFor(answer);
}

} // namespace kp
