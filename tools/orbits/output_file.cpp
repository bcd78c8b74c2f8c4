// OutputFile, the same on every system: the path classified, then opened in
// place or through a temporary file; the finish flushed, synced and, for a
// file that is replaced, moved into place; or dropped, its temporary file
// removed. The system's part is in output_file_system.h.
#include "tools/orbits/output_file.h"

#include <cerrno>
#include <cstring>

#include "runtime/runtime.h"
#include "tools/orbits/output_file_system.h"

std::string output_file::Reason(const std::string& path, int error) {
  const char* why = error == kReadOnlyDescriptor ? "it is open for reading only"
                    : error == kInvalidName      ? "not a valid file name here"
                    : error == kTerminal         ? "it is a terminal (a picture is not text: name a file, or send it "
                                                   "into a pipe)"
                                                 : std::strerror(error != 0 ? error : EIO);
  return "cannot write '" + path + "': " + why;
}

bool OutputFile::Open(const std::string& path, std::string& error) {
  using output_file::Kind;
  runtime::AddExitHookOnce(output_file::RemoveTemporary);
  path_ = target_ = path;
  replacing_ = false;
  int e = 0;
  size_ = -1;
  cutAtEnd_ = false;
  if (path == "-") {
    if (runtime::IsTerminal(runtime::kStandardOutput)) {
      error = "standard output is a terminal: name a file with --output, or send it into a pipe or file";
      return false;
    }
    if (runtime::ClosedAtStart(runtime::kStandardOutput)) e = EBADF;
    runtime::SetReportDescriptor(runtime::kStandardError);  // standard output carries the picture
    if (e == 0) stream_ = output_file::OpenStandardOutput(e);
  } else {
    output_file::Target target;
    e = output_file::Classify(path, target);
    target_ = target.path;
    if (e == 0 && target.kind == Kind::Directory) e = EISDIR;
    if (e == 0 && target.descriptor >= 0 && runtime::ClosedAtStart(target.descriptor)) e = EBADF;
    if (target.descriptor == runtime::kStandardOutput) runtime::SetReportDescriptor(runtime::kStandardError);
    if (e == 0 && (target.kind == Kind::InPlace || target.kind == Kind::Overwrite))
      stream_ = output_file::OpenInPlace(target, e);
    cutAtEnd_ = target.kind == Kind::Overwrite;
    if (e == 0 && (target.kind == Kind::New || target.kind == Kind::Regular)) {
      stream_ = output_file::OpenTemporary(target, e);
      replacing_ = stream_ != nullptr;
    }
    // A terminal by any name (/dev/tty, /dev/stdout, CON) takes no picture.
    if (stream_ != nullptr && output_file::IsTerminal(stream_)) e = output_file::kTerminal;
  }
  if (stream_ != nullptr && e == 0) return true;
  Abandon();
  error = output_file::Reason(path, e);
  return false;
}

bool OutputFile::Commit(std::string& error) {
  if (stream_ == nullptr) return error = output_file::Reason(path_, EBADF), false;
  int e = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) e = errno != 0 ? errno : EIO;
  size_ = std::ftell(stream_);
  if (e == 0 && cutAtEnd_) e = output_file::CutToPosition(stream_);
  if (e == 0 && replacing_) e = output_file::Settle(stream_);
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
