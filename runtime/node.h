// The runtime on the web, for a program that runs under node (the web
// build's tool and tests); runtime/runtime_web.cpp provides it.
//
// Under node, runtime::WriteAll, WriteAllCounted and IsTerminal take the
// process's own descriptors, reached through node's fs and tty modules, and
// write where the descriptor stands (a pipe, FIFO or terminal has no
// position; a file opened for appending is appended to). The C library's
// files are Emscripten's emulation, whose standard streams cannot be
// duplicated and whose files are written at a position, which a pipe or FIFO
// refuses; its descriptors 0, 1 and 2 are node's.
#pragma once

namespace runtime::node {

// True when the module runs under node (false in a page).
bool Present();

// The access mode the process's descriptor `fd` was opened with (O_RDONLY,
// O_WRONLY or O_RDWR), as the system keeps it; -1 where it cannot tell (no
// /proc).
int AccessMode(int fd);

}  // namespace runtime::node
