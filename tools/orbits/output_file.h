// Where the tool writes a file it makes (a picture), by what the path is:
//   "-"                       standard output (refused when it is a terminal)
//   a regular file, or none   whole or not at all: a failed or interrupted
//                             run leaves the file as it was. Written to a
//                             temporary file in the same folder, synced, then
//                             renamed over it in one step; an existing file
//                             keeps its permission bits (and owner, where
//                             allowed). A file a plain write could not change
//                             (read-only, append-only, the running program)
//                             is refused. One a plain write may change but
//                             that cannot be replaced (its folder is not
//                             writable, or sticky and the file someone
//                             else's) is made whole in a temporary file
//                             elsewhere, then copied over it, its space
//                             reserved first and the signals that end the
//                             process held while the bytes go in.
//   a symbolic link           followed: its target is the file replaced
//   anything else             (a device, FIFO, socket, pipe, an open
//                             descriptor such as /dev/stdout) written in
//                             place as the work goes; a terminal, by any
//                             name, is refused
// All of this is decided when the output is opened, before any work.
// The temporary file is removed on every way out, signals and the run-time
// error stop included (a runtime exit hook); where the system makes it
// unnamed, even a SIGKILL leaves nothing. One output at a time.
#pragma once

#include <cstdio>
#include <string>

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Abandon(); }

  // Opens the output. False, with the reason in `error`, when it cannot.
  bool Open(const std::string& path, std::string& error);
  FILE* stream() const { return stream_; }
  // Finishes it: flushed, synced and, for a file that is replaced, renamed
  // into place. False, with the reason, when any of that failed.
  bool Commit(std::string& error);
  // Drops what was written: the temporary file is removed.
  void Abandon();
  // After Commit: how many bytes this output wrote, -1 where it cannot
  // tell (a pipe).
  long long size() const { return size_; }

 private:
  std::string path_;    // as given, for messages
  std::string target_;  // the file written or replaced, links followed
  FILE* stream_ = nullptr;
  bool replacing_ = false;    // a temporary file renamed over the target
  bool overwriting_ = false;  // a staged file copied over the target
  long long start_ = -1;      // where the first byte landed, -1 where unknown
  long long size_ = -1;
};
