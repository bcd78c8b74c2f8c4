// Test support: a death test's output matched with std::regex (ECMAScript),
// the same on every platform; GoogleTest's own regular expressions differ
// between systems (on Windows they have no repetition counts or groups).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>

class StdRegexMatcher : public ::testing::MatcherInterface<const std::string&> {
 public:
  explicit StdRegexMatcher(std::string pattern) : text_(std::move(pattern)), regex_(text_) {}
  bool MatchAndExplain(const std::string& s, ::testing::MatchResultListener*) const override {
    return std::regex_search(s, regex_);
  }
  void DescribeTo(std::ostream* os) const override { *os << "contains a match of " << text_; }

 private:
  std::string text_;
  std::regex regex_;
};

inline ::testing::Matcher<const std::string&> MatchesStdRegex(const std::string& pattern) {
  return ::testing::MakeMatcher(new StdRegexMatcher(pattern));
}
