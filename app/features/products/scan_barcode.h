#pragma once

// One barcode from the user: the screen's view shows the barcode entry page (on the desktop,
// a keyboard entry page a USB reader types into) and the code comes back, or none when the
// user left the page. The page only reads; the caller decides what the code means.
//
//   const std::optional<QString> code = co_await scanBarcode(*prompts(), title);

#include "ui/screen_prompts.h"

#include <QString>

#include <optional>

namespace kp {

/// Asks the view for a code with this (already translated) title; none when dismissed.
QCoro::Task<std::optional<QString>> scanBarcode(ScreenPrompts &prompts, QString title);

} // namespace kp
