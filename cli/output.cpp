#include "output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace pointproto::cli {
namespace {

std::runtime_error failure(const std::string& name, const char* what, int error) {
  return std::runtime_error(name + ": " + what + ": " + std::strerror(error));
}

bool writeAll(int fd, const OutputParts& parts) {
  for (const std::string_view text : parts) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  return true;
}

// The descriptor a path names by itself ("/dev/stdout", "/dev/fd/3"), if any.
std::optional<int> ownDescriptor(std::string_view path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (path.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = path.substr(prefix.size());
    int fd = -1;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() && fd >= 0) return fd;
  }
  return std::nullopt;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Where the output lands: `path` with every symbolic link along the last
// component followed (to the name a dangling link points at, too), or the
// descriptor the path names. Throws when the links loop.
struct Target {
  std::string path;
  std::optional<int> descriptor;
};

Target resolve(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (auto fd = ownDescriptor(current)) return {current, fd};
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {current, std::nullopt};
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
    if (n < 0) throw failure(path, "cannot follow the link", errno);
    if (static_cast<std::size_t>(n) >= buffer.size()) throw failure(path, "cannot follow the link", ENAMETOOLONG);
    const std::string link(buffer.data(), static_cast<std::size_t>(n));
    current = !link.empty() && link.front() == '/' ? link : folderOf(current) + link;
  }
  throw failure(path, "cannot follow the link", ELOOP);
}

// The temporary file of the write in progress, removed by the handler of
// SIGINT, SIGTERM and SIGHUP. Set and cleared with those signals blocked.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
char gTemporary[4096];
volatile sig_atomic_t gActive = 0;

extern "C" void removeTemporaryAndDie(int signal) {
  if (gActive) ::unlink(gTemporary);
  // The default action, once this handler returns and unblocks the signal:
  // the process ends by it, as it would have without the handler.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Blocks the three signals for its lifetime.
class Blocked {
 public:
  Blocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~Blocked() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Installs the handler for its lifetime and restores the dispositions after.
class RemoveOnSignal {
 public:
  RemoveOnSignal() {
    struct sigaction action {};
    action.sa_handler = &removeTemporaryAndDie;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    for (std::size_t k = 0; k < std::size(kSignals); ++k) {
      // A signal the caller chose to ignore (nohup) stays ignored.
      ::sigaction(kSignals[k], nullptr, &old_[k]);
      if (old_[k].sa_handler != SIG_IGN) ::sigaction(kSignals[k], &action, nullptr);
    }
  }
  ~RemoveOnSignal() {
    for (std::size_t k = 0; k < std::size(kSignals); ++k) ::sigaction(kSignals[k], &old_[k], nullptr);
  }

 private:
  struct sigaction old_[std::size(kSignals)]{};
};

void writeDescriptor(int fd, const std::string& name, const OutputParts& text) {
  if (!writeAll(fd, text)) throw failure(name, "cannot write", errno);
}

void writeReplacing(const std::string& shown, const std::string& target, const struct stat* old,
                    const OutputParts& text) {
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string pattern = folderOf(target) + "." + base + ".XXXXXX";
  if (pattern.size() >= sizeof gTemporary)
    throw failure(shown, "cannot create a temporary file beside it", ENAMETOOLONG);

  const RemoveOnSignal handler;
  int fd = -1;
  {
    const Blocked blocked;
    std::memcpy(gTemporary, pattern.c_str(), pattern.size() + 1);
    fd = ::mkstemp(gTemporary);
    if (fd < 0) throw failure(shown, "cannot create a temporary file beside it", errno);
    gActive = 1;
  }
  const std::string temporary(gTemporary);
  int error = 0;
  if (old) {
    // Keep the replaced file's owner (where permitted) and mode.
    if (old->st_uid != ::geteuid() || old->st_gid != ::getegid())
      if (::fchown(fd, old->st_uid, old->st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
    if (::fchmod(fd, old->st_mode & 07777) != 0) error = errno;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) error = errno;
  }
  if (error == 0 && (!writeAll(fd, text) || ::fsync(fd) != 0)) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  const Blocked blocked;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  gActive = 0;
  if (error != 0) throw failure(shown, "cannot write", error);
}

}  // namespace

void writeOutput(const std::string& path, const std::string& text) { writeOutput(path, OutputParts{text}); }

void writeOutput(const std::string& path, const OutputParts& text) {
  if (path.empty() || path == "-") return writeDescriptor(STDOUT_FILENO, "<stdout>", text);
  const Target target = resolve(path);
  if (target.descriptor) return writeDescriptor(*target.descriptor, path, text);

  struct stat st {};
  const bool exists = ::stat(target.path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw failure(path, "cannot write", EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, a FIFO or a socket: written as it is, never replaced.
    const int fd = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw failure(path, "cannot open", errno);
    int error = writeAll(fd, text) ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) throw failure(path, "cannot write", error);
    return;
  }
  writeReplacing(path, target.path, exists ? &st : nullptr, text);
}

bool namesAFile(const std::string& path) {
  if (path.empty() || path == "-") return false;
  const Target target = resolve(path);
  if (target.descriptor) return false;
  struct stat st {};
  return ::stat(target.path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

}  // namespace pointproto::cli
