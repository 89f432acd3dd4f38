/*
 * Tests parse_launch_args, which takes an argument list and the set of options the program
 * recognises. Recognised flags become visible through has(). --size, --screenshot= and
 * --automation fill typed fields instead. An unknown option, a malformed or out-of-range size, or
 * a missing value gives no args and an error text that contains the offending option.
 */
#include <gtest/gtest.h>

#include "kesu_ui/launch_args.h"

using namespace kesu_ui;
using namespace kesu_ui::launch;

TEST(LaunchArgs, RecognisedOptionsAndToolkitOptions) {
    // --size takes its value as the next item, while --screenshot takes it after '='. --status is
    // recognised but absent, so has() reports false for it.
    auto parsed = parse_launch_args({"--confirm", "--size", "819x600", "--empty", "--screenshot=/tmp/a.png", "--automation"},
                                    {"--empty", "--status", "--connect", "--confirm"});
    ASSERT_TRUE(parsed.args) << parsed.error;
    const LaunchArgs& a = *parsed.args;
    EXPECT_TRUE(a.has("--empty"));
    EXPECT_TRUE(a.has("--confirm"));
    EXPECT_FALSE(a.has("--status"));
    EXPECT_EQ(a.width(), 819.0);
    EXPECT_EQ(a.screenshot, "/tmp/a.png");
    EXPECT_TRUE(a.automation);
    // A default LaunchArgs carries no size, so width() is empty rather than zero.
    EXPECT_FALSE(LaunchArgs{}.width().has_value());
}

TEST(LaunchArgs, BadInputIsAnErrorNamingTheOption) {
    // Each list fails for a different reason: a zero width, a missing height, an empty height, a
    // negative width, an oversized width, a missing value, an unrecognised option, or --empty when
    // only --status is recognised. The error must mention the first item.
    for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--size", "0x600"}, {"--size", "800"}, {"--size", "800x"}, {"--size", "-5x5"},
             {"--size", "99999x10"}, {"--size"}, {"--workspace"}, {"--empty"}}) {
        auto parsed = parse_launch_args(argv, {"--status"});
        EXPECT_FALSE(parsed.args) << argv[0];
        EXPECT_NE(parsed.error.find(argv[0]), std::string::npos) << parsed.error;
    }
    EXPECT_EQ(parse_window_size("1280x800"), (Size{1280, 800}));
}
