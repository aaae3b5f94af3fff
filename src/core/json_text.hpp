// JSON string text: the one escaping the JSON graph document and the JSON reader's messages
// share.
#pragma once

#include <string>
#include <string_view>

namespace qov {

// Appends a JSON string (quotes included): `"` and `\` escaped, \b \t \n \f \r for those
// controls, \u00xx (lowercase) for the other controls below U+0020; every other byte, the
// solidus, U+007F and non-ASCII text included, as it is.
void append_json_string(std::string& out, std::string_view text);

}  // namespace qov
