// Names for the cases of a parameterised suite, as ctest and --gtest_filter
// show them: the parameter itself when it is a string ("orbit3d-a" ->
// "orbit3d_a"), else the case's `what`, with every character a test name
// cannot hold made '_'.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

inline std::string AsTestName(std::string_view text) {
  std::string name(text);
  for (char& c : name)
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) c = '_';
  return name;
}

struct CaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    if constexpr (std::is_convertible_v<decltype(info.param), std::string_view>)
      return AsTestName(info.param);
    else
      return AsTestName(info.param.what);
  }
};
