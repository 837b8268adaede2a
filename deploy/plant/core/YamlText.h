#pragma once
// Pieces of YAML text for the manifests: scalars written so that every YAML reader takes
// them back as the same string, and file contents as base64.
#include <string>
#include <string_view>

/// Text as a YAML scalar: as it is when it reads back as that string in YAML 1.1 and
/// 1.2 alike (a name, a path, a label value that is no number, boolean or null), else
/// between double quotes with JSON escapes.
std::string YamlScalar(std::string_view Text);

/// Bytes in standard base64 with padding, on one line.
std::string Base64(std::string_view Bytes);
