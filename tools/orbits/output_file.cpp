// OutputFile, the same on every system: the path classified, then opened in
// place, through a temporary file beside it, or staged elsewhere; the finish
// flushed, synced and, for a file that is replaced, moved into place (for
// one written over, copied over it); or dropped, its temporary file removed.
// The system's part is in output_file_system.h.
#include "tools/orbits/output_file.h"

#include <cerrno>
#include <cstring>

#include "runtime/runtime.h"
#include "tools/orbits/output_file_system.h"

std::string output_file::Reason(const std::string& path, int error) {
  // The tool's own codes get their own wording and the rest go through strerror; an error of 0 is
  // read as EIO, so a failure never prints the text for success.
  const char* why = error == kReadOnlyDescriptor ? "it is open for reading only"
                    : error == kInvalidName      ? "not a valid file name here"
                    : error == kTerminal         ? "it is a terminal (a picture is not text: name a file, or send it "
                                                   "into a pipe)"
                    : error == kNoStaging        ? "its folder cannot be written, so it is made whole first in a "
                                                   "temporary file in $TMPDIR (or /tmp), and none can be made there"
                                                 : std::strerror(error != 0 ? error : EIO);
  return "cannot write '" + path + "': " + why;
}

bool OutputFile::Open(const std::string& path, std::string& error) {
  using output_file::Kind;
  // Registered once however often Open runs, so a temporary file left on any way out is removed.
  runtime::AddExitHookOnce(output_file::RemoveTemporary);
  // All state is reset first, so a failed or abandoned object can open again.
  path_ = target_ = path;
  replacing_ = overwriting_ = false;
  int e = 0;
  start_ = size_ = -1;
  if (path == "-") {
    if (runtime::IsTerminal(runtime::kStandardOutput)) {
      error = "standard output is a terminal: name a file with --output, or send it into a pipe or file";
      return false;
    }
    if (runtime::ClosedAtStart(runtime::kStandardOutput)) e = EBADF;
    // With the picture on standard output, run-time reports move to standard error so they do not
    // mix with its bytes.
    runtime::SetReportDescriptor(runtime::kStandardError);  // standard output carries the picture
    if (e == 0) stream_ = output_file::OpenStandardOutput(e);
  } else {
    output_file::Target target;
    e = output_file::Classify(path, target);
    // target_ takes the path with its links followed, so the rename in Commit replaces the file
    // the link names, not the link itself.
    target_ = target.path;
    if (e == 0 && target.kind == Kind::Directory) e = EISDIR;
    if (e == 0 && target.descriptor >= 0 && runtime::ClosedAtStart(target.descriptor)) e = EBADF;
    // Naming standard output by a path such as /dev/stdout moves the reports as well.
    if (target.descriptor == runtime::kStandardOutput) runtime::SetReportDescriptor(runtime::kStandardError);
    if (e == 0 && target.kind == Kind::InPlace) stream_ = output_file::OpenInPlace(target, e);
    if (e == 0 && target.kind == Kind::Overwrite) {
      stream_ = output_file::OpenStaging(target, e);
      // The flag is set only when a stream was made, so Abandon removes only a staging file that
      // actually exists.
      overwriting_ = stream_ != nullptr;
    }
    if (e == 0 && (target.kind == Kind::New || target.kind == Kind::Regular)) {
      stream_ = output_file::OpenTemporary(target, e);
      replacing_ = stream_ != nullptr;
    }
    // A terminal by any name (/dev/tty, /dev/stdout, CON) takes no picture.
    if (stream_ != nullptr && output_file::IsTerminal(stream_)) e = output_file::kTerminal;
  }
  if (stream_ != nullptr && e == 0) {
    // The start is recorded because an appending descriptor may begin past 0; Commit's size is the
    // end minus this start.
    start_ = output_file::WritePosition(stream_);
    return true;
  }
  // Any failure closes what was opened and removes the temporary file before the reason is built.
  Abandon();
  error = output_file::Reason(path, e);
  return false;
}

bool OutputFile::Commit(std::string& error) {
  // Committing with no open stream reports EBADF.
  if (stream_ == nullptr) return error = output_file::Reason(path_, EBADF), false;
  int e = 0;
  // errno can be 0 when ferror was set by an earlier failed write, so EIO stands in for it.
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) e = errno != 0 ? errno : EIO;
  const long long end = output_file::WritePosition(stream_);
  // Start 0 and end 4096 give 4096; an unknown position (-1) or an end before the start gives -1.
  size_ = start_ >= 0 && end >= start_ ? end - start_ : -1;
  if (e == 0 && overwriting_) e = output_file::CopyOver(stream_);
  if (e == 0 && replacing_) e = output_file::Settle(stream_);
  // The stream is closed even after an error, but only the first error found is kept.
  if (std::fclose(stream_) != 0 && e == 0) e = errno;
  stream_ = nullptr;
  // The rename comes last, after the sync and the close, so the target is replaced only by a
  // whole, synced file.
  if (e == 0 && replacing_) e = output_file::MoveTemporaryOver(target_);
  if (e != 0) {
    Abandon();
    error = output_file::Reason(path_, e);
    return false;
  }
  // Clearing the temporary name stops the exit hook from deleting anything under that name after
  // the move.
  output_file::ForgetTemporary();
  replacing_ = overwriting_ = false;
  return true;
}

// A second call finds the stream null and both flags cleared, so it does nothing; the destructor
// relies on this after Commit.
void OutputFile::Abandon() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (replacing_ || overwriting_) output_file::RemoveTemporary();
  replacing_ = overwriting_ = false;
}
