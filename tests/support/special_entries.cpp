// FIFOs, device links and folders in the place of a file, and calls with a deadline.
#include "special_entries.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace support {

const char* nameOf(SpecialEntry kind) {
  switch (kind) {
    case SpecialEntry::fifo: return "FIFO";
    case SpecialEntry::deviceLink: return "link to /dev/zero";
    case SpecialEntry::folder: return "folder";
  }
  return "?";
}

bool makeSpecialEntry(SpecialEntry kind, const std::string& path) {
  std::error_code error;
  switch (kind) {
    case SpecialEntry::fifo:
      return platform::makeFifo(path.c_str());
    case SpecialEntry::deviceLink:
      // Only a build whose paths are Unix paths can name the device.
      if (platform::pathSeparator != '/') return false;
      fs::create_symlink("/dev/zero", path, error);
      return !error;
    case SpecialEntry::folder:
      // create_directory returns false without an error when the folder already exists, so only a
      // newly made one counts.
      return fs::create_directory(path, error) && !error;
  }
  return false;
}

// symlink_status looks at the entry itself, where following the link would report the device
// behind it. Nothing is opened, so a FIFO cannot block the check, and a missing path gives false.
bool isSpecialEntry(SpecialEntry kind, const std::string& path) {
  std::error_code error;
  switch (kind) {
    case SpecialEntry::fifo: return fs::symlink_status(path, error).type() == fs::file_type::fifo;
    case SpecialEntry::deviceLink:
      return fs::is_symlink(fs::symlink_status(path, error)) && fs::read_symlink(path, error) == "/dev/zero";
    case SpecialEntry::folder: return fs::is_directory(fs::symlink_status(path, error));
  }
  return false;
}

bool finishesWithin(double seconds, std::function<void()> call) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  // Both threads own this state: after a timeout the function returns while the detached thread
  // may still have to lock the mutex and set the flag.
  auto shared = std::make_shared<Shared>();
  std::thread([shared, call = std::move(call)] {
    call();
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->finished = true;
    shared->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(shared->mutex);
  // The predicate is tested before the first wait, so a call that has already finished gives true
  // at once, and a spurious wake-up does not end the wait.
  return shared->done.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return shared->finished; });
}

}  // namespace support
