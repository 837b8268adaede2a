#pragma once
// Names that Kubernetes accepts, made from the names of our files.
#include <cstddef>
#include <set>
#include <string>
#include <string_view>

/// Longest object name that is also a DNS label (Services need one).
constexpr size_t MaxLabelNameChars = 63;

/// Text as a DNS label of at most MaxChars characters: lower case letters, digits and
/// inner dashes, starting with a letter (Fallback when nothing of Text is left).
std::string DnsLabel(std::string_view Text, size_t MaxChars, std::string_view Fallback);

/// Text as a key of a ConfigMap: every character other than letters, digits, '-', '_'
/// and '.' becomes '_'.
std::string ConfigMapKey(std::string_view Text);

/// Name itself when Taken does not hold it, else the first of Name-2, Name-3, ... that it
/// does not hold; the result is added to Taken.
std::string UniqueName(const std::string& Name, std::set<std::string>& Taken);
