/*
 * Turns typed or scanned text into one accepted code, or into a message when it is blank.
 */
#include "features/products/barcode_entry_state.h"

#include "core/translation_service.h"

namespace kp {

void BarcodeEntryState::submit(const QString &text)
{
    if (m_submitted)
        return;
    const QString code = text.trimmed();
    if (code.isEmpty()) {
        const QString error = translate(QStringLiteral("Barkod girin veya okuyucuyla okutun"));
        if (error != m_errorText) {
            m_errorText = error;
            emit errorTextChanged();
        }
        return;
    }
    // Set before any signal goes out, so a submit made from a connected slot is already ignored.
    m_submitted = true;
    emit submittedChanged();
    if (!m_errorText.isEmpty()) {
        m_errorText.clear();
        emit errorTextChanged();
    }
    emit accepted(code);
}

} // namespace kp
