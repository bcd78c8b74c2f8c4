// Test support: the std::regex matcher of std_regex.h.
#include "tests/support/std_regex.h"

#include <ostream>
#include <regex>
#include <utility>

namespace {

class StdRegexMatcher : public ::testing::MatcherInterface<const std::string&> {
 public:
  // regex_ is compiled from text_ rather than from the moved-from pattern, which works only
  // because text_ is declared before regex_; swapping the two fields would compile it from a
  // moved-from string.
  explicit StdRegexMatcher(std::string pattern) : text_(std::move(pattern)), regex_(text_) {}
  bool MatchAndExplain(const std::string& s, ::testing::MatchResultListener*) const override {
    // regex_search rather than regex_match, so a match anywhere in the text is enough and the
    // pattern needs no surrounding .*
    return std::regex_search(s, regex_);
  }
  void DescribeTo(std::ostream* os) const override { *os << "contains a match of " << text_; }

 private:
  std::string text_;
  std::regex regex_;
};

}  // namespace

::testing::Matcher<const std::string&> MatchesStdRegex(const std::string& pattern) {
  return ::testing::MakeMatcher(new StdRegexMatcher(pattern));
}

std::string RemoveStdRegex(const std::string& text, const std::string& pattern) {
  return std::regex_replace(text, std::regex(pattern), "");
}
