/*
 * Turns free text into names Kubernetes takes, character by character in ASCII, and numbers the
 * ones already in use.
 */
#include "deploy/plant/core/KubernetesNames.h"

namespace {

bool LowerOrDigit(char C)
{
    return (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9');
}

} // namespace

std::string DnsLabel(std::string_view Text, size_t MaxChars, std::string_view Fallback)
{
    std::string label;
    bool gap = false;
    for (char c : Text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (!LowerOrDigit(c)) {
            gap = true;
            continue;
        }
        if (label.empty() && !(c >= 'a' && c <= 'z'))
            continue;
        // A run of refused characters gives one dash, and none at the start: "2 Pump__A" becomes
        // "pump-a".
        if (gap && !label.empty())
            label += '-';
        gap = false;
        label += c;
    }
    if (label.size() > MaxChars)
        label.resize(MaxChars);
    // The cut can end on an inner dash: "ab-cd" at three characters is "ab-", then "ab".
    while (!label.empty() && label.back() == '-')
        label.pop_back();
    return label.empty() ? std::string(Fallback) : label;
}

std::string ConfigMapKey(std::string_view Text)
{
    std::string key(Text);
    for (char& c : key)
        if (!(LowerOrDigit(c) || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.'))
            c = '_';
    return key;
}

std::string UniqueName(const std::string& Name, std::set<std::string>& Taken)
{
    std::string name = Name;
    // Each number is added to the original Name, giving "x-3" and not "x-2-3".
    for (int n = 2; Taken.count(name) > 0; ++n)
        name = Name + "-" + std::to_string(n);
    Taken.insert(name);
    return name;
}
