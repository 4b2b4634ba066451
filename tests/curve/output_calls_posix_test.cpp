// The output files on Linux as the system sees their calls: the umask is never
// touched (it is the whole process's: a file that another thread creates meanwhile
// would get its mode from a umask of 0), and the new file reaches the disk before
// it takes the target's name, the folder's entry after it, so that a crash leaves
// the earlier file or the new one, whole. This program's own umask, fsync and
// rename come before the C library's: they note each call and hand it on.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

bool noting = false;
std::vector<std::string> calls;

template <typename Function>
Function libraryFunction(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" mode_t umask(mode_t mask) noexcept {
  static auto const next = libraryFunction<mode_t (*)(mode_t)>("umask");
  if (noting) calls.push_back("umask");
  return next(mask);
}

extern "C" int fsync(int fd) {
  static auto const next = libraryFunction<int (*)(int)>("fsync");
  struct stat entry;
  if (noting) calls.push_back(fstat(fd, &entry) == 0 && S_ISDIR(entry.st_mode) ? "fsync folder" : "fsync file");
  return next(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static auto const next = libraryFunction<int (*)(const char*, const char*)>("rename");
  if (noting) calls.push_back("rename");
  return next(from, to);
}

namespace {

TEST(OutputCalls, TheNewFileIsOnDiskBeforeItsRenameAndTheFolderAfter) {
  // A folder of its own name: another test run may be beside this one.
  fs::path folder;
  do
    folder = fs::temp_directory_path() / ("output_calls_test_" + std::to_string(std::random_device{}()));
  while (!fs::create_directory(folder));
  const std::vector<std::string> expected = {"fsync file", "rename", "fsync folder"};
  for (const bool replacing : {false, true}) {
    const std::string path = (folder / (replacing ? "old.csv" : "new.csv")).string();
    if (replacing) std::ofstream(path) << "earlier\n";
    platform::OutputFile output;
    calls.clear();
    noting = true;
    ASSERT_EQ(platform::beginOutput(path.c_str(), output), 0);
    fputs("results\n", output.file);
    const int finished = platform::finishOutput(output);
    noting = false;
    EXPECT_EQ(finished, 0) << path;
    EXPECT_EQ(calls, expected) << path;
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "results\n") << path;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2) << "no new file is left";
  fs::remove_all(folder);
}

}  // namespace
