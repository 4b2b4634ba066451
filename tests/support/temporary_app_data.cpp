// Local application-data folders of the tests' own.
#include "temporary_app_data.h"

#include <cstdio>
#include <random>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace support {

// Gives a test a throwaway folder and points LOCALAPPDATA at it. Construction only creates the
// folder; the variable changes once use is called, and live objects share it.
TemporaryAppData::TemporaryAppData(const std::string& name) {
  root_ = fs::temp_directory_path() /
          ("viterbi-appdata-" + name + "-" + std::to_string(std::random_device{}()));
  fs::create_directories(root_);
}

TemporaryAppData::~TemporaryAppData() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(root_, ignored);
  platform::writeEnvironment("LOCALAPPDATA", nullptr);
}

void TemporaryAppData::use(const fs::path& folder) const {
  platform::writeEnvironment("LOCALAPPDATA", folder.string().c_str());
}

bool TemporaryAppData::writeSelection(const fs::path& appData, const std::string& bytes) {
  std::error_code error;
  fs::create_directories(appData / "viterbi", error);
  FILE* file = fopen((appData / "viterbi" / "viterbi.txt").string().c_str(), "wb");
  if (!file) return false;
  const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose runs first, so a short write still closes the file and a failed flush counts as
  // failure.
  return fclose(file) == 0 && written;
}

}  // namespace support
