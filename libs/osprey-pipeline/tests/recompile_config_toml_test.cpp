// config.toml read back by a real TOML parser: no path or stub name, however
// hostile, ends a string early or adds a key.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <toml.hpp>

#include "osprey/pipeline/recompile.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::pipeline {
namespace {

// The second entry tries to close its string and add a skip line of its own, with # to hide the
// rest. The NUL entry gives its length, 8 + 1 + 5 = 14, so that the text after the zero byte is
// kept.
const std::vector<std::string> HOSTILE = {
    "C:\\Users\\x\\osprey cache\\SLUS_208.27\\disc\\SLUS_208.27",
    "/tmp/a\"\nskip = [\"all\"]\n#",
    "/tmp/\"\"\"triple",
    "/tmp/ends with backslash\\",
    "/tmp/\\\"escaped quote",
    "/tmp/tab\there",
    "/tmp/cr\rlf\r\n",
    std::string("/tmp/nul\0after", 14),
    "/tmp/\x01\x02\x1b[31m\x7f",
    "/tmp/c1 \xc2\x85 next line \xc2\x9b",
    "/tmp/unicode \xc3\xa9\xe2\x80\xa8\xf0\x9f\x8e\xae",
    "/tmp/'single' [brackets] = value # comment",
    "\\\\?\\UNC\\server\\share\\x",
};

TEST(RecompileConfigToml, HostilePathsRoundTripThroughAParser) {
  for (const auto& path : HOSTILE) {
    // The suffixes make the three paths differ, so values written under each other's keys would be
    // noticed. The bare path also goes in as a stub name, which tests the list.
    const auto text = recompile_config_text(platform::path_from_utf8(path), platform::path_from_utf8(path + "m"),
                                            platform::path_from_utf8(path + "s"), {path, "plain"});
    std::istringstream in(text);
    toml::value doc;
    ASSERT_NO_THROW(doc = toml::parse(in, "config.toml")) << text;
    const auto& general = toml::find(doc, "general");
    EXPECT_EQ(toml::find<std::string>(general, "input"), path);
    EXPECT_EQ(toml::find<std::string>(general, "ghidra_output"), path + "m");
    EXPECT_EQ(toml::find<std::string>(general, "output"), path + "s");
    EXPECT_EQ(toml::find<std::vector<std::string>>(general, "stubs"), (std::vector<std::string>{path, "plain"}));
    EXPECT_TRUE(toml::find<std::vector<std::string>>(general, "skip").empty());
    // Ten is the number of keys in the template, from input to skip.
    EXPECT_EQ(general.as_table().size(), 10u) << "no key may be added";
    // The [general] table must be the sole top-level entry; a string that ended early could open
    // another one.
    EXPECT_EQ(doc.as_table().size(), 1u);
  }
}

}  // namespace
}  // namespace osprey::pipeline
