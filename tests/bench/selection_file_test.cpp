// The selection folder and file: which application-data folders are usable, and
// what reading, writing and putting back byte 0 do to the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/platform.h"
#include "bench/processor_family.h"
#include "bench/selection_file.h"
#include "tests/support/special_entries.h"

namespace fs = std::filesystem;

namespace {

using namespace bench;

// A fresh folder for one test, of its own name (another test run may be beside
// this one), removed afterwards; LOCALAPPDATA is put back too.
class SelectionFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // create_directory returns false when the folder already exists, so a name taken by another
    // run leads to a new random number; a real failure throws and ends the loop.
    do
      root_ = fs::temp_directory_path() /
              (std::string("bench_sel_") + test->name() + "_" + std::to_string(std::random_device{}()));
    while (!fs::create_directory(root_));
    char value[4096];
    uint32_t length = platform::readEnvironment("LOCALAPPDATA", value, sizeof value);
    // An unset variable, an empty one and one too long for the buffer all count as not had.
    // TearDown then passes null and not a cut value.
    hadAppData_ = length > 0 && length < sizeof value;
    if (hadAppData_) savedAppData_ = value;
  }
  void TearDown() override {
    platform::writeEnvironment("LOCALAPPDATA", hadAppData_ ? savedAppData_.c_str() : nullptr);
    fs::remove_all(root_);
  }
  // A folder below the root whose path is exactly `length` characters long.
  fs::path folderOfLength(size_t length) {
    // The path grows as plain text because its exact length is the point. At least 11 characters
    // must remain below the root, so a very long temporary folder makes the check on the next line
    // fail.
    std::string path = root_.string() + platform::pathSeparator;
    EXPECT_LT(path.size() + 10, length);
    while (path.size() < length) {
      // Parts stay at 60 characters or fewer, well within the usual limit for one name. With 61
      // characters left, a part of 60 would leave room for a separator only, so it becomes 59,
      // followed by a separator and a last part of one letter.
      size_t part = std::min<size_t>(length - path.size(), 60);
      if (length - path.size() - part == 1) --part;  // leave room for one more separator and letter
      path += std::string(part, 'p');
      if (path.size() < length) path += platform::pathSeparator;
    }
    fs::create_directories(path);
    EXPECT_EQ(path.size(), length);
    return path;
  }
  // Opening truncates, so a loop can call this for each case and start from that content alone.
  // The stream is a temporary that closes at the end of its statement, so the bytes are in the
  // file before the path is returned.
  std::string file(const std::string& content) {
    std::string path = (root_ / "viterbi.txt").string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // A file that cannot be opened gives an empty string, just as an empty file does, so tests that
  // care about the difference also ask whether the path exists.
  static std::string contentOf(const std::string& path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path root_;

 private:
  bool hadAppData_ = false;
  std::string savedAppData_;
};

std::string joined(const fs::path& folder, const char* name) {
  return folder.string() + platform::pathSeparator + name;
}

// The longest folder accepted: 238 characters, 8 more for the separator and "viterbi" make 246,
// and the separator and file name bring the whole path to 258.
TEST_F(SelectionFolder, AppDataOf238CharactersIsAccepted) {
  fs::path appData = folderOfLength(238);
  fs::create_directory(appData / "viterbi");
  platform::writeEnvironment("LOCALAPPDATA", appData.string().c_str());
  char selectionPath[selectionPathSize];
  EXPECT_EQ(findSelectionFolder(selectionPath), 2);
  EXPECT_EQ(std::string(selectionPath), joined(appData, "viterbi"));
  char filePath[selectionPathSize];
  composePath(filePath, selectionPath, selectionFileName);
  EXPECT_EQ(strlen(filePath), 258u);
}

TEST_F(SelectionFolder, AppDataOf239CharactersIsRefused) {
  fs::path appData = folderOfLength(239);
  fs::create_directory(appData / "viterbi");
  platform::writeEnvironment("LOCALAPPDATA", appData.string().c_str());
  // The buffer starts with text in it, so the empty string expected below shows that a refusal
  // clears the caller's buffer and does not just leave it alone.
  char selectionPath[selectionPathSize] = "stale";
  EXPECT_EQ(findSelectionFolder(selectionPath), 0);
  EXPECT_STREQ(selectionPath, "");
}

// Paths longer than 260 characters, the limit of Windows' ...A calls: the folder
// is found and the file read and written there as anywhere, by the benchmark and
// by the cleanup that puts the byte back (the library reads it as readSelection does).
TEST_F(SelectionFolder, PathsBeyond260Characters) {
  // The paths are handed straight to the calls, since findSelectionFolder already refuses an
  // application-data folder of 239 characters. The folder here has 308 characters and the file
  // 320.
  const fs::path appData = folderOfLength(300);
  const std::string folder = joined(appData, "viterbi");
  fs::create_directory(fs::path(folder));
  const std::string path = folder + platform::pathSeparator + selectionFileName;
  std::ofstream(fs::path(path), std::ios::binary) << "3abc";
  EXPECT_EQ(platform::lookUpEntry(folder.c_str()), platform::EntryKind::folder);
  EXPECT_EQ(platform::lookUpEntry(path.c_str()), platform::EntryKind::notFolder);
  platform::setNormalAttributes(folder.c_str());
  EXPECT_EQ(readSelection(path.c_str()), 3);
  EXPECT_EQ(writeSelection(path.c_str(), 1), 1);
  EXPECT_EQ(contentOf(path), "1abc");
  // writeFirstByte takes the character itself, whereas writeSelection takes the number and turns
  // it into a digit. Both replace byte 0 alone, so "abc" stays.
  EXPECT_TRUE(platform::writeFirstByte(path.c_str(), '4'));
  EXPECT_EQ(contentOf(path), "4abc");
  // Entry by entry, deepest first: MinGW's remove_all stops at MAX_PATH.
  fs::remove(fs::path(path));
  // fs::remove takes only empty folders, so the walk goes from the innermost one up to root_,
  // which is left for TearDown.
  for (fs::path entry = folder; entry != root_; entry = entry.parent_path()) fs::remove(entry);
}

TEST_F(SelectionFolder, MissingFolderOrPlainFileGivesTheAppDataFolder) {
  platform::writeEnvironment("LOCALAPPDATA", root_.string().c_str());
  char selectionPath[selectionPathSize];
  // 1 means that the application-data folder itself is the result, 2 that its "viterbi" folder
  // exists, and 0 that the folder was refused.
  EXPECT_EQ(findSelectionFolder(selectionPath), 1);
  EXPECT_EQ(std::string(selectionPath), root_.string());
  std::ofstream(root_ / "viterbi") << "3";
  EXPECT_EQ(findSelectionFolder(selectionPath), 1);
  EXPECT_EQ(std::string(selectionPath), root_.string());
  EXPECT_TRUE(fs::is_regular_file(root_ / "viterbi"));
}

TEST_F(SelectionFolder, ExistingFolderGivesItsPath) {
  fs::create_directory(root_ / "viterbi");
  platform::writeEnvironment("LOCALAPPDATA", root_.string().c_str());
  char selectionPath[selectionPathSize];
  EXPECT_EQ(findSelectionFolder(selectionPath), 2);
  EXPECT_EQ(std::string(selectionPath), joined(root_, "viterbi"));
  EXPECT_TRUE(fs::is_empty(root_ / "viterbi")) << "the folder is only looked at";
}

TEST_F(SelectionFolder, ReadSelection) {
  struct Case {
    std::string content;
    int selection;
  };
  // The family's digits: 0..5 on x86, 0..7 on ARM.
  const int top = thisFamily().highestDigit;
  // Only byte 0 counts, so "3abc" is 3. '/' is the character just before '0', and top + 1 the
  // first digit past the range; both must be one digit long, or the first byte alone would look
  // valid. An empty file opens but has no byte to read, which gives -1, not the -2 of a file that
  // cannot be opened. The NUL case needs the counting constructor, as a literal would end before
  // it.
  const Case cases[] = {{"0", 0},  {"5", 5},  {"3abc", 3}, {std::to_string(top), top}, {std::to_string(top + 1), -1},
                        {"/", -1}, {"x", -1}, {"q", -1},   {"", -1},                   {std::string(1, '\0'), -1}};
  for (const Case& c : cases) {
    std::string path = file(c.content);
    EXPECT_EQ(readSelection(path.c_str()), c.selection) << "'" << c.content << "'";
    EXPECT_EQ(contentOf(path), c.content) << "reading changes nothing";
  }
}

TEST_F(SelectionFolder, ReadSelectionOfAFileThatCannotBeOpened) {
  std::string missing = (root_ / "viterbi.txt").string();
  EXPECT_EQ(readSelection(missing.c_str()), -2);
  EXPECT_FALSE(fs::exists(missing)) << "never created";
  fs::create_directory(missing);
  EXPECT_EQ(readSelection(missing.c_str()), -2);
}

// A FIFO, a device or a folder in the file's place is a file that cannot be
// opened: nothing is read from it, nothing written, and no call waits on it.
TEST_F(SelectionFolder, NoRegularFileIsNeitherReadNorWritten) {
  int made = 0;
  for (support::SpecialEntry kind :
       {support::SpecialEntry::fifo, support::SpecialEntry::deviceLink, support::SpecialEntry::folder}) {
    // The kind's number is part of the name because each entry stays in place until TearDown, and
    // the next kind needs a free path.
    const std::string path = (root_ / ("viterbi.txt-" + std::to_string(static_cast<int>(kind)))).string();
    if (!support::makeSpecialEntry(kind, path)) continue;
    ++made;
    int read = 0, written = 0;
    EXPECT_TRUE(support::finishesWithin(20, [&] { read = readSelection(path.c_str()); })) << nameOf(kind);
    EXPECT_EQ(read, -2) << nameOf(kind);
    EXPECT_TRUE(support::finishesWithin(20, [&] { written = writeSelection(path.c_str(), 3); })) << nameOf(kind);
    EXPECT_EQ(written, 0) << nameOf(kind);
    EXPECT_TRUE(support::isSpecialEntry(kind, path)) << nameOf(kind) << " left as it was";
  }
  // Kinds that this system or user cannot make are passed over above; the test counts as skipped
  // only when none could be made.
  if (made == 0) GTEST_SKIP() << "no such entry can be made here";
}

TEST_F(SelectionFolder, WriteSelection) {
  struct Case {
    std::string before;
    int value, result;
    std::string after;
  };
  const int top = thisFamily().highestDigit;
  const std::string topText = std::to_string(top);
  // The results are 1 for written and -1 for a number above the family's highest digit, which
  // leaves the file as it was. A negative number is no error: it writes 'x', which readSelection
  // reports as -1. An empty file grows to one byte.
  const Case cases[] = {{"3abc", 1, 1, "1abc"}, {"3abc", top + 1, -1, "3abc"}, {"3abc", 99, -1, "3abc"},
                        {"3abc", -1, 1, "xabc"}, {"7", -2, 1, "x"},             {"", 0, 1, "0"},
                        {"", 5, 1, "5"},         {"", top, 1, topText},         {"", -1, 1, "x"},
                        {"", top + 1, -1, ""}};
  for (const Case& c : cases) {
    std::string path = file(c.before);
    EXPECT_EQ(writeSelection(path.c_str(), c.value), c.result) << "'" << c.before << "' " << c.value;
    EXPECT_EQ(contentOf(path), c.after) << "'" << c.before << "' " << c.value;
  }
}

TEST_F(SelectionFolder, WriteSelectionNeverCreates) {
  std::string path = (root_ / "viterbi.txt").string();
  EXPECT_EQ(writeSelection(path.c_str(), 3), 0);
  // A number out of range gives -1 even with no file there, so the answer for a bad number does
  // not depend on the file.
  EXPECT_EQ(writeSelection(path.c_str(), thisFamily().highestDigit + 1), -1);
  EXPECT_FALSE(fs::exists(path));
  fs::create_directory(path);
  EXPECT_EQ(writeSelection(path.c_str(), 3), 0);
  EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(SelectionFolder, PuttingBackTheSavedSelection) {
  struct Case {
    std::string before, after;
  };
  // Valid digits come back exactly, with the bytes after them: "2zz" becomes "4zz" and then "2zz".
  // Anything else is read as -1 and put back as 'x', so "q" changes its text but still reads as no
  // selection, and an empty file ends with one byte.
  const Case cases[] = {{"0", "0"}, {"5", "5"}, {"2zz", "2zz"}, {"q", "x"}, {"9", "x"}, {"", "x"}};
  for (const Case& c : cases) {
    std::string path = file(c.before);
    int saved = readSelection(path.c_str());
    writeSelection(path.c_str(), 4);
    writeSelection(path.c_str(), saved);
    EXPECT_EQ(contentOf(path), c.after) << "'" << c.before << "'";
  }
}

}  // namespace
