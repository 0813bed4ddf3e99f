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
//    "\uN" is a Unicode character, followed by "\ucN" (default 1) fallback characters that are
//    skipped.
// Throws ReadError (naming `display_name`) when the text is not an RTF document or its braces do
// not balance.
std::string rtf_to_text(std::string_view rtf, const std::string& display_name);

}  // namespace tvx
