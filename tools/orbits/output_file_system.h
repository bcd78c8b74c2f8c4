// The system's part of OutputFile (tools/orbits/output_file_posix.cpp or
// output_file_win32.cpp): what a path names, and the ways of opening it.
// OutputFile's Open, Commit and Abandon (tools/orbits/output_file.cpp) are
// the same everywhere and call these in turn.
#pragma once

#include <cstdio>
#include <string>

namespace output_file {

// What an output path names, as the system sees it (links followed).
enum class Kind {
  New,        // nothing yet: a file is made
  Regular,    // a file, replaced whole
  Overwrite,  // a file a plain write may change but that cannot be replaced
              // (its folder is not writable, or is sticky and the file is
              // someone else's): made whole elsewhere first, then copied
              // over it (OpenStaging, CopyOver)
  InPlace,    // anything else that takes writes (a device, FIFO, socket,
              // pipe or an open descriptor): written where it is
  Directory,  // refused
};

struct Target {
  Kind kind = Kind::New;
  std::string path;  // the file made, replaced or written, links followed
  // The system's own facts about it, for the opening that follows.
  unsigned mode = 0;  // a replaced file's permission bits
  long owner = -1;    // and its owner and group, where the system has them
  long group = -1;
  int descriptor = -1;  // an open descriptor the path names (/dev/stdout)
  bool socket = false;  // a socket, reached by connecting
};

// Reasons of the tool's own beside the errno values, for Reason().
inline constexpr int kReadOnlyDescriptor = -2;  // an open descriptor not open for writing
inline constexpr int kInvalidName = -3;         // a name the file system cannot hold
inline constexpr int kTerminal = -4;            // a terminal or console
inline constexpr int kNoStaging = -5;           // no temporary file to make a written-over file in

// Classifies `path` into `target`, deciding before any work whether and how
// it can be written: 0, or the reason it cannot be written at all, as a
// plain write would find it (a link loop, no permission, an append-only
// file, the running program itself, a descriptor open for reading only).
int Classify(const std::string& path, Target& target);

// Each gives a stream, or nullptr with an errno value in `error`.
FILE* OpenStandardOutput(int& error);
FILE* OpenInPlace(const Target& target, int& error);
// A temporary file beside the target, with the permission bits a plain
// write would leave there (the replaced file's, or a new file's).
FILE* OpenTemporary(const Target& target, int& error);

// A file that is written over (Kind::Overwrite): the target is opened for
// writing now, and the stream returned is an unnamed temporary file
// elsewhere ($TMPDIR, else /tmp), where the output is made whole first.
// nullptr with an errno value (or kNoStaging) when either cannot be had.
FILE* OpenStaging(const Target& target, int& error);
// Copies the whole staged output over the target opened by OpenStaging:
// the space is reserved first (a full disk fails here, the old file
// untouched), then the bytes go in with the signals that end the process
// held, and the file is cut to their length last. 0 or an errno value.
int CopyOver(FILE* staged);

// True when the stream writes to a terminal or console.
bool IsTerminal(FILE* stream);

// Where the stream's next byte lands in its file: the end for a stream that
// appends, else its offset; -1 where the output has no position (a pipe).
long long WritePosition(FILE* stream);

// "cannot write 'PATH': REASON", the reason from an errno value or one of
// the tool's own above (portable).
std::string Reason(const std::string& path, int error);

// The temporary file's data on the disk, and the file ready to be moved into
// place once closed: 0 or an errno value.
int Settle(FILE* stream);
// Moves the temporary file over `target` in one step: 0 or an errno value.
int MoveTemporaryOver(const std::string& target);
// Removes the temporary file, if any, and lets go of a target kept open for
// CopyOver (also the exit hook).
void RemoveTemporary();
// The temporary file has become the target: nothing to remove.
void ForgetTemporary();

}  // namespace output_file
