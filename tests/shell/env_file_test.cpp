/*
 * Checks how backend settings are read from KEY=value text, from the first file that exists in a
 * list, and from environment variables that can replace the file's backend address and key. Files
 * are written to a temporary folder, and a fresh EnvFile is loaded for each situation so that no
 * earlier values remain.
 */
#include "core/shell_error.h"
#include "shell/env_file.h"

#include "support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kp;

TEST(EnvFile, ReadsKeyValueLines)
{
    EnvFile env;
    EXPECT_FALSE(env.isLoaded());
    // Reading before a load is an error, unlike a key that is missing after one, which reads as
    // empty.
    EXPECT_THROW(env.value(QStringLiteral("SUPABASE_URL")), ShellError);
    // Only the first '=' splits a line, so "eyJ.a=b" keeps its own. Spaces around the '=', a
    // leading "export" and the surrounding quotes are removed; a line without '=' is skipped
    // without failing the load.
    env.loadFromText(QStringLiteral("# backend\n"
                                    "SUPABASE_URL = https://abc.example.co\n"
                                    "export SUPABASE_ANON_KEY=\"eyJ.a=b\"\n"
                                    "EMPTY=\n"
                                    "QUOTED='x'\n"
                                    "not a pair\n"));
    EXPECT_TRUE(env.isLoaded());
    EXPECT_EQ(env.value(QStringLiteral("SUPABASE_URL")), QStringLiteral("https://abc.example.co"));
    EXPECT_EQ(env.value(QStringLiteral("SUPABASE_ANON_KEY")), QStringLiteral("eyJ.a=b"));
    EXPECT_EQ(env.value(QStringLiteral("EMPTY")), QString());
    EXPECT_EQ(env.value(QStringLiteral("QUOTED")), QStringLiteral("x"));
    EXPECT_EQ(env.value(QStringLiteral("MISSING")), QString());
}

TEST(EnvFile, FirstExistingFileWinsAndTheShippedExampleIsEmpty)
{
    kp::test::TempDir dir;
    const QString real = dir.path() + QStringLiteral("/.env");
    const QString missing = dir.path() + QStringLiteral("/none");
    EnvFile env;
    EXPECT_THROW(env.load({ missing }), ShellError);
    EXPECT_FALSE(env.isLoaded());

    QFile f(real);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SUPABASE_URL=https://real.example\n");
    // Closing writes the buffered text out before load() opens the same path.
    f.close();
    // The order decides: the missing path is passed over, and the example behind the real file
    // must not replace its values.
    env.load({ missing, real, EnvFile::assetCandidates().last() });
    EXPECT_EQ(env.sourcePath(), real);
    EXPECT_EQ(env.value(QStringLiteral("SUPABASE_URL")), QStringLiteral("https://real.example"));

    // The example the repository ships holds the keys with empty values: no backend.
    EnvFile example;
    example.load({ EnvFile::assetCandidates().last() });
    EXPECT_TRUE(example.value(QStringLiteral("SUPABASE_URL")).isEmpty());
    EXPECT_TRUE(example.value(QStringLiteral("SUPABASE_ANON_KEY")).isEmpty());
}

TEST(EnvFile, TheEnvironmentPointsTheProgramAtAnotherBackendOnlyWithBothValues)
{
    kp::test::TempDir dir;
    const QString path = dir.path() + QStringLiteral("/.env");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SUPABASE_URL=https://file.example\nSUPABASE_ANON_KEY=file-key\nOTHER=1\n");
    f.close();
    struct Case
    {
        const char *url;
        const char *key;
        const char *wantUrl;
        const char *wantKey;
    };
    // The two variables count only as a pair. With the address set and the key empty, both values
    // come from the file, so one backend's address is never combined with another's key.
    const Case cases[] = {
        { nullptr, nullptr, "https://file.example", "file-key" },
        { "http://127.0.0.1:54321", "dev-key", "http://127.0.0.1:54321", "dev-key" },
        { "http://127.0.0.1:54321", "", "https://file.example", "file-key" },
        { "", "dev-key", "https://file.example", "file-key" },
    };
    for (const Case &c : cases) {
        // A null pointer removes the variable, so a value inherited by the test process cannot
        // disturb the first case.
        c.url ? qputenv("SUPABASE_URL", c.url) : qunsetenv("SUPABASE_URL");
        c.key ? qputenv("SUPABASE_ANON_KEY", c.key) : qunsetenv("SUPABASE_ANON_KEY");
        EnvFile env;
        env.load({ path });
        EXPECT_EQ(env.value(QStringLiteral("SUPABASE_URL")), QString::fromUtf8(c.wantUrl))
            << (c.url ? c.url : "(unset)");
        EXPECT_EQ(env.value(QStringLiteral("SUPABASE_ANON_KEY")), QString::fromUtf8(c.wantKey));
        EXPECT_EQ(env.value(QStringLiteral("OTHER")), QStringLiteral("1"));
    }
    // The environment belongs to the whole process; variables left set could redirect later tests.
    qunsetenv("SUPABASE_URL");
    qunsetenv("SUPABASE_ANON_KEY");
}
