#pragma once
// UTF-8 texts byte by byte: decoding and encoding one code point, counting and cutting by
// characters, and the lower case that searches compare in. Malformed bytes are never fatal: each
// function says what it does with them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::utf8 {

// A byte that continues a sequence (10xxxxxx).
constexpr bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes the sequence starting at s[i] into `cp`; returns its length in bytes, or 0 when it is
// malformed (a stray or truncated byte, an overlong form, a value beyond U+10FFFF).
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp);

// Appends the encoding of `cp`; a value beyond U+10FFFF appends nothing.
void append(std::string& out, char32_t cp);

// The byte length of the character at s[i] as its lead byte announces it, cut at the end of the
// text; a stray continuation or invalid lead byte counts as one byte.
std::size_t sequence_length(std::string_view s, std::size_t i);

// Characters of a text, counted by their lead bytes (every byte that is no continuation).
std::size_t length(std::string_view s);

// Byte offset of the first `count` characters (the text's size when it has fewer).
std::size_t prefix_bytes(std::string_view s, std::size_t count);

// Byte offsets of every character (lead bytes only).
std::vector<std::size_t> char_starts(std::string_view s);

// Lower case of one code point for the scripts names are usually written in: Latin (basic,
// Latin-1, Extended-A, capital sharp s), Greek and Cyrillic capitals. Others come back as they are.
char32_t lower(char32_t c);

// The text in that lower case, for case-blind searches; malformed bytes are kept as they are, so a
// search still finds them as typed.
std::string to_lower(std::string_view s);

}  // namespace tvx::utf8
