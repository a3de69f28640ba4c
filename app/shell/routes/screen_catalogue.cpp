/*
 * Tells whether a screen's QML file is in the app's Qt resources and builds the URL to load it
 * from; a list set by tests replaces that lookup until it is cleared.
 */
#include "shell/routes/screen_catalogue.h"

#include <QFile>
#include <QHash>

namespace kp {

namespace {
std::optional<QStringList> &testList()
{
    static std::optional<QStringList> list;
    return list;
}

const QHash<QString, QString> &standIns()
{
    static const QHash<QString, QString> map {};
    return map;
}
/// Stand-ins ship with the shell, so they are always built.
bool isStandIn(const QString &component)
{
    const auto values = standIns().values();
    return values.contains(component);
}
} // namespace

bool ScreenCatalogue::isBuilt(const QString &screen)
{
    if (screen.isEmpty())
        return false;
    if (testList())
        return testList()->contains(screen) || isStandIn(screen);
    // QFile needs the ":/" form while QML loads "qrc:/", so this folder and the one in urlOf must
    // stay the same.
    return QFile::exists(QStringLiteral(":/Kalvoren/") + screen + QStringLiteral(".qml"));
}

std::optional<QString> ScreenCatalogue::componentFor(const QString &screen)
{
    if (isBuilt(screen))
        return screen;
    const QString standIn = standIns().value(screen);
    if (!standIn.isEmpty())
        return standIn;
    return std::nullopt;
}

QUrl ScreenCatalogue::urlOf(const QString &component)
{
    return QUrl(QStringLiteral("qrc:/Kalvoren/") + component + QStringLiteral(".qml"));
}

void ScreenCatalogue::setBuiltForTesting(std::optional<QStringList> screens)
{
    testList() = std::move(screens);
}

} // namespace kp
