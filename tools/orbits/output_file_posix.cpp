// OutputFile on POSIX: where the file goes by what the path names (see
// output_file.h): a temporary file beside the target made with mkostemp and
// given the target's mode (and owner, where allowed), links followed.
#include "tools/orbits/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/runtime.h"
#include "tools/orbits/output_file_system.h"

namespace {

using output_file::Reason;
using output_file::RemoveTemporary;

// The temporary file being written, for the exit hook; empty when none.
char temporaryPath[PATH_MAX + 1];

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path with its symbolic links followed to what they name (which may not
// exist yet). Empty, with errno, on a loop or an unreadable link.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return {};
    target[n] = '\0';
    path = target[0] == '/' ? std::string(target) : Folder(path) + "/" + target;
  }
  errno = ELOOP;
  return {};
}

}  // namespace

bool OutputFile::Open(const std::string& path, std::string& error) {
  runtime::AddExitHookOnce(RemoveTemporary);
  path_ = path;
  replacing_ = false;
  int fd = -1;
  if (path == "-") {
    fd = dup(STDOUT_FILENO);
  } else {
    target_ = FollowLinks(path);
    if (target_.empty()) return error = Reason(path, errno), false;
    struct stat st;
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return error = Reason(path, EISDIR), false;
    if (exists && !S_ISREG(st.st_mode)) {
      fd = open(target_.c_str(), O_WRONLY | O_CLOEXEC);  // a device or FIFO: written in place
    } else {
      const std::string temporary = Folder(target_) + "/.orbits-XXXXXX";
      if (temporary.size() > PATH_MAX) return error = Reason(path, ENAMETOOLONG), false;
      std::memcpy(temporaryPath, temporary.c_str(), temporary.size() + 1);
      fd = mkostemp(temporaryPath, O_CLOEXEC);
      if (fd < 0) {
        temporaryPath[0] = '\0';
        return error = Reason(path, errno), false;
      }
      replacing_ = true;
      if (exists) {
        (void)!fchown(fd, st.st_uid, st.st_gid);
        fchmod(fd, st.st_mode & 07777);
      } else {
        // mkstemp makes the file private; give it the mode a new file gets.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
      }
    }
  }
  if (fd < 0) return error = Reason(path, errno), false;
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const int e = errno;
    close(fd);
    Abandon();
    return error = Reason(path, e), false;
  }
  return true;
}

void output_file::RemoveTemporary() {
  if (temporaryPath[0] != '\0') unlink(temporaryPath);
  temporaryPath[0] = '\0';
}

void output_file::ForgetTemporary() { temporaryPath[0] = '\0'; }

int output_file::SyncToDisk(FILE* stream) { return fsync(fileno(stream)) == 0 ? 0 : errno; }

int output_file::MoveTemporaryOver(const std::string& target) {
  return std::rename(temporaryPath, target.c_str()) == 0 ? 0 : errno;
}
