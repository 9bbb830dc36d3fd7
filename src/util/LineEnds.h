#pragma once

#include <string>
#include <string_view>
#include <vector>

// The window's texts and the communication log end their lines with CR LF, and a reply in the log
// keeps the interface's own carriage return before that: drops every carriage return that stands
// before a line end, so that each line ends with LF alone and a reply shows no empty line under it.
// A carriage return elsewhere stays.
std::string withLineFeeds(std::string_view text);

// The lines of a window text whose lines end with CR LF, without their ends: "a\r\nb" is {"a", "b"}.
std::vector<std::string> crLfLines(std::string_view text);
