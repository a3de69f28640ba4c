/*
 * Mutes the "kp" log category through a Qt category filter that is installed once and first calls
 * the filter it replaced.
 */
#include "shell/console_printer.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <atomic>
#include <cstring>

namespace kp {

namespace {
std::atomic_bool silent { false };
QLoggingCategory::CategoryFilter previousFilter = nullptr;

void silentFilter(QLoggingCategory *category)
{
    if (previousFilter)
        previousFilter(category);
    if (silent && std::strcmp(category->categoryName(), "kp") == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
        category->setEnabled(QtWarningMsg, false);
        category->setEnabled(QtCriticalMsg, false);
    }
}
} // namespace

void installSilentConsolePrinter()
{
    if (silent || qgetenv("KALVOREN_LOG") == "1")
        return;
    // Set before the install, because Qt runs a new filter over the existing categories at once
    // and the filter reads this flag.
    silent = true;
    previousFilter = QLoggingCategory::installFilter(silentFilter);
}

bool consolePrinterSilent()
{
    return silent;
}

} // namespace kp
