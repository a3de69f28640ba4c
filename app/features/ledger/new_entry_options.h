#pragma once

// The ways of writing a new credit sale (retail) or order (wholesale), the rule that picks the
// ways a business is offered, and the screen each way opens. The entry-method screen and quick
// entry's "Diğer yöntemler" sheet both read them, so the two always offer the same ways.
//
//   const NewEntryOptions options { session.wholesale(), isVoiceEntryAvailable() };
//   for (CreateEntryMethod m : options.availableMethods())
//       show(entryActionFor(m, customerId, options.isWholesale()));

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kp {

/// A way of writing an entry, in the order they are offered.
enum class CreateEntryMethod { manual, voice, ocr, barcode, voiceCash };

/// "CreateEntryMethod.manual", …
QString toString(CreateEntryMethod method);
/// "manual", "voice", "ocr", "barcode", "voiceCash": the answer a view gives for the way.
QString methodName(CreateEntryMethod method);
/// The way named by methodName; none for another text.
std::optional<CreateEntryMethod> entryMethodNamed(const QString &name);

/// The systems the program is built for, as far as entry methods care.
enum class EntryPlatform { Android, Ios, Windows, Linux, MacOs };
/// The system this build runs on.
EntryPlatform currentEntryPlatform();
/// Voice entry records through the platform's speech service, which the phones and Windows
/// offer; Linux and macOS builds have none.
bool voiceEntryAvailableOn(EntryPlatform platform);
/// voiceEntryAvailableOn(currentEntryPlatform()).
bool isVoiceEntryAvailable();

/// What a business is offered, fixed when the options are made.
struct NewEntryOptions
{
    bool wholesale = false;
    /// isVoiceEntryAvailable() when the options were made.
    bool voiceAvailable = false;

    bool isWholesale() const { return wholesale; }
    /// manual; voice when available; ocr; barcode unless wholesale. The spoken cash sale
    /// (voiceCash) is never offered here: it has its own way in.
    QList<CreateEntryMethod> availableMethods() const;
};

/// What opening a way shows: the texts are translation keys (Turkish), translated where shown.
struct NewEntryAction
{
    QString title;
    QString subtitle;
    QString icon;
    /// The screen that opens; none for the photo entry, which asks for the photo's source.
    std::optional<QString> route;
    /// The route's argument; none for a route without one.
    std::optional<QVariantMap> arguments;
};

/// The action of a way for a customer (none when no customer is chosen). `asOrder` is the
/// business's wholesale mode: a wholesale business writes orders, a retail one credit sales.
NewEntryAction entryActionFor(
    CreateEntryMethod method, const std::optional<QString> &customerId, bool asOrder);

} // namespace kp
