#pragma once
// Names that Windows can open. Linux writes almost any name onto a stick or
// a share, but Windows cannot open or delete a folder whose name ends in a
// dot or a blank, takes CON or NUL.mp3 for a device, refuses " * : < > ? \ |
// and counts a name's length in UTF-16 code units, not in bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

// The longest name Windows' file systems hold, in UTF-16 code units.
inline constexpr std::size_t kMaxNameUnits = 255;

// The length of a name in UTF-16 code units: two for a character beyond
// U+FFFF, one for any other character and for a byte that is not UTF-8.
std::size_t utf16_length(std::string_view name);

// The longest start of text that holds at most max_bytes bytes and
// max_units UTF-16 code units and does not end inside a character.
std::string cut_to_fit(std::string_view text, std::size_t max_bytes, std::size_t max_units);

// A reserved device name: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9
// (and COM and LPT with a superscript 1, 2 or 3), in any letter case, as the
// part of the name before its first dot, blanks at its end not counted.
bool is_reserved_device_name(std::string_view name);

// The name as Windows can open it, its length aside: each of " * : < > ? \ |
// and each control character (0 to 31) becomes '_'; so does each dot and
// blank at its end; a reserved device name gets '_' right after the device
// word ("CON" gives "CON_", "nul.mp3" "nul_.mp3"). A name that suits Windows
// is returned unchanged.
std::string windows_name(std::string name);

}  // namespace kestrune
