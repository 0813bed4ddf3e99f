#pragma once
// Texts from outside (a server's reply, a request line) written into the log: control
// characters are escaped, so such a text can never start a line of its own that reads like one
// of the program's.
#include <string>
#include <string_view>

namespace tvx {

// "\n" -> "\\n", "\r" -> "\\r", "\t" -> "\\t", other bytes below 0x20 and 0x7f -> "\\xHH";
// everything else (UTF-8 included) stays as it is.
std::string escape_for_log(std::string_view text);

}  // namespace tvx
