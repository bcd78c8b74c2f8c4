// soft::U128 and soft::I128 as the compiler's own 128-bit integers, on
// targets that have them (GCC and Clang on 64-bit processors): the software
// type's fast arithmetic. The build picks this header or wide_portable.h.
#pragma once

namespace soft {
using U128 = unsigned __int128;
using I128 = __int128;
}  // namespace soft
