// A preloaded library for tests: every allocation larger than
// ORBITS_FAIL_ALLOCATIONS_OVER bytes fails (null, ENOMEM), as it would on a
// machine short of memory; smaller ones go to the C library as usual.
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

static bool TooLarge(size_t size) {
  static size_t limit = [] {
    const char* text = getenv("ORBITS_FAIL_ALLOCATIONS_OVER");
    return text != nullptr ? static_cast<size_t>(strtoull(text, nullptr, 10)) : static_cast<size_t>(-1);
  }();
  if (size <= limit) return false;
  errno = ENOMEM;
  return true;
}

void* malloc(size_t size) { return TooLarge(size) ? nullptr : __libc_malloc(size); }
void* calloc(size_t count, size_t size) {
  return count != 0 && TooLarge(count * size) ? nullptr : __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) { return TooLarge(size) ? nullptr : __libc_realloc(p, size); }
void* memalign(size_t alignment, size_t size) { return TooLarge(size) ? nullptr : __libc_memalign(alignment, size); }
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (TooLarge(size)) return ENOMEM;
  *out = __libc_memalign(alignment, size);
  return *out != nullptr ? 0 : ENOMEM;
}
}
