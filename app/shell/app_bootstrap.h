#pragma once

// The start-up sequence and what it starts. Every step is a function in BootstrapServices so
// the sequence is tested with fakes (a fake clock for the backend's 8-second limit, a failing
// database); defaultBootstrapServices() wires the app's own.

#include "core/clock.h"
#include "core/result.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class EnvFile;

/// How the backend client is brought up.
struct BackendStartup
{
    /// The client is up (configured, or deliberately without a backend).
    std::function<bool()> isInitialised;
    /// Brings the client up with the address and public key; empty values mean no backend.
    std::function<QCoro::Task<void>(QString url, QString anonKey)> initialise;
};

/// The app's startup: an empty address or key keeps the not-configured client (the program
/// works without an account); otherwise the registered client factory builds the client.
BackendStartup appBackendStartup();

/// Builds the real backend client for an address and key (the backend feature registers it).
using BackendClientFactory
    = std::function<QCoro::Task<void>(const QString &url, const QString &anonKey)>;
void setBackendClientFactory(BackendClientFactory factory);

/// Allowed time for the backend client to come up.
inline constexpr qint64 kBackendInitLimitMs = 8'000;

/// Brings the backend client up from the environment file within 8 seconds of the clock.
/// Returns at once when it is up. Raises ShellError when the environment is not loaded or
/// the time runs out ("Supabase init timeout", translated); an error is ignored when the
/// client nevertheless reports itself up.
QCoro::Task<void> initBackendClient(Clock &clock, const EnvFile &env, BackendStartup startup);

struct BootstrapServices
{
    Clock *clock = &Clock::system();
    /// Reads the environment file; throws on failure (logged, the sequence goes on).
    std::function<void()> loadEnvironment;
    /// Caps the decoded-image cache.
    std::function<void()> limitImageCache;
    /// Opens the local database: success, or a failure whose kind lastDatabaseFailureKind
    /// then names.
    std::function<QCoro::Task<Result<void>>()> openDatabase;
    /// The open gate's last failure kind (a DefterHatasi member name); none before any.
    std::function<std::optional<QString>()> lastDatabaseFailureKind;
    /// The ledger folder and file the gate's last failure could not write (both empty when
    /// the failure was another, or when none is known).
    std::function<std::pair<QString, QString>()> lastDatabaseUnwritable;
    /// Hands over what to call when the opened database fails after all (the integrity check
    /// beside the opening found damage; the database is closed then, and
    /// lastDatabaseFailureKind names why). None: it cannot fail that way.
    std::function<void(std::function<void()>)> followLateDatabaseFailure;
    /// Hands over what to call with each notice of the opened database (a ledger file kept
    /// aside, records that could not be read, an index rebuilt), which the user must read.
    /// None: the database has none.
    std::function<void(std::function<void(const QString &)>)> followDatabaseNotices;
    /// Started, not waited for, once the home is shown: the thorough reading of a ledger the
    /// opening could not read whole. None: nothing to check.
    std::function<void()> checkLedgerThoroughly;
    /// Loads the date-formatting data of all locales.
    std::function<QCoro::Task<void>()> loadDateFormatting;
    std::function<QCoro::Task<void>()> initBackendClient;
    /// Started and not waited for.
    std::function<void()> installErrorHooks;
    std::function<void()> startActionQueue;
    bool isDesktop = true;
    /// Phones and tablets only: analytics and its follow-ups.
    std::function<void()> startPhoneAnalytics;
    /// Removes the native splash (none on the desktop).
    std::function<void()> removeNativeSplash;
};

/// The app's own steps.
BootstrapServices defaultBootstrapServices();

/// Replaces how the database is opened at start; by default the process-wide open gate.
void setDatabaseOpener(std::function<QCoro::Task<Result<void>>()> open,
    std::function<std::optional<QString>()> lastFailureKind);
/// Replaces the start of the queued-action processor (by default the whole sync engine,
/// startSyncEngine) and of the error hooks.
void setActionQueueStarter(std::function<void()> start);
void setErrorHooksInstaller(std::function<void()> install);

} // namespace kp
