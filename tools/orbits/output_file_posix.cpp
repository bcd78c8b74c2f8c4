// OutputFile on POSIX: what a path names, found by asking the system about
// the path itself (stat follows every link), and the ways of opening it.
//   /dev/stdout, /dev/stderr, /dev/fd/N   the descriptor already open, as it
//                                         is (appending where it appends)
//   a regular file, or nothing yet        an unnamed temporary file in the
//                                         same folder (O_TMPFILE), named only
//                                         to be renamed over the target; where
//                                         the file system has none, a named
//                                         one (mkostemp)
//   a socket                              connected to and written
//   anything else (device, FIFO)          opened and written in place
#include "tools/orbits/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/runtime.h"
#include "tools/orbits/output_file_system.h"

namespace {

// The temporary file being written, for the exit hook and the move; empty
// while it has no name.
char temporaryPath[PATH_MAX + 1];
// An unnamed temporary file's descriptor and folder, until it is named;
// -1 otherwise.
int unnamedDescriptor = -1;
std::string unnamedFolder;

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path with its symbolic links followed to what they name (which may not
// exist yet: a dangling link names the file to make). Empty, with errno, on a
// loop or an unreadable link.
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

// The descriptor that a path of the system's descriptor folders names
// (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N); -1 for any other path.
int NamedDescriptor(const std::string& path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::size_t length = std::strlen(folder);
    if (path.compare(0, length, folder) != 0 || path.size() == length || path.size() > length + 9) continue;
    int fd = 0;
    for (std::size_t i = length; i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9') return -1;
      fd = fd * 10 + (path[i] - '0');
    }
    return fcntl(fd, F_GETFD) != -1 ? fd : -1;
  }
  return -1;
}

// Whether a rename in `folder` can put a new file in the place of `st`'s: the
// folder is writable, and unless it is sticky (/tmp) the file's owner does
// not matter; in a sticky folder only the file's or the folder's owner (or
// the superuser) may.
bool CanReplace(const std::string& folder, const struct stat& st) {
  struct stat dir;
  if (access(folder.c_str(), W_OK | X_OK) != 0 || stat(folder.c_str(), &dir) != 0) return false;
  const uid_t me = geteuid();
  return !(dir.st_mode & S_ISVTX) || me == 0 || st.st_uid == me || dir.st_uid == me;
}

// True when `st` is the file of the running program itself.
bool IsThisProgram(const struct stat& st) {
  struct stat self;
  return stat("/proc/self/exe", &self) == 0 && self.st_dev == st.st_dev && self.st_ino == st.st_ino;
}

FILE* StreamOf(int fd, int& error) {
  if (fd < 0) return error = errno, nullptr;
  FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    error = errno;
    close(fd);
  }
  return stream;
}

// The path that names an open descriptor's file.
std::string SelfPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A unique name for a temporary file in `folder`: ".orbits-" and six letters.
std::string TemporaryName(const std::string& folder) {
  static unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u;
  char name[16] = ".orbits-";
  for (int i = 8; i < 14; ++i, seed = seed * 1103515245u + 12345u)
    name[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[(seed >> 16) % 36];
  return folder + "/" + name;
}

// Gives the temporary file the permission bits (and owner) a plain write
// would leave: the replaced file's, or those of a new file under the umask.
void GiveMode(int fd, const output_file::Target& target) {
  if (target.kind == output_file::Kind::Regular) {
    (void)!fchown(fd, static_cast<uid_t>(target.owner), static_cast<gid_t>(target.group));
    fchmod(fd, static_cast<mode_t>(target.mode));
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
}

}  // namespace

int output_file::Classify(const std::string& path, Target& target) {
  target = Target{};
  target.path = path;
  target.descriptor = NamedDescriptor(path);
  if (target.descriptor >= 0) {
    target.kind = Kind::InPlace;
    return (fcntl(target.descriptor, F_GETFL) & O_ACCMODE) == O_RDONLY ? kReadOnlyDescriptor : 0;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return errno;
    target.path = FollowLinks(path);  // a dangling link: its target is made
    if (target.path.empty()) return errno;
    target.kind = Kind::New;
    return 0;
  }
  if (S_ISDIR(st.st_mode)) {
    target.kind = Kind::Directory;
    return 0;
  }
  if (!S_ISREG(st.st_mode)) {
    target.kind = Kind::InPlace;
    target.socket = S_ISSOCK(st.st_mode);
    return 0;
  }
  // A regular file is written only where a plain write could change it:
  // opening it for writing (not cutting it) asks the system itself, which
  // knows about permissions, read-only mounts, append-only and immutable
  // files and running programs.
  if (IsThisProgram(st)) return ETXTBSY;
  const int probe = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (probe < 0) return errno;
  close(probe);
  target.path = FollowLinks(path);
  if (target.path.empty()) return errno;
  target.kind = CanReplace(Folder(target.path), st) ? Kind::Regular : Kind::Overwrite;
  target.mode = st.st_mode & 07777;
  target.owner = static_cast<long>(st.st_uid);
  target.group = static_cast<long>(st.st_gid);
  return 0;
}

FILE* output_file::OpenStandardOutput(int& error) { return StreamOf(dup(STDOUT_FILENO), error); }

FILE* output_file::OpenInPlace(const Target& target, int& error) {
  // The open descriptor itself (dup shares its offset and append mode).
  if (target.descriptor >= 0) return StreamOf(fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3), error);
  if (!target.socket) return StreamOf(open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC), error);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (target.path.size() >= sizeof address.sun_path) return error = ENAMETOOLONG, nullptr;
  std::memcpy(address.sun_path, target.path.c_str(), target.path.size() + 1);
  for (const int type : {SOCK_STREAM, SOCK_SEQPACKET}) {
    const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return error = errno, nullptr;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return StreamOf(fd, error);
    error = errno;
    close(fd);
    if (error != EPROTOTYPE) break;
  }
  return nullptr;
}

FILE* output_file::OpenTemporary(const Target& target, int& error) {
  const std::string folder = Folder(target.path);
  if (folder.size() + 16 > PATH_MAX) return error = ENAMETOOLONG, nullptr;
  // Unnamed where the file system allows: nothing is left on any way out.
  // It is named, to be renamed, through /proc/self/fd: without /proc (a
  // chroot, a small container) a named one from the start.
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0 && access(SelfPath(fd).c_str(), F_OK) != 0) {
    close(fd);
    fd = -1;
    errno = EOPNOTSUPP;
  }
  if (fd >= 0) {
    unnamedDescriptor = fd;
    unnamedFolder = folder;
  } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    const std::string name = folder + "/.orbits-XXXXXX";
    std::memcpy(temporaryPath, name.c_str(), name.size() + 1);
    fd = mkostemp(temporaryPath, O_CLOEXEC);
    if (fd < 0) temporaryPath[0] = '\0';
  }
  if (fd < 0) return error = errno, nullptr;
  GiveMode(fd, target);
  FILE* stream = StreamOf(fd, error);
  if (stream == nullptr) RemoveTemporary();
  return stream;
}

int output_file::Settle(FILE* stream) {
  if (fsync(fileno(stream)) != 0) return errno;
  if (unnamedDescriptor < 0) return 0;
  // The unnamed file gets a name beside the target, for the rename that
  // follows the close; a loss between the two leaves that name behind.
  const std::string self = SelfPath(unnamedDescriptor);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName(unnamedFolder);
    std::memcpy(temporaryPath, name.c_str(), name.size() + 1);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporaryPath, AT_SYMLINK_FOLLOW) == 0) {
      unnamedDescriptor = -1;
      return 0;
    }
    if (errno != EEXIST) break;
  }
  const int e = errno;
  temporaryPath[0] = '\0';
  return e;
}

int output_file::MoveTemporaryOver(const std::string& target) {
  return std::rename(temporaryPath, target.c_str()) == 0 ? 0 : errno;
}

void output_file::RemoveTemporary() {
  if (temporaryPath[0] != '\0') unlink(temporaryPath);
  temporaryPath[0] = '\0';
  unnamedDescriptor = -1;  // closed with its stream; the system drops the file
}

void output_file::ForgetTemporary() {
  temporaryPath[0] = '\0';
  unnamedDescriptor = -1;
}

bool output_file::IsTerminal(FILE* stream) { return isatty(fileno(stream)) == 1; }

int output_file::CutToPosition(FILE* stream) {
  const off_t at = ftello(stream);
  if (at < 0) return errno;
  return ftruncate(fileno(stream), at) == 0 ? 0 : errno;
}
