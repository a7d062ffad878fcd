/*
 * Parses semicolon-separated key=value text into an ordered list of entries, and looks keys up by
 * a linear scan of that list.
 */
#include "abcread/MetaData.h"

#include <algorithm>
#include <unordered_set>

namespace abcread {

MetaData MetaData::parse(std::string_view text)
{
    MetaData md;
    std::unordered_set<std::string_view> seen; // keeps long hostile strings linear
    std::size_t pos = 0;
    for (;;) {
        const std::size_t semi = text.find(';', pos);
        const std::size_t eq = text.find('=', pos);
        // A segment without '=' ends parsing; other tools read such strings the same way.
        if (semi != std::string_view::npos && (eq == std::string_view::npos || eq > semi))
            break;
        if (eq != std::string_view::npos) {
            const std::string_view key = text.substr(pos, eq - pos);
            const std::size_t valueEnd = semi == std::string_view::npos ? text.size() : semi;
            // The key is everything before the first '=' and the value runs up to ';', so any
            // later '=' stays in the value. A repeated key keeps its first value: "a=1;b=2;a=3"
            // gives a=1 and b=2.
            if (seen.insert(key).second)
                md.entries_.emplace_back(std::string(key), std::string(text.substr(eq + 1, valueEnd - eq - 1)));
        }
        if (semi == std::string_view::npos)
            break;
        pos = semi + 1;
    }
    return md;
}

std::string MetaData::get(std::string_view key) const
{
    for (const auto& [k, v] : entries_)
        if (k == key)
            return v;
    // A missing key and an empty value both give an empty string; contains tells them apart.
    return {};
}

bool MetaData::contains(std::string_view key) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
}

} // namespace abcread
