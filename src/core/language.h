#pragma once
// The interface language ("en", "de"), read by every thread that writes texts.
#include <string>

namespace tvx {

// Thread-safe: a worker reads either the old or the new value.
std::string get_language();
void set_language(std::string code);

}  // namespace tvx
