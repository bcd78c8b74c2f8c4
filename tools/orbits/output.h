// Output: a tool's standard output through one fixed buffer.
//
// The buffer's whole lines are written by an exit hook too, so that what was
// written before a run-time error stop reaches standard output ahead of the
// report, and output that a signal cuts short ends with a whole line.
#pragma once

#include <cstddef>

namespace output {

void Start();  // registers the flush on every way out
void Write(const char* text, std::size_t length);
void Put(char c);
void Flush();
// True once a write has failed: a caller with more to write can stop.
bool Failed();
// Flushes; 0 when everything reached standard output, else says why and gives 1.
int Finish();

}  // namespace output
