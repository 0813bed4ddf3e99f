#pragma once
// RTF documents as plain text: what a word processor shows, tables as tab-separated lines.
#include <string>
#include <string_view>

#include "core/read_error.h"

namespace tvx {

// Converts an RTF document (given as UTF-8 text, which plain 7-bit RTF is) to plain UTF-8 text.
//  - Groups and control words are interpreted; the destinations that hold no body text (font,
//    colour and style tables, document information, pictures, headers, footers, "\*" groups and
//    the like) are skipped.
//  - "\par" and "\line" end a line, "\tab" is a tab; in a table "\cell" separates cells by a tab
//    and "\row" ends the line.
//  - "\'hh" is a byte in the document's code page ("\ansicpg", Windows-1252 unless the document
//    says otherwise; only 1252 and 65001 (UTF-8) are known, other code pages are read as 1252);
//    "\uN" is a Unicode character (N from -32768 to 65535; any other N gives U+FFFD), followed by
//    "\ucN" (default 1) fallback characters that are skipped.
//  - A control word of any length that is not known is skipped, none of its letters shown.
// Throws ReadError (naming `display_name`) when the text is not an RTF document or its braces do
// not balance.
std::string rtf_to_text(std::string_view rtf, const std::string& display_name);

// The same text, and apart from it the lines of the document's table rows alone (those ended by
// "\row", in order, each ended by a line break): a table with a caption or notes around it is
// still a table.
struct RtfText {
  std::string text;
  std::string rows;
};
RtfText read_rtf(std::string_view rtf, const std::string& display_name);

}  // namespace tvx
