#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workspace/document_patch.h"

using tvx::FigureJson;
using tvx::ped::DocumentPatch;

namespace {

FigureJson parse(const char* text) { return FigureJson::parse(text); }

}  // namespace

// A patch turns its document into the other one and, applied again, back: the same text both ways.
TEST(DocumentPatch, LeadsThereAndBackByteForByte) {
  struct Case {
    const char* what;
    const char* from;
    const char* to;
  };
  const std::vector<Case> cases = {
      {"nothing", R"({"a":1})", R"({"a":1})"},
      {"a scalar", R"({"a":1,"b":"x"})", R"({"a":1,"b":"y"})"},
      {"a whole number as a fraction", R"({"w":800})", R"({"w":800.0})"},
      {"a signed zero", R"({"o":0.0})", R"({"o":-0.0})"},
      {"unsigned and signed", R"({"n":3})", R"({"n":-3})"},
      {"a key added in the middle", R"({"a":1,"c":3})", R"({"a":1,"b":2,"c":3})"},
      {"a key removed in the middle", R"({"a":1,"b":[1,2],"c":3})", R"({"a":1,"c":3})"},
      {"keys reordered", R"({"a":1,"b":2})", R"({"b":2,"a":1})"},
      {"keys renamed and a member edited", R"({"a":{"x":1},"b":2})", R"({"c":0,"a":{"x":2}})"},
      {"an element inserted in the middle", R"([1,2,3,4])", R"([1,2,9,3,4])"},
      {"elements removed at the front", R"([1,2,3,4])", R"([3,4])"},
      {"an element changed and one appended", R"([{"k":1},{"k":2}])", R"([{"k":5},{"k":2},{"k":3}])"},
      {"every element changed", R"([1,2,3,4,5,6])", R"([6,5,4,3,2,1])"},
      {"another type", R"({"a":[1,2]})", R"({"a":{"0":1}})"},
      {"the root", R"([1])", R"("text")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FigureJson from = parse(c.from), to = parse(c.to);
    DocumentPatch p = DocumentPatch::between(from, to);
    EXPECT_EQ(p.empty(), std::string(c.what) == "nothing");
    FigureJson doc = from;
    p.apply(doc);
    EXPECT_EQ(doc.dump(), to.dump());
    EXPECT_TRUE(tvx::ped::same_document(doc, to));
    p.apply(doc);
    EXPECT_EQ(doc.dump(), from.dump());
    p.apply(doc);
    EXPECT_EQ(doc.dump(), to.dump());
  }
}

// A change of one element of a long array holds that element, not the array; a change of every
// element holds the array once, not a record per element.
TEST(DocumentPatch, HoldsWhatChanged) {
  FigureJson from = {{"x", std::vector<double>(100000, 1.5)}, {"t", "a"}};
  const std::size_t whole = tvx::ped::json_bytes(from);
  FigureJson to = from;
  to["x"][50000] = 2.5;
  EXPECT_LT(DocumentPatch::between(from, to).held_bytes(), 2000u);
  to["x"] = std::vector<double>(100000, 3.5);
  const std::size_t all = DocumentPatch::between(from, to).held_bytes();
  EXPECT_GT(all, whole / 2);
  EXPECT_LT(all, whole + 2000);
}
