// Comma-separated fields of a text file, as the field commands read and count them.
//
// One walk, left to right, with a double-quote and a single-quote state: '"' toggles the first,
// '\'' the second, and the quotes stay part of the field. A comma separates fields only outside
// both. A line ends with CR LF, a lone CR or a lone LF; the end clears the double-quote state,
// while the single-quote state carries over to the next line. A line is empty while it has held
// nothing but spaces, tabs and quotes. Double-byte characters are taken whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

// The fields stored by `file_fields`: the file with CR LF appended; at a comma the field up to
// it; at a line end the last field of a line that had a comma, an empty field for an empty line,
// and nothing for a line with content but no comma. Spaces and tabs before a field's first other
// byte are not part of it; a field keeps at most 4095 bytes. The line end that was appended only
// ends the last line: it never stands for an empty line of its own.
std::vector<std::string> readFields(std::string_view file);

// The number `file_field_count` gives: each comma counts one, each line end one more when its
// line was not empty. A last line without a line end counts its commas only.
int64_t countFields(std::string_view file);

}  // namespace qn
