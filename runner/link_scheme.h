#pragma once

// The program's link scheme ("kalvorenplus://…") registered for the user on Linux, so that a
// password-reset mail's link or a team invitation opened in the browser starts the program (or
// reaches the running one through the single-instance channel). It writes what the desktop's
// own tools would: a desktop entry in <data home>/applications and the scheme's default in
// <config home>/mimeapps.list; other entries of that file are kept as they are. Nothing is
// written when both already say the same, and no outside command runs.

#include <QString>

namespace kp::host {

/// The desktop entry's file name.
inline constexpr char kLinkSchemeDesktopFile[] = "kalvorenplus.desktop";
/// The MIME type the desktop asks for the scheme.
inline constexpr char kLinkSchemeMimeType[] = "x-scheme-handler/kalvorenplus";

/// The desktop entry that starts the program with the link as its one argument.
QString linkSchemeDesktopEntry(const QString &programPath);

/// mimeapps.list text with the scheme's default set to the program's entry; every other line
/// as it was.
QString withLinkSchemeDefault(const QString &mimeAppsText);

/// Writes the entry and the default under the given folders (XDG data and config homes);
/// false when a file could not be written.
bool registerLinkScheme(
    const QString &programPath, const QString &dataHome, const QString &configHome);

/// registerLinkScheme under the user's XDG folders (their defaults under HOME when unset).
bool registerLinkSchemeForUser(const QString &programPath);

} // namespace kp::host
