// Where the tool writes a file it makes, on Windows. As on POSIX: "-" is
// standard output; a device or pipe (NUL, CON, \\.\pipe\...) is written in
// place; anything else is written to a temporary file in the same folder,
// flushed to the disk, then moved over the target in one step. Windows has no
// permission bits to keep: the replaced file's own attributes go with it.
#include "tools/orbits/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "runtime/runtime.h"
#include "tools/orbits/output_file_system.h"

namespace {

using output_file::Kind;

// The temporary file being written, for the exit hook; empty when none. A
// name is stored here only once its file is ours: the hook must never remove
// another process's file.
char temporaryPath[4 * MAX_PATH];

// The folder part of a path, with its separator: "" for the current folder,
// "C:" for the current folder of drive C.
std::string FolderPrefix(const std::string& path) {
  const std::size_t end = path.find_last_of("/\\:");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return output_file::kInvalidName;
    default:
      return EIO;
  }
}

// True when `path` names something that is not a file on a disk: a device
// or a pipe, written in place.
bool IsDeviceOrPipe(const std::string& path) {
  const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool device = GetFileType(h) != FILE_TYPE_DISK;
  CloseHandle(h);
  return device;
}

// A new temporary file beside `target`, named in temporaryPath.
HANDLE CreateTemporary(const std::string& target) {
  const std::string folder = FolderPrefix(target);
  unsigned seed = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[16] = ".orbits-";
    for (int i = 8; i < 14; ++i, seed = seed * 1103515245u + 12345u)
      name[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[(seed >> 16) % 36];
    const std::string path = folder + name;
    if (path.size() >= sizeof temporaryPath) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return INVALID_HANDLE_VALUE;
    }
    // Shared for deletion: the exit hook can remove it while it is open.
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      std::memcpy(temporaryPath, path.c_str(), path.size() + 1);
      return h;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

FILE* StreamOf(HANDLE h, int& error) {
  if (h == INVALID_HANDLE_VALUE) return error = ErrnoOf(GetLastError()), nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return error = EMFILE, nullptr;
  }
  FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) {
    error = errno;
    _close(fd);
  }
  return stream;
}

// True when the last part of the path has a character no Windows file name
// may hold (the drive's colon aside): such a name fails only when the file
// is made, after the work.
bool InvalidName(const std::string& path) {
  const std::size_t start = path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1;
  for (std::size_t i = start; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c < 0x20 || std::strchr("<>\"|?*", c) != nullptr) return true;
    if (c == ':' && i != 1) return true;
  }
  return false;
}

}  // namespace

int output_file::Classify(const std::string& path, Target& target) {
  target = Target{};
  target.path = path;
  if (path.rfind("\\\\.\\", 0) != 0 && InvalidName(path)) return kInvalidName;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    target.kind = Kind::Directory;
  else if (IsDeviceOrPipe(path))
    target.kind = Kind::InPlace;
  else if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return EACCES;  // a read-only file: a plain write is refused
  else
    target.kind = attributes == INVALID_FILE_ATTRIBUTES ? Kind::New : Kind::Regular;
  return 0;
}

FILE* output_file::OpenStandardOutput(int& error) {
  const int fd = _dup(runtime::kStandardOutput);
  if (fd < 0) return error = errno, nullptr;
  FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) {
    error = errno;
    _close(fd);
  }
  return stream;
}

FILE* output_file::OpenInPlace(const Target& target, int& error) {
  return StreamOf(CreateFileA(target.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                  error);
}

FILE* output_file::OpenTemporary(const Target& target, int& error) {
  FILE* stream = StreamOf(CreateTemporary(target.path), error);
  if (stream == nullptr) RemoveTemporary();
  return stream;
}

void output_file::RemoveTemporary() {
  if (temporaryPath[0] != '\0') DeleteFileA(temporaryPath);
  temporaryPath[0] = '\0';
}

void output_file::ForgetTemporary() { temporaryPath[0] = '\0'; }

bool output_file::IsTerminal(FILE* stream) { return runtime::IsTerminal(_fileno(stream)); }

long long output_file::WritePosition(FILE* stream) {
  return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)))) == FILE_TYPE_DISK ? _ftelli64(stream)
                                                                                                  : -1;
}

// Windows has no file that may be written but not replaced (Classify never
// says Kind::Overwrite): a file it may write, it replaces.
FILE* output_file::OpenStaging(const Target&, int& error) { return error = ENOSYS, nullptr; }
int output_file::CopyOver(FILE*) { return ENOSYS; }

int output_file::Settle(FILE* stream) {
  return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)))) ? 0 : ErrnoOf(GetLastError());
}

int output_file::MoveTemporaryOver(const std::string& target) {
  return MoveFileExA(temporaryPath, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : ErrnoOf(GetLastError());
}
