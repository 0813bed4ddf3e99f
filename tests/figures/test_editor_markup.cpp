#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figures/editor_markup.h"
#include "figures/figure.h"

namespace tvx::ped {
namespace {

TEST(EditorMarkup, EntriesShowDecodedTextsAndCommitsEscapeOutsideTags) {
  struct Case {
    const char* typed;
    const char* written;
  };
  const std::vector<Case> cases = {
      {"a < b", "a &lt; b"},
      {"line<br>break", "line<br>break"},
      {"<b>bold</b> & <i>it</i>", "<b>bold</b> &amp; <i>it</i>"},
      {"x<sup>2</sup> <sub>i</sub>", "x<sup>2</sup> <sub>i</sub>"},
      {"<BR/>up<br />", "<BR/>up<br />"},
      {"<span style=\"color:red\">r</span>", "<span style=\"color:red\">r</span>"},
      {"<span style=\"x <b>", "&lt;span style=\"x <b>"},  // an unclosed tag is plain text
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"5 > 3", "5 &gt; 3"},
      {"&amp;", "&amp;amp;"},  // what is typed is literal
      {"[exit] $x {", "[exit] $x {"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(committed_text(c.typed), c.written) << c.typed;
    // The entry shows again what was typed, so reopening and committing changes nothing.
    EXPECT_EQ(entry_text(committed_text(c.typed)), c.typed);
  }
  EXPECT_EQ(entry_text("a &lt; b &amp; c &gt; d"), "a < b & c > d");
  EXPECT_EQ(entry_text("keep<br>tags"), "keep<br>tags");
  // A builder's escaped label survives a round trip through the entry unchanged.
  const std::string built = escape_markup("R&D <north>");
  EXPECT_EQ(committed_text(entry_text(built)), built);
}

}  // namespace
}  // namespace tvx::ped
