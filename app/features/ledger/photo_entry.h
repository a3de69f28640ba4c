#pragma once

// The photo entry: the user says where the photo of a receipt or a ledger page comes from (a
// batch upload, the camera or a picture on the computer), and the reading screen opens.
//
//   QCoro::Task<std::optional<PhotoEntryTarget>> asking = askPhotoEntry(prompts());
//   if (const auto target = co_await asking) emit navigate(target->route, target->argument);

#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

class ScreenPrompts;

/// The screen the photo entry opens, with its route argument.
struct PhotoEntryTarget
{
    QString route;
    QVariant argument;
};

/// The screen for the view's answer to the "photoSource" question: {"source": "toplu"} opens
/// the batch upload, {"source": "kamera"} the capture screen (which takes the photo),
/// {"source": "galeri", "imagePath": a local path or file URL} the capture screen with that
/// picture. None for a dismissed question, a gallery without a picture or another answer.
std::optional<PhotoEntryTarget> photoEntryTargetFor(const QVariant &answer);

/// Asks the view where the photo comes from (the "photoSource" question, titled "Fotoğraf
/// nereden gelsin?") and answers the screen to open; none when the question was dismissed.
QCoro::Task<std::optional<PhotoEntryTarget>> askPhotoEntry(ScreenPrompts *prompts);

} // namespace kp
