import QtQuick
import Kalvoren

// Shows a ledger page holder's confirmations (destructive ones in red) and its note dialog, and
// hands the answers back to the holder's prompts.
Item {
    id: host
    property ScreenPrompts prompts
    /// Opens the note dialog with the prompt's title, text and hint.
    signal noteRequested(var prompt)

    Connections {
        target: host.prompts
        function onCurrentChanged() {
            const p = host.prompts.current
            if (host.prompts.kind === "confirm") {
                const serial = p.serial
                Dialogs.confirm(host, { title: p.title, message: p.message, confirmLabel: p.confirmLabel,
                                        cancelLabel: p.cancelLabel, icon: "⚠", destructive: p.destructive === true },
                                function (a) {
                                    if (host.prompts.serial === serial)
                                        host.prompts.answer(a === true)
                                })
            } else if (host.prompts.kind === "noteEdit") {
                host.noteRequested(p)
            }
        }
    }
}
