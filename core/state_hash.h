// A trajectory's fingerprint: FNV-1a over the binary64 bits of every
// component of every state, in order (each component's eight bytes, least
// significant first). tests/golden/trajectories.txt holds it for 10^5 steps
// of every program; `orbits trace --format hash` prints it as it goes, and
// the web page's check of a browser computes it there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/model.h"

class StateHash {
 public:
  void Add(double d) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i) value_ = (value_ ^ ((bits >> (8 * i)) & 0xFF)) * 0x100000001B3;
  }

  template <Model M>
  void Add(const ModelState<M>& s) {
    for (ComponentIndex i = 1; i <= ModelConstants<M>::N; ++i) Add(s[i]);
  }

  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xCBF29CE484222325;
};

// One line of a fingerprint trace, as `orbits trace --format hash` prints it
// and the web page's check reads it: "PASS HASH\n", the hash in 16 hex
// digits. Gives the line's length.
using FingerprintLine = char[48];
inline std::size_t WriteFingerprintLine(FingerprintLine& line, std::uint64_t pass, const StateHash& h) {
  return static_cast<std::size_t>(std::snprintf(line, sizeof line, "%llu %016llx\n",
                                                static_cast<unsigned long long>(pass),
                                                static_cast<unsigned long long>(h.value())));
}
