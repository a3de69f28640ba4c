#pragma once

// Saving a finished document (a receipt, an exported list) where a shop owner finds it: the
// Desktop folder, under a name no other file has, then the file shown selected in the desktop's
// file manager and a notice naming the file, so it can be dragged into a messaging app. An
// existing file is never overwritten: a second export in the same minute becomes "name (2).csv".
//
//   DesktopFileSaver saver;
//   const Result<QString> path = saver.saveToDesktopAndReveal(bytes,
//   "fis_VRS-1_20250101_1200.pdf");

#include "core/result.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace kp {

class DesktopFileSaver
{
public:
    /// Shows a saved file in the desktop's file manager; failures are the reveal's own affair.
    using Reveal = std::function<void(const QString &path)>;

    /// Saves into the folder (none: the user's Desktop, looked up at each save, so a saver
    /// made once follows the Desktop the system names now) and reveals with the given
    /// function (default: the desktop's file manager).
    explicit DesktopFileSaver(QString folder = {}, Reveal reveal = {});

    /// The process-wide saver the screens use (the Desktop, the file manager).
    static std::shared_ptr<DesktopFileSaver> instance();
    /// Replaces the process-wide saver (tests); none makes the next instance() anew.
    static void setInstance(std::shared_ptr<DesktopFileSaver> saver);

    /// The user's Desktop folder; the home folder's "Desktop" when the system names none.
    static QString desktopFolderPath();
    /// A name that is safe in a file name: ASCII letters and digits, "_", "-", the Turkish
    /// letters and white space are kept, the rest dropped; trimmed, each run of white space one
    /// "_". "Çiğ Köfte & Co." gives "Çiğ_Köfte_Co".
    static QString safeFileNamePart(const QString &text);

    /// Writes the bytes into a new file of the folder (created exclusively: the name itself,
    /// else "name (2).ext", "name (3).ext", …), flushed to disk. Answers the file's full path.
    /// Failure: "desktop_write_failed" with the system's reason.
    Result<QString> writeNewFile(const QByteArray &bytes, const QString &fileName) const;

    /// writeNewFile, then the reveal (best effort) and the notice "Masaüstüne kaydedildi: {0}.
    /// WhatsApp'a sürükleyip bırakın." for 6 s with the file's name. A write failure reaches
    /// the caller, which shows its own text; nothing is shown here then.
    Result<QString> saveToDesktopAndReveal(const QByteArray &bytes, const QString &fileName) const;

    /// The folder a save goes to now.
    QString folder() const { return m_folder.isEmpty() ? desktopFolderPath() : m_folder; }

private:
    QString m_folder;
    Reveal m_reveal;
};

/// Opens the desktop's file manager with the file selected (the FileManager1 D-Bus call on
/// Linux, explorer /select on Windows), else the folder; never waits for the program.
void revealInFileManager(const QString &path);

} // namespace kp
