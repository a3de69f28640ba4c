#pragma once

// The plain parts of the tax portal bridge: the script that posts one portal command from the
// signed-in portal page, the matching of channel messages to the pending call, the success tests
// of the two commands and the user's text for a refusal. The web view that runs the script lives
// with the e-Arşiv screen; everything here is testable without it.

#include "database/rows/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace kp {

/// The JavaScript channel the page script answers on.
inline constexpr auto kPortalChannelName = "KalvorenGib";
/// The portal's command path on its own origin.
inline constexpr auto kPortalDispatchPath = "/earsiv-services/dispatch";
inline constexpr auto kCreateDraftCommand = "EARSIV_PORTAL_FATURA_OLUSTUR";
inline constexpr auto kCreateDraftPage = "RG_BASITFATURA";
inline constexpr auto kShowInvoiceCommand = "EARSIV_PORTAL_FATURA_GOSTER";
inline constexpr auto kShowInvoicePage = "RG_TASLAKLAR";
/// The portal's test environment (the default) and its production address.
inline constexpr auto kPortalTestAddress = "https://earsivportaltest.efatura.gov.tr";
inline constexpr auto kPortalProductionAddress = "https://earsivportal.efatura.gov.tr";

/// The settings that move the portal elsewhere (a mirror the tax authority names, a stand-in);
/// unset, the addresses above.
inline constexpr auto kPortalTestAddressKey = "gib_test_portal_adresi";
inline constexpr auto kPortalAddressKey = "gib_portal_adresi";

/// The portal's address: the test environment when `testPortal` is on, else production; each
/// from its setting when that holds a web address.
QUrl portalAddress(bool testPortal);
/// True when the page's address lies on the portal's origin (scheme, host and port alike), so a
/// command may run there; a page that navigated elsewhere must never receive the tax ids.
bool isOnPortalOrigin(const QUrl &pageAddress, const QUrl &portal);

/// A reply map with only `error` = text.
QJsonObject portalErrorReply(const QString &text);

/// The page script for one command. Every value enters as a JSON string literal (the argument
/// map as the literal of its JSON text), so no value can break out into script. The script
/// posts to the channel the JSON text {"callid": <callId>, "body": <response text>} or
/// {"callid": <callId>, "error": <text>}, so an answer can be matched to its call.
QString portalCommandScript(const QString &command, const QString &callId, const QString &pageName,
    const db::OrderedJsonObject &arguments);

/// Matches channel messages to the one pending call. A new call replaces the pending one; a
/// message of any other call (a late answer of an earlier, timed-out call, or one forged by a
/// page without the call id) is ignored.
class PortalCallTracker
{
public:
    /// Starts a call with a fresh version-4 call id and returns it.
    QString begin();
    /// Starts a call with the given id (for tests and for a caller that made its own).
    void begin(const QString &callId) { m_pending = callId; }
    bool isPending() const { return m_pending.has_value(); }
    QString pendingCallId() const { return m_pending.value_or(QString()); }
    /// The reply map when the message answers the pending call (which then ends); none when the
    /// message belongs to no pending call. A malformed body comes back as a map with `error`.
    std::optional<QJsonObject> accept(const QString &message);
    /// Ends the pending call as timed out: the "GİB yanıt vermedi" reply.
    QJsonObject timeOut();
    /// Whether the last ended call's reply is the portal's own answer (true), or a failure on
    /// this side of it (time-out, no session, network, unreadable body) after which the outcome
    /// on the portal is unknown.
    bool lastAnswerFromPortal() const { return m_fromPortal; }

private:
    std::optional<QString> m_pending;
    bool m_fromPortal = false;
};

/// The draft-creation command succeeded: no `error`, and `data` as text contains "başarıyla".
bool isDraftCreated(const QJsonObject &reply);
/// The show command gave the invoice page: no `error`, and `data` is a text containing "<".
bool isInvoicePage(const QJsonObject &reply);

/// Whether a draft-creation reply lets the order's invoice UUID go: only when the portal itself
/// answered and refused. After an unknown outcome the draft may exist on the portal, so the
/// retry must send the same UUID (the portal refuses a second draft with it) rather than create
/// a duplicate; after success the UUID names the invoice.
bool dropsDraftUuid(const QJsonObject &reply, bool fromPortal);

/// The user's text for a failed command's reply.
QString portalErrorText(const QJsonObject &reply);

} // namespace kp
