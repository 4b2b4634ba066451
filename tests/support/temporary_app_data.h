// A folder of a test's own that stands for the local application-data folder,
// where the libraries and the benchmark look for viterbi/viterbi.txt. Set inside
// the test's process, so that the Windows build under Wine reads it too.
#pragma once

#include <filesystem>
#include <string>

namespace support {

class TemporaryAppData {
 public:
  // Makes a new folder under the temporary folder, its name from `name` and a
  // random number.
  explicit TemporaryAppData(const std::string& name);
  // Removes the folder and unsets LOCALAPPDATA.
  ~TemporaryAppData();
  TemporaryAppData(const TemporaryAppData&) = delete;
  TemporaryAppData& operator=(const TemporaryAppData&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // Points LOCALAPPDATA at `folder` (the root by default).
  void use(const std::filesystem::path& folder) const;
  void use() const { use(root_); }
  // Writes `bytes` as the whole of <appData>/viterbi/viterbi.txt, making the
  // folder where needed; false when the file cannot be written.
  static bool writeSelection(const std::filesystem::path& appData, const std::string& bytes);

 private:
  std::filesystem::path root_;
};

}  // namespace support
