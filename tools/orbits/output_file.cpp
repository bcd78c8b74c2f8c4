// OutputFile's finish, the same on every system: flushed, synced and, for a
// file that is replaced, moved into place; or dropped, its temporary file
// removed.
#include "tools/orbits/output_file.h"

#include <cerrno>
#include <cstring>

#include "tools/orbits/output_file_system.h"

std::string output_file::Reason(const std::string& path, int error) {
  return "cannot write '" + path + "': " + std::strerror(error != 0 ? error : EIO);
}

bool OutputFile::Commit(std::string& error) {
  if (stream_ == nullptr) return error = output_file::Reason(path_, EBADF), false;
  int e = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) e = errno != 0 ? errno : EIO;
  if (e == 0 && replacing_) e = output_file::SyncToDisk(stream_);
  if (std::fclose(stream_) != 0 && e == 0) e = errno;
  stream_ = nullptr;
  if (e == 0 && replacing_) e = output_file::MoveTemporaryOver(target_);
  if (e != 0) {
    Abandon();
    error = output_file::Reason(path_, e);
    return false;
  }
  output_file::ForgetTemporary();
  return true;
}

void OutputFile::Abandon() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (replacing_) output_file::RemoveTemporary();
  replacing_ = false;
}
