// The example scripts are tests: each runs through qrx_host on the bundled
// images, and what it prints is compared with the expectation beside it
// (NAME.expected, where "{*}" stands for what varies by machine: byte sizes,
// timings, paths). Every file a script writes is in its manifest and holds
// something, and no reference is left behind.
#include "RunHost.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kExamples = std::string(QRX_SOURCE_DIR) + "/examples";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The expected line with each "{*}" standing for any text.
bool Matches(const std::string& expected, const std::string& actual) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = expected.find("{*}", start)) != std::string::npos; start = at + 3)
    parts.push_back(expected.substr(start, at - start));
  parts.push_back(expected.substr(start));
  if (parts.size() == 1) return expected == actual;
  if (!actual.starts_with(parts.front()) || !actual.ends_with(parts.back()) ||
      actual.size() < parts.front().size() + parts.back().size())
    return false;
  std::size_t pos = parts.front().size();
  const std::size_t end = actual.size() - parts.back().size();
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    pos = actual.find(parts[i], pos);
    if (pos == std::string::npos || pos + parts[i].size() > end) return false;
    pos += parts[i].size();
  }
  return true;
}

TEST(ExpectationLines, WildcardsStandForAnyText) {
  EXPECT_TRUE(Matches("a {*} b", "a 12 b"));
  EXPECT_TRUE(Matches("a {*} b {*} c", "a 1 b 2 c"));
  EXPECT_TRUE(Matches("{*}", ""));
  EXPECT_FALSE(Matches("a {*} b", "a 12 c"));
  EXPECT_FALSE(Matches("ab{*}ba", "aba"));
  EXPECT_FALSE(Matches("plain", "plain "));
}

class Example : public ::testing::TestWithParam<const char*> {};

TEST_P(Example, PrintsItsExpectationAndWritesItsFiles) {
  const std::string name = GetParam();
  TempFolder folder("qrx_example_" + name);
  const std::string manifest = (folder / "manifest.tsv").string();
  const std::string script = kExamples + "/" + name + ".xojo_script";
  const Outcome o =
      RunHost(folder, {{"--check-references", "run", script, folder.path().string()}, "", manifest});
  EXPECT_EQ(o.rc, 0) << o.err;
  EXPECT_EQ(o.err, "references: every value the script made was given back\n");

  const std::vector<std::string> expected = Lines(Slurp(kExamples + "/" + name + ".expected"));
  const std::vector<std::string> actual = Lines(o.out);
  ASSERT_FALSE(expected.empty());
  for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    const std::string want = i < expected.size() ? expected[i] : "(nothing)";
    const std::string got = i < actual.size() ? actual[i] : "(nothing)";
    EXPECT_TRUE(Matches(want, got)) << "line " << i + 1 << "\n  expected: " << want
                                    << "\n  printed:  " << got;
  }

  // Each file written is noted with the script and the line that wrote it.
  for (const std::string& line : Lines(Slurp(manifest))) {
    std::istringstream fields(line);
    std::string path, from, number;
    std::getline(fields, path, '\t');
    std::getline(fields, from, '\t');
    std::getline(fields, number, '\t');
    SCOPED_TRACE(line);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), folder.path());
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(from, script);
    EXPECT_GT(std::stoi(number), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, Example,
                         ::testing::Values("loading", "bad_file", "encoders", "derived_images", "pictures",
                                           "bitmap_rep", "documents", "threaded"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
