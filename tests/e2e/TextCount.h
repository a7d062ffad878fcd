#pragma once

// How often a line or a fragment occurs in captured text (a log, a tool's output), for the suites that
// read what the plug-in, the host or the tool wrote.

#include <cstddef>
#include <string>

namespace testtext {

// Number of non-overlapping occurrences of `needle` in `text`.
inline int countOf(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

} // namespace testtext
