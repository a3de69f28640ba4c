/*
 * Checks the host's small decisions by comparing returned values: the window's place and size for
 * a monitor's DPI, a dark or light title bar, the program's arguments as UTF-8, and the order in
 * which native services register. No window is opened for any of them.
 */
#include "host_decisions.h"
#include "native_services.h"

#include <gtest/gtest.h>

using namespace kp::host;

TEST(HostDecisions, WindowScalesWithMonitorDpi)
{
    // The scale is dpi / 96: at 144 it is 1.5, so 10 becomes 15 and 1280 becomes 1920.
    struct Case
    {
        unsigned dpi;
        WindowRect expected;
    } cases[] = {
        { 96, { { 10, 10 }, { 1280, 720 } } }, { 120, { { 12, 12 }, { 1600, 900 } } },
        { 144, { { 15, 15 }, { 1920, 1080 } } },
        { 168, { { 17, 17 }, { 2240, 1260 } } }, // 175 %: 17.5 truncates to 17
    };
    for (const auto &c : cases)
        EXPECT_EQ(scaledWindowRect(kWindowOrigin, kWindowSize, c.dpi), c.expected) << c.dpi;
}

TEST(HostDecisions, TitleBarFollowsAppsUseLightTheme)
{
    // Only 0 asks for a dark bar, and any other number counts as light; a missing value stays
    // "unknown" instead of becoming either.
    EXPECT_EQ(darkTitleBar(0u), std::optional<bool>(true));
    EXPECT_EQ(darkTitleBar(1u), std::optional<bool>(false));
    EXPECT_EQ(darkTitleBar(7u), std::optional<bool>(false));
    EXPECT_EQ(darkTitleBar(std::nullopt), std::nullopt);
}

TEST(HostDecisions, Utf16ArgumentsBecomeUtf8)
{
    EXPECT_EQ(utf8FromUtf16(nullptr), "");
    EXPECT_EQ(utf8FromUtf16(u""), "");
    EXPECT_EQ(utf8FromUtf16(u"müşteri listesi"), "m\xC3\xBC\xC5\x9Fteri listesi");
    EXPECT_EQ(utf8FromUtf16(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // One unpaired surrogate empties the whole text; the valid "a" and "b" around it are not kept.
    const char16_t lone[] = { u'a', 0xD800, u'b', 0 };
    EXPECT_EQ(utf8FromUtf16(lone), "");
    const char16_t loneLow[] = { 0xDC00, 0 };
    EXPECT_EQ(utf8FromUtf16(loneLow), "");
    // The program's own name is dropped, and an argument with a space stays one argument.
    EXPECT_EQ(entryArguments({ "kalvoren_plus", "--x", "iki kelime" }),
        QStringList({ "--x", "iki kelime" }));
}

TEST(HostDecisions, NativeServicesRegisterInFixedOrder)
{
    NativeServiceRegistry *registry = registerNativeServices(nullptr);
    const QStringList names = registry->names();
    // Asserted first, because first() and last() need a list that is not empty.
    ASSERT_EQ(names.size(), 17);
    EXPECT_EQ(names.first(), "app_links");
    EXPECT_EQ(names.indexOf("firebase_core"), 4);
    EXPECT_EQ(names.indexOf("crash_reporting"), 12);
    EXPECT_EQ(names.last(), "url_launcher");
    EXPECT_EQ(names, nativeServiceOrder());
    // A service that is not available is still registered, so it can be looked up and asked.
    auto *battery = qobject_cast<NativeService *>(registry->service("battery"));
    ASSERT_NE(battery, nullptr);
    EXPECT_FALSE(battery->available());
    delete registry;
}
