// OutputFile on POSIX: what a path names, found by asking the system about
// the path itself (stat follows every link), and the ways of opening it.
//   /dev/stdout, /dev/stderr, /dev/fd/N   the descriptor already open, as it
//                                         is (appending where it appends)
//   a regular file, or nothing yet        an unnamed temporary file in the
//                                         same folder (O_TMPFILE), named only
//                                         to be renamed over the target; where
//                                         the file system has none, a named
//                                         one (mkostemp)
//   a file whose folder we cannot change  an unnamed temporary file in
//                                         $TMPDIR (or /tmp), copied over the
//                                         target once whole
//   a socket                              connected to and written
//   anything else (device, FIFO)          opened and written in place
#include "tools/orbits/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/runtime.h"
#include "tools/orbits/output_file_system.h"

namespace {

// The temporary file being written, for the exit hook and the move; empty
// while it has no name. A name is stored here only once its file is ours:
// the hook must never remove another process's file.
char temporaryPath[PATH_MAX + 1];
// An unnamed temporary file's descriptor and folder, until it is named;
// -1 otherwise.
int unnamedDescriptor = -1;
std::string unnamedFolder;
// The file written over, open for writing since the output was opened, until
// the staged output has been copied over it; -1 otherwise.
volatile int stagingTarget = -1;

// Stores a name that is now ours for the exit hook and the move.
void KeepTemporaryName(const char* name) {
  const std::size_t length = std::strlen(name);
  std::memcpy(temporaryPath, name, length + 1);
}

// A named temporary file made from `pattern` (ending in XXXXXX, changed in
// place to the name made): its descriptor, or -1 with errno.
int MakeNamedTemporary(char* pattern) {
  const int fd = mkostemp(pattern, O_CLOEXEC);
  if (fd >= 0) KeepTemporaryName(pattern);
  return fd;
}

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
    std::string name = folder + "/.orbits-XXXXXX";
    fd = MakeNamedTemporary(name.data());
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
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      KeepTemporaryName(name.c_str());
      unnamedDescriptor = -1;
      return 0;
    }
    if (errno != EEXIST) break;
  }
  return errno;
}

int output_file::MoveTemporaryOver(const std::string& target) {
  return std::rename(temporaryPath, target.c_str()) == 0 ? 0 : errno;
}

void output_file::RemoveTemporary() {
  if (temporaryPath[0] != '\0') unlink(temporaryPath);
  temporaryPath[0] = '\0';
  unnamedDescriptor = -1;  // closed with its stream; the system drops the file
  const int target = stagingTarget;
  stagingTarget = -1;
  if (target >= 0) close(target);
}

void output_file::ForgetTemporary() {
  temporaryPath[0] = '\0';
  unnamedDescriptor = -1;
}

bool output_file::IsTerminal(FILE* stream) { return isatty(fileno(stream)) == 1; }

long long output_file::WritePosition(FILE* stream) {
  const int fd = fileno(stream);
  struct stat st;
  if (fcntl(fd, F_GETFL) & O_APPEND) return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
  return lseek(fd, 0, SEEK_CUR);  // -1 (ESPIPE) for a pipe, a socket, a terminal
}

FILE* output_file::OpenStaging(const Target& target, int& error) {
  const int fd = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return error = errno, nullptr;
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder != '/') folder = "/tmp";
  int staged = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (staged < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A named one, unnamed at once: a loss in between leaves its name to the
    // exit hook.
    std::string name = std::string(folder) + "/.orbits-XXXXXX";
    staged = MakeNamedTemporary(name.data());
    if (staged >= 0) RemoveTemporary();
  }
  if (staged < 0) {
    close(fd);
    return error = kNoStaging, nullptr;
  }
  stagingTarget = fd;
  FILE* stream = StreamOf(staged, error);
  if (stream == nullptr) RemoveTemporary();
  return stream;
}

namespace {

// Holds every signal that would end the process (those a fault raises
// aside) while it lives: they take effect, exit hooks and all, once it ends.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// Makes room for `size` bytes in the file on fd, its length and bytes as
// they are: after this no write within the size finds the disk full. Where
// the file system reserves nothing, the free space it reports must do.
int Reserve(int fd, off_t size) {
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  struct stat st;
  struct statvfs fs;
  if (fstat(fd, &st) != 0 || fstatvfs(fd, &fs) != 0) return errno;
  const unsigned long long growth = size > st.st_size ? static_cast<unsigned long long>(size - st.st_size) : 0;
  return growth <= static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize ? 0 : ENOSPC;
}

// Copies [0, size) of `from` over the start of `to`.
int CopyBytes(int from, int to, off_t size) {
  static char buffer[1 << 16];
  for (off_t at = 0; at < size;) {
    const ssize_t n = pread(from, buffer, static_cast<std::size_t>(std::min<off_t>(size - at, sizeof buffer)), at);
    if (n <= 0) return n < 0 ? errno : EIO;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = pwrite(to, buffer + done, static_cast<std::size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : EIO;
      done += w;
    }
    at += n;
  }
  return 0;
}

}  // namespace

int output_file::CopyOver(FILE* staged) {
  const int from = fileno(staged), to = stagingTarget;
  const off_t size = lseek(from, 0, SEEK_END);
  int e = size < 0 ? errno : Reserve(to, size);
  if (e == 0) {
    const EndingSignalsHeld held;
    e = CopyBytes(from, to, size);
    if (e == 0 && ftruncate(to, size) != 0) e = errno;
    if (e == 0 && fsync(to) != 0) e = errno;
  }
  RemoveTemporary();
  return e;
}
