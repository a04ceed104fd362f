// The manual page (doc/qrib.1) keeps up with the program: every option and
// setting `qrib --help` lists, every environment variable it names and every
// exit code of the reference's table (doc/reference.md) has its entry in the
// page; the README's settings in brief and the reference's table of settings
// name every setting of the help.
#include "tests/e2e/bbs_launch.h"
#include "tests/e2e/node_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string manualPage() { return qrib_test::readFile(fs::path(QRIB_SOURCE_DIR) / "doc" / "qrib.1"); }

std::string helpText() {
  qrib_test::LaunchOptions options;
  options.arguments = {"--help"};
  options.directory = fs::temp_directory_path();
  const qrib_test::Finished help = qrib_test::runToEnd(options);
  EXPECT_EQ(help.exitCode, 0);
  return help.out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

// The part of the page from the heading `.SH NAME` (or `.SH "TWO WORDS"`) to
// the next heading.
std::string section(const std::string& page, const std::string& name) {
  std::string heading = ".SH " + name + "\n";
  std::size_t start = page.find(heading);
  if (start == std::string::npos) {
    heading = ".SH \"" + name + "\"\n";
    start = page.find(heading);
  }
  if (start == std::string::npos) return "";
  const std::size_t end = page.find("\n.SH ", start + heading.size());
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// An entry's tag line in roff: `.B name`, `.BR name " ..."`, `.BI name ...`.
bool hasTag(const std::string& text, const std::string& name) {
  return std::regex_search(text, std::regex("(^|\n)\\.B[RI]? \"?" + name + "\"?( |\n)"));
}

TEST(ManualPage, HasEveryOptionAndSettingOfTheHelp) {
  const std::string page = manualPage();
  ASSERT_FALSE(page.empty());
  const std::string settings = section(page, "SETTINGS");
  bool inSettings = false;
  int options = 0;
  int named = 0;
  const std::regex entry("^  --([a-z]+)");
  for (const std::string& line : lines(helpText())) {
    if (line.rfind("Settings", 0) == 0) inSettings = true;
    std::smatch match;
    if (!std::regex_search(line, match, entry)) continue;
    const std::string name = match[1];
    if (inSettings) {
      ++named;
      EXPECT_TRUE(hasTag(settings, name)) << "setting " << name << " has no entry under SETTINGS";
    } else {
      ++options;
      EXPECT_NE(page.find("\\-\\-" + name), std::string::npos) << "option --" << name;
    }
  }
  EXPECT_GE(options, 3);  // --check, --help, --version at least
  EXPECT_GE(named, 5);    // shell, charset, drop, line, telnet at least
}

TEST(ManualPage, NamesEveryEnvironmentVariableOfTheHelp) {
  const std::string help = helpText();
  const std::size_t start = help.find("Environment:");
  ASSERT_NE(start, std::string::npos) << help;
  const std::string paragraph = help.substr(start, help.find("\n\n", start) - start);
  const std::string environment = section(manualPage(), "ENVIRONMENT");
  // DOOR_COM1, DOOR_DRIVE_X, COMSPEC, SHELL; DOS and COM ports are words.
  const std::regex variable("\\b(DOOR_[A-Z0-9_]+|[A-Z]{5,})\\b");
  int count = 0;
  for (std::sregex_iterator it(paragraph.begin(), paragraph.end(), variable), end; it != end; ++it) {
    ++count;
    EXPECT_NE(environment.find((*it)[1].str()), std::string::npos) << (*it)[1].str();
  }
  EXPECT_GE(count, 4);
  EXPECT_TRUE(hasTag(environment, "TERM"));
}

// The part of a Markdown page from the heading to the next heading of its
// level or above.
std::string markdownSection(const std::string& page, const std::string& heading) {
  const std::size_t start = page.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  const std::string level = heading.substr(0, heading.find(' '));
  std::size_t end = start + heading.size() + 1;
  for (;;) {
    end = page.find("\n#", end + 1);
    if (end == std::string::npos) break;
    const std::size_t hashes = page.find_first_not_of('#', end + 1) - (end + 1);
    if (hashes <= level.size() && page[end + 1 + hashes] == ' ') break;
  }
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string sourceFile(const fs::path& relative) { return qrib_test::readFile(fs::path(QRIB_SOURCE_DIR) / relative); }

// The settings `qrib --help` lists, by name.
std::vector<std::string> helpSettings() {
  std::vector<std::string> names;
  bool inSettings = false;
  const std::regex entry("^  --([a-z]+)");
  for (const std::string& line : lines(helpText())) {
    if (line.rfind("Settings", 0) == 0) inSettings = true;
    std::smatch match;
    if (inSettings && std::regex_search(line, match, entry)) names.push_back(match[1]);
  }
  return names;
}

// Every setting of the help has its row, `| \`name\` |`, in the table of
// the README's settings in brief and in the reference's table of settings.
TEST(ManualPage, ReadmeAndReferenceNameEverySettingOfTheHelp) {
  const std::vector<std::string> names = helpSettings();
  EXPECT_GE(names.size(), 7u);  // shell, charset, drop, line, telnet, dir, log at least
  const std::string brief = markdownSection(sourceFile("README.md"), "## Settings in brief");
  const std::string full = markdownSection(sourceFile(fs::path("doc") / "reference.md"), "## Settings");
  ASSERT_FALSE(brief.empty());
  ASSERT_FALSE(full.empty());
  for (const std::string& name : names) {
    EXPECT_NE(brief.find("\n| `" + name + "` |"), std::string::npos) << "README: setting " << name;
    EXPECT_NE(full.find("\n| `" + name + "` |"), std::string::npos) << "doc/reference.md: setting " << name;
  }
}

TEST(ManualPage, HasEveryExitCodeOfTheReference) {
  const std::string table = markdownSection(sourceFile(fs::path("doc") / "reference.md"), "## Exit codes");
  ASSERT_FALSE(table.empty());
  const std::string status = section(manualPage(), "EXIT STATUS");
  const std::regex row("\n\\| ([0-9]+|other) \\|");
  int count = 0;
  for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it) {
    ++count;
    const std::string code = (*it)[1].str();
    EXPECT_TRUE(hasTag(status, code) || status.find("\n" + code + "\n") != std::string::npos) << code;
  }
  EXPECT_GE(count, 4);
}

}  // namespace
