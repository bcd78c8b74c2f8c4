// Test support: a death test's output matched with std::regex (ECMAScript),
// the same on every platform; GoogleTest's own regular expressions differ
// between systems (on Windows they have no repetition counts or groups).
// The matcher is compiled once, in std_regex.cpp: <regex> is slow to build.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Matches a text that contains a match of the pattern.
::testing::Matcher<const std::string&> MatchesStdRegex(const std::string& pattern);
// The text with every match of the pattern taken out.
std::string RemoveStdRegex(const std::string& text, const std::string& pattern);
