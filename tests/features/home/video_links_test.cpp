/*
 * Checks how a video link becomes a video id, a thumbnail address and an opened page. The first
 * two are plain functions tested by tables and single values. Opening goes through the
 * process-wide UrlLauncher, replaced here by a recorder, and a refusal is reported through the
 * process-wide SnackBars. Both are reset around each fixture test, so neither a launcher nor a
 * visible bar carries over.
 */
#include "ui/snack_bars.h"
#include "ui/url_launcher.h"
#include "ui/video_links.h"

#include "support/qstring_printing.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace kp {
namespace {

TEST(VideoLinks, VideoIdFromTheLinkForms)
{
    struct Case
    {
        const char *link;
        std::optional<QString> id;
    };
    const QList<Case> cases {
        { "https://www.youtube.com/watch?v=dQw4w9WgXcQ", QStringLiteral("dQw4w9WgXcQ") },
        { "https://m.youtube.com/watch?feature=share&v=abc123&t=42", QStringLiteral("abc123") },
        { "https://www.youtube.com/watch?v=", std::nullopt },
        { "https://www.youtube.com/shorts/Sh0rt1d", QStringLiteral("Sh0rt1d") },
        { "https://www.youtube.com/@kanal/shorts/xyz?feature=share", QStringLiteral("xyz") },
        { "https://www.youtube.com/shorts/", std::nullopt },
        // "v" wins over a shorts path.
        { "https://www.youtube.com/shorts/a?v=b", QStringLiteral("b") },
        { "https://youtu.be/kIsa1d?si=track", QStringLiteral("kIsa1d") },
        // The short-link test is "contains": a sub-domain of the short host counts.
        { "https://www.youtu.be/kIsa2/extra", QStringLiteral("kIsa2") },
        { "https://youtu.be/", std::nullopt },
        { "https://youtu.be/?v=notUsed", std::nullopt },
        { "https://www.youtube.com/@kanal", std::nullopt },
        { "https://www.youtube.com/results?search_query=rehber", std::nullopt },
        { "", std::nullopt },
        { "http://[::1", std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(youtubeVideoId(QString::fromUtf8(c.link)), c.id);
    }
}

TEST(VideoLinks, ThumbnailIsTheStandardStillOfTheId)
{
    EXPECT_EQ(videoThumbnailUrl(QStringLiteral("abc123")).toString(),
        QStringLiteral("https://i.ytimg.com/vi/abc123/hqdefault.jpg"));
    // No id gives an empty address, not one with a gap in its path.
    EXPECT_TRUE(videoThumbnailUrl(std::nullopt).isEmpty());
    // A pasted value cannot step out of its path segment.
    EXPECT_EQ(videoThumbnailUrl(QStringLiteral("../x?y")).path(QUrl::FullyEncoded),
        QStringLiteral("/vi/..%2Fx%3Fy/hqdefault.jpg"));
}

// Stands in for the browser: it keeps each address it is given and answers with `accept`, so a
// test can play a refusal.
class RecordingLauncher : public UrlLauncher
{
public:
    bool open(const QString &address) override
    {
        opened << address;
        return accept;
    }
    bool accept = true;
    QStringList opened;
};

class OpenVideoLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UrlLauncher::setInstance(&launcher);
        // The bar is shared by the whole process, so one left by an earlier test would spoil the
        // visibility checks.
        SnackBars::instance().dismiss();
    }
    void TearDown() override
    {
        // The launcher is a member of the fixture and is about to be destroyed, so the global
        // pointer must not keep it.
        UrlLauncher::setInstance(nullptr);
        SnackBars::instance().dismiss();
    }
    RecordingLauncher launcher;
};

TEST_F(OpenVideoLinkTest, OpensTheLinkInTheBrowser)
{
    QObject screen;
    // The spaces around the link are trimmed before it reaches the launcher.
    EXPECT_TRUE(openVideoLink(&screen, QStringLiteral(" https://youtu.be/abc ")));
    EXPECT_EQ(launcher.opened, QStringList { QStringLiteral("https://youtu.be/abc") });
    EXPECT_FALSE(SnackBars::instance().isVisible());
}

TEST_F(OpenVideoLinkTest, RefusedLinkShowsTheErrorOnlyWhileTheScreenLives)
{
    launcher.accept = false;
    // Held by pointer so that the test can end the screen's life halfway.
    auto screen = std::make_unique<QObject>();
    EXPECT_FALSE(openVideoLink(screen.get(), QStringLiteral("https://youtu.be/abc")));
    EXPECT_TRUE(SnackBars::instance().isVisible());
    EXPECT_EQ(SnackBars::instance().kind(), SnackBars::Error);
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("Video açılamadı"));

    // Clears the first error; otherwise the last check would see the old bar.
    SnackBars::instance().dismiss();
    // From here screen.get() is null: the call still reports failure but has no screen to show it
    // for.
    screen.reset();
    EXPECT_FALSE(openVideoLink(screen.get(), QStringLiteral("https://youtu.be/abc")));
    EXPECT_FALSE(SnackBars::instance().isVisible());
}

TEST_F(OpenVideoLinkTest, GlobalSnackBarGoesToTheAppsOneHost)
{
    showGlobalSnackBar(QStringLiteral("Masaüstüne kaydedildi: a.pdf"));
    EXPECT_TRUE(SnackBars::instance().isVisible());
    EXPECT_EQ(SnackBars::instance().kind(), SnackBars::Default);
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("Masaüstüne kaydedildi: a.pdf"));
}

} // namespace
} // namespace kp
