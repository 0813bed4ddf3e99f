#pragma once
namespace tvx {
// The built-in program version (the VERSION start-up default; config.json may override it).
inline constexpr const char* kVersion = "1.0";
}  // namespace tvx
