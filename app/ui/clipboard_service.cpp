/*
 * Gives the process one clipboard: the installed one if setInstance() was given one, otherwise a
 * desktop clipboard that is built on first use and asks Qt for the system clipboard at each call.
 */
#include "ui/clipboard_service.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kp {

namespace {

/// The desktop's clipboard; without a GUI application (a command-line tool) it keeps nothing.
class DesktopClipboard : public ClipboardService
{
public:
    void setText(const QString &text) override
    {
        if (QClipboard *clipboard = board())
            clipboard->setText(text);
    }
    QString text() const override
    {
        const QClipboard *clipboard = board();
        return clipboard ? clipboard->text() : QString();
    }

private:
    static QClipboard *board()
    {
        // The cast gives null for a plain QCoreApplication or no application at all;
        // QGuiApplication::clipboard() may only be used with a GUI application.
        return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
            ? QGuiApplication::clipboard()
            : nullptr;
    }
};

ClipboardService *g_installed = nullptr;

} // namespace

ClipboardService &ClipboardService::instance()
{
    static DesktopClipboard desktop;
    return g_installed ? *g_installed : desktop;
}

void ClipboardService::setInstance(ClipboardService *clipboard)
{
    g_installed = clipboard;
}

} // namespace kp
