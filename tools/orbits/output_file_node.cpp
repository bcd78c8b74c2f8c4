// OutputFile under node (the web build's tool): what a path names, found by
// asking node's file system about the path itself, and the ways of opening
// it. The C library's files are Emscripten's emulation, which cannot
// duplicate a standard stream and writes every file at a position, which a
// pipe or FIFO refuses; so every stream here writes to a descriptor of the
// process's own through runtime::WriteAll, where it stands:
//   "-", /dev/stdout, /dev/stderr, /dev/fd/N   the descriptor already open, as
//                                         it is (appending where it appends)
//   a regular file, or nothing yet        a temporary file in the same folder,
//                                         named (.orbits-XXXXXX) from the
//                                         start: node makes no unnamed file
//   a file whose folder we cannot change  a temporary file in $TMPDIR (or
//                                         /tmp), its name removed at once,
//                                         copied over the target once whole
//   anything else (device, FIFO)          opened and written in place; node
//                                         cannot connect to a socket, whose
//                                         opening fails
// The running program is node itself and the script it runs, which holds the
// module: both are refused, as a plain write to a running program is.
#include <emscripten.h>
#include <fcntl.h>
#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "runtime/node.h"
#include "runtime/runtime.h"
#include "tools/orbits/output_file_system.h"

namespace {

using output_file::Kind;

// The kinds in the order ClassifyUnderNode numbers them.
constexpr Kind kKinds[] = {Kind::New, Kind::Regular, Kind::Overwrite, Kind::InPlace, Kind::Directory};

// What node says of `name`, into facts[] in the order of Target's fields:
// the kind (an index in kKinds), the permission bits, owner and group of a
// file replaced, the descriptor the name reaches (-1 for none), whether it is
// a socket; the path with its links followed into `followed`. 0, or the
// errno value of why a plain write could not change it.
EM_JS(int, ClassifyUnderNode, (const char* name, int* facts, char* followed, int room), {
  var fs = require("fs");
  var c = fs.constants;
  var path = UTF8ToString(name);
  var fact = function(i, value) { HEAP32[(facts >> 2) + i] = value; };
  // The path with its symbolic links followed to what they name, which may
  // not exist yet: a dangling link names the file to make.
  var follow = function(p) {
    for (var hops = 0; hops < 40; ++hops) {
      try {
        if (!fs.lstatSync(p).isSymbolicLink()) return p;
      } catch (e) {
        return p;
      }
      var to = fs.readlinkSync(p);
      p = to[0] == "/" ? to : p.slice(0, p.lastIndexOf("/") + 1) + to;
    }
    throw {code : "ELOOP"};
  };
  fact(0, 0);
  fact(4, -1);
  fact(5, 0);
  stringToUTF8(path, followed, room);
  try {
    // The system's descriptor folders name a descriptor already open.
    var named = new RegExp("^/dev/std(out|err)$|^/(?:dev|proc/self)/fd/([0-9]{1,9})$").exec(path);
    var fd = !named ? -1 : named[1] == "out" ? 1 : named[1] == "err" ? 2 : Number(named[2]);
    try {
      if (fd >= 0 && fs.fstatSync(fd)) {
        fact(0, 3);
        fact(4, fd);
        return 0;
      }
    } catch (e) {
    }
    var st = fs.statSync(path, {throwIfNoEntry : false});
    if (!st) {
      stringToUTF8(follow(path), followed, room);
      return 0;
    }
    if (!st.isFile()) {
      fact(0, st.isDirectory() ? 4 : 3);
      fact(5, st.isSocket() ? 1 : 0);
      return 0;
    }
    var self = [ process.execPath, __filename ].map(function(p) { return fs.statSync(p); });
    if (self.some(function(s) { return s.dev == st.dev && s.ino == st.ino; })) return ERRNO_CODES.ETXTBSY;
    // Opening it for writing (not cutting it) asks the system itself, which
    // knows about permissions, read-only mounts, append-only files.
    fs.closeSync(fs.openSync(path, c.O_WRONLY | c.O_NOCTTY | c.O_NONBLOCK));
    var target = follow(path);
    var folder = require("path").dirname(target);
    // A rename there can put a new file in its place: the folder is writable
    // and, when sticky (/tmp), the file or the folder is this user's.
    var me = process.geteuid();
    var replace = false;
    try {
      fs.accessSync(folder, c.W_OK | c.X_OK);
      var dir = fs.statSync(folder);
      replace = !(dir.mode & 0o1000) || me == 0 || st.uid == me || dir.uid == me;
    } catch (e) {
    }
    fact(0, replace ? 1 : 2);
    fact(1, st.mode & 0o7777);
    fact(2, st.uid);
    fact(3, st.gid);
    stringToUTF8(target, followed, room);
    return 0;
  } catch (e) {
    return ERRNO_CODES[e.code] || ERRNO_CODES.EIO;
  }
});

// Opens `path` for writing: node's descriptor, or an errno value negated.
EM_JS(int, OpenUnderNode, (const char* path), {
  var c = require("fs").constants;
  try {
    return require("fs").openSync(UTF8ToString(path), c.O_WRONLY | c.O_NOCTTY);
  } catch (e) {
    return -(ERRNO_CODES[e.code] || ERRNO_CODES.EIO);
  }
});

// Makes a new file .orbits-XXXXXX in `folder`, its name into `name`, with the
// permission bits a plain write would leave: the replaced file's `mode` (and
// owner, where allowed), or for a new file (mode -1) those the umask leaves.
// Node's descriptor, or an errno value negated.
EM_JS(int, OpenTemporaryUnderNode, (const char* folder, int mode, int owner, int group, char* name, int room), {
  var fs = require("fs");
  var c = fs.constants;
  for (var attempt = 1;; ++attempt) {
    var path = UTF8ToString(folder) + "/.orbits-" + Math.random().toString(36).slice(2, 8).padEnd(6, "0");
    try {
      var fd = fs.openSync(path, c.O_WRONLY | c.O_CREAT | c.O_EXCL, mode < 0 ? 0o666 : 0o600);
    } catch (e) {
      if (e.code == "EEXIST" && attempt < 100) continue;
      return -(ERRNO_CODES[e.code] || ERRNO_CODES.EIO);
    }
    stringToUTF8(path, name, room);
    if (mode >= 0) {
      try {
        fs.fchownSync(fd, owner, group);
      } catch (e) {
      }
      try {
        fs.fchmodSync(fd, mode);
      } catch (e) {
      }
    }
    return fd;
  }
});

// Makes the file a written-over output is made whole in first: in $TMPDIR
// (or /tmp), readable and writable, its name removed at once. Node's
// descriptor, or an errno value negated.
EM_JS(int, OpenStagingUnderNode, (), {
  var fs = require("fs");
  var c = fs.constants;
  var folder = process.env.TMPDIR && process.env.TMPDIR[0] == "/" ? process.env.TMPDIR : "/tmp";
  for (var attempt = 1;; ++attempt) {
    var path = folder + "/.orbits-" + Math.random().toString(36).slice(2, 8).padEnd(6, "0");
    try {
      var fd = fs.openSync(path, c.O_RDWR | c.O_CREAT | c.O_EXCL, 0o600);
    } catch (e) {
      if (e.code == "EEXIST" && attempt < 100) continue;
      return -(ERRNO_CODES[e.code] || ERRNO_CODES.EIO);
    }
    try {
      fs.unlinkSync(path);
    } catch (e) {
    }
    return fd;
  }
});

// Copies the `size` bytes of `from` over the start of `to` (the file at
// `path`), once the file system has room for them, then cuts `to` to that
// length and syncs it: 0, or an errno value (ENOSPC before a byte is written).
EM_JS(int, CopyOverUnderNode, (int from, int to, const char* path, double size), {
  var fs = require("fs");
  try {
    var growth = size - fs.fstatSync(to).size;
    if (growth > 0 && fs.statfsSync) {
      var space = fs.statfsSync(UTF8ToString(path));
      if (space.bavail * space.bsize < growth) return ERRNO_CODES.ENOSPC;
    }
    var buffer = Buffer.alloc(1 << 16);
    for (var at = 0; at < size;) {
      var n = fs.readSync(from, buffer, 0, Math.min(buffer.length, size - at), at);
      if (n <= 0) return ERRNO_CODES.EIO;
      for (var done = 0; done < n;) done += fs.writeSync(to, buffer, done, n - done, at + done);
      at += n;
    }
    fs.ftruncateSync(to, size);
    fs.fsyncSync(to);
    return 0;
  } catch (e) {
    return ERRNO_CODES[e.code] || ERRNO_CODES.EIO;
  }
});

// One of node's calls on a descriptor (fsyncSync; ftruncateSync, to
// `length`; closeSync): 0, or an errno value.
EM_JS(int, DescriptorCall, (const char* call, int fd, double length), {
  try {
    require("fs")[UTF8ToString(call)](fd, length);
    return 0;
  } catch (e) {
    return ERRNO_CODES[e.code] || ERRNO_CODES.EIO;
  }
});
EM_JS(int, RenameUnderNode, (const char* from, const char* to), {
  try {
    require("fs").renameSync(UTF8ToString(from), UTF8ToString(to));
    return 0;
  } catch (e) {
    return ERRNO_CODES[e.code] || ERRNO_CODES.EIO;
  }
});
EM_JS(void, RemoveUnderNode, (const char* path), {
  try {
    require("fs").unlinkSync(UTF8ToString(path));
  } catch (e) {
  }
});

// The one output's descriptor, whether this file opened it (and so closes
// it), and the bytes written to it.
struct Sink {
  int fd = -1;
  bool owned = false;
  long long written = 0;
};
Sink sink;

// The temporary file's name while it exists, for the exit hook and the move.
char temporaryPath[PATH_MAX];
// The file written over, and its path, open since the output was opened,
// until the staged output is copied over it; -1 otherwise.
int stagingTarget = -1;
std::string stagingPath;

ssize_t WriteSink(void*, const char* data, std::size_t size) {
  const int e = runtime::WriteAll(sink.fd, data, size);
  if (e != 0) return errno = e, -1;
  sink.written += static_cast<long long>(size);
  return static_cast<ssize_t>(size);
}

// Where the stream stands: in a file this one made or writes from its start,
// the bytes written; elsewhere (a pipe, a descriptor as it was) unknown.
int SeekSink(void*, off_t* offset, int whence) {
  if (!sink.owned || whence != SEEK_CUR || *offset != 0) return errno = ESPIPE, -1;
  *offset = static_cast<off_t>(sink.written);
  return 0;
}

int CloseSink(void*) {
  const int e = sink.owned ? DescriptorCall("closeSync", sink.fd, 0) : 0;
  sink = Sink{};
  return e == 0 ? 0 : (errno = e, -1);
}

// A stream that writes to node's descriptor `fd` (an errno value negated, on
// failure, which it passes on in `error`).
FILE* StreamOn(int fd, bool owned, int& error) {
  if (fd < 0) return error = -fd, nullptr;
  sink = Sink{fd, owned, 0};
  FILE* stream = fopencookie(nullptr, "wb", {nullptr, WriteSink, SeekSink, CloseSink});
  if (stream == nullptr) {
    error = errno;
    CloseSink(nullptr);
  }
  return stream;
}

}  // namespace

int output_file::Classify(const std::string& path, Target& target) {
  target = Target{};
  int facts[6];
  char followed[PATH_MAX];
  const int e = ClassifyUnderNode(path.c_str(), facts, followed, sizeof followed);
  target.kind = kKinds[facts[0]];
  target.path = followed;
  target.mode = static_cast<unsigned>(facts[1]);
  target.owner = facts[2];
  target.group = facts[3];
  target.descriptor = facts[4];
  target.socket = facts[5] != 0;
  if (e == 0 && target.descriptor >= 0 && runtime::node::AccessMode(target.descriptor) == O_RDONLY)
    return kReadOnlyDescriptor;
  return e;
}

FILE* output_file::OpenStandardOutput(int& error) { return StreamOn(runtime::kStandardOutput, false, error); }

FILE* output_file::OpenInPlace(const Target& target, int& error) {
  if (target.descriptor >= 0) return StreamOn(target.descriptor, false, error);
  return StreamOn(OpenUnderNode(target.path.c_str()), true, error);
}

FILE* output_file::OpenTemporary(const Target& target, int& error) {
  const std::size_t slash = target.path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.path.substr(0, slash);
  if (folder.size() + 16 > sizeof temporaryPath) return error = ENAMETOOLONG, nullptr;
  const bool replacing = target.kind == Kind::Regular;
  const int fd = OpenTemporaryUnderNode(folder.c_str(), replacing ? static_cast<int>(target.mode) : -1,
                                        static_cast<int>(target.owner), static_cast<int>(target.group), temporaryPath,
                                        sizeof temporaryPath);
  FILE* stream = StreamOn(fd, true, error);
  if (stream == nullptr) RemoveTemporary();
  return stream;
}

int output_file::Settle(FILE*) { return DescriptorCall("fsyncSync", sink.fd, 0); }

int output_file::MoveTemporaryOver(const std::string& target) { return RenameUnderNode(temporaryPath, target.c_str()); }

void output_file::RemoveTemporary() {
  if (temporaryPath[0] != '\0') RemoveUnderNode(temporaryPath);
  temporaryPath[0] = '\0';
  if (stagingTarget >= 0) DescriptorCall("closeSync", stagingTarget, 0);
  stagingTarget = -1;
}

void output_file::ForgetTemporary() { temporaryPath[0] = '\0'; }

bool output_file::IsTerminal(FILE*) { return runtime::IsTerminal(sink.fd); }

// The stream counts its own bytes: its position is that count, from 0.
long long output_file::WritePosition(FILE*) { return sink.written; }

FILE* output_file::OpenStaging(const Target& target, int& error) {
  const int fd = OpenUnderNode(target.path.c_str());
  if (fd < 0) return error = -fd, nullptr;
  FILE* stream = StreamOn(OpenStagingUnderNode(), true, error);
  if (stream == nullptr) {
    DescriptorCall("closeSync", fd, 0);
    return error = kNoStaging, nullptr;
  }
  stagingTarget = fd;
  stagingPath = target.path;
  return stream;
}

// Node holds no signal: one that ends it during the copy ends it there.
int output_file::CopyOver(FILE*) {
  const int e = CopyOverUnderNode(sink.fd, stagingTarget, stagingPath.c_str(), static_cast<double>(sink.written));
  RemoveTemporary();
  return e;
}
