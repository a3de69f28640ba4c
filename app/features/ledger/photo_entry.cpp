/*
 * Asks where a photo comes from and turns the answer into the screen to open. askPhotoEntry waits
 * for the view's reply and hands it to photoEntryTargetFor, which does the whole mapping without a
 * view and can be called alone.
 */
#include "features/ledger/photo_entry.h"

#include "core/translation_service.h"
#include "ui/photo_picker.h"
#include "ui/screen_prompts.h"

#include <QJSValue>
#include <QUrl>
#include <QVariantMap>

namespace kp {

std::optional<PhotoEntryTarget> photoEntryTargetFor(const QVariant &answer)
{
    // A view answers with a script object; tests and C++ callers with a map.
    const QVariant plain = answer.metaType() == QMetaType::fromType<QJSValue>()
        ? answer.value<QJSValue>().toVariant()
        : answer;
    // A null, a plain string or any other non-map answer ends here as no target.
    if (plain.metaType() != QMetaType::fromType<QVariantMap>())
        return std::nullopt;
    const QVariantMap map = plain.toMap();
    const QString source = map.value(QStringLiteral("source")).toString();
    if (source == QLatin1String("toplu"))
        return PhotoEntryTarget { QStringLiteral("/batch-upload"), QVariant() };
    if (source == QLatin1String("kamera"))
        return PhotoEntryTarget { QStringLiteral("/ocr/capture"), QVariant() };
    if (source == QLatin1String("galeri")) {
        // The path is checked before a target is built, so the capture screen is not opened with
        // an empty imagePath.
        const QString path = localPickedPath(map.value(QStringLiteral("imagePath")));
        if (path.isEmpty())
            return std::nullopt;
        return PhotoEntryTarget { QStringLiteral("/ocr/capture"),
            QVariantMap { { QStringLiteral("imagePath"), path } } };
    }
    return std::nullopt;
}

QCoro::Task<std::optional<PhotoEntryTarget>> askPhotoEntry(ScreenPrompts *prompts)
{
    // prompts is dereferenced at once and must not be null; it is not used again after the wait.
    QCoro::Task<QVariant> asking
        = prompts->ask({ { QStringLiteral("kind"), QStringLiteral("photoSource") },
            { QStringLiteral("title"), translate(QStringLiteral("Fotoğraf nereden gelsin?")) } });
    const QVariant answer = co_await asking;
    co_return photoEntryTargetFor(answer);
}

} // namespace kp
