/*
 * Feeds XML documents to XmlStream through a read callback and compares the events or the error it
 * gives with expected strings. The helper events() pulls until done and writes each event as a
 * line, so a whole document compares as one vector. error_of() runs the same loop and turns a
 * thrown XmlStreamError into its description and byte offset. The last test drives the stream
 * directly, because its input has no end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/xml_stream.h"

namespace {

using tvx::XmlStream;
using tvx::XmlStreamError;

// The events of `xml` as lines ("+name a=v", "-name", "'text"), fed `piece` bytes at a time.
std::vector<std::string> events(const std::string& xml, std::size_t piece, const std::vector<std::string>& attrs = {}) {
  std::size_t at = 0;
  XmlStream s([&](char* buf, std::size_t n) {
    // The smallest of the room offered, the piece size and the bytes left; once all is handed out
    // k is 0, which stands for the end of input.
    const std::size_t k = std::min({n, piece, xml.size() - at});
    std::memcpy(buf, xml.data() + at, k);
    at += k;
    return k;
  });
  std::vector<std::string> out;
  for (XmlStream::Event e = s.next(); e != XmlStream::Event::done; e = s.next()) {
    if (e == XmlStream::Event::text) {
      out.push_back("'" + s.text());
    } else if (e == XmlStream::Event::start) {
      // The depth counts the element itself, so the root's line is "+ws1" and its child's "+row2";
      // the end event carries the same depth as the start.
      std::string line = "+" + std::string(s.name()) + std::to_string(s.depth());
      // Attributes appear in the order of `attrs`, and absent ones are skipped, so a test sees
      // just those it asks for.
      for (const std::string& a : attrs)
        if (s.has_attribute(a)) line += " " + a + "=" + s.attribute(a);
      out.push_back(line);
    } else {
      out.push_back("-" + std::string(s.name()) + std::to_string(s.depth()));
    }
  }
  return out;
}

std::string error_of(const std::string& xml) {
  try {
    // Pieces of 7 bytes make most of these inputs arrive in several reads, so offsets must count
    // from the start of the document, not of a read. The events before the error are dropped.
    events(xml, 7);
  } catch (const XmlStreamError& e) {
    return e.description + " at " + std::to_string(e.offset);
  }
  return "";
}

TEST(XmlStream, EventsDoNotDependOnHowTheInputIsCut) {
  const std::string xml =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE x><!-- a > comment --><x:ws a='1'>"
      "<row r=\"2\" s = \"a&gt;b&#x41;&#66;\"><c/><v>1 &amp; 2&lt;&unknown;\r\n</v>"
      "<t><![CDATA[<raw> & ]]></t></row></x:ws>\n";
  // Prefixes are gone from names, <c/> gives a start and an end, an unknown reference stays as
  // written, "\r\n" becomes "\n", and the newline after the root gives no event.
  const std::vector<std::string> want = {
      "+ws1", "+row2 r=2 s=a>bAB", "+c3", "-c3",   "+v3", "'1 & 2<&unknown;\n", "-v3",
      "+t3",  "'<raw> & ",         "-t3", "-row2", "-ws1"};
  // Cut anywhere, even inside a reference, a tag or a CDATA section, the events are the same.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{1} << 20})
    EXPECT_EQ(events(xml, piece, {"r", "s"}), want) << piece;
  // A leading byte-order mark is no text, and a document without one reads the same.
  EXPECT_EQ(events(xml.substr(3), 3, {"r", "s"}), want);
}

TEST(XmlStream, MalformedXmlIsRefusedWithWhereItWasSeen) {
  struct Case {
    std::string xml;
    std::string error;
  };
  // An error in a complete tag points at its '<', while input that ends too early gives its full
  // length: "<a x=\"1/>" is 9 bytes, hence 9. In the last case the '<' at 3 opens a tag and the
  // one at 4 is refused.
  const Case cases[] = {
      {"<a><b></a>", "start-end tags mismatch at 6"},
      {"<a><b>", "the part ends inside the element 'b' at 6"},
      {"<a/><b/>", "a second root element at 4"},
      {"text<a/>", "text outside the root element at 0"},
      {"<a x=1/>", "an attribute value without quotes at 0"},
      {"<a x/>", "an attribute without a value at 0"},
      {"<a x=\"1/>", "the part ends inside a tag at 9"},
      {"<a><!-- open", "the part ends inside a comment at 12"},
      {"<!DOCTYPE a [<!ENTITY e 'boom'>]><a/>", "a document type with its own declarations is not read at 0"},
      {"", "the part holds no element at 0"},
      {std::string(2000, '<').insert(0, "<a>"), "a '<' inside a tag at 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.xml), c.error) << c.xml.substr(0, 40);
}

TEST(XmlStream, DocumentTypesAreReadByTheirGrammar) {
  // Quoted identifiers may hold '>' and '[': only those outside the quotes count.
  const std::string cases[] = {
      "<!DOCTYPE a PUBLIC \"-//x>y//EN\" 'http://e/a>b[1].dtd'><a/>",
      "<!DOCTYPE a SYSTEM \"a>b\" ><a/>",
      "<!DOCTYPE a><a/>",
  };
  for (const std::string& xml : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20})
      EXPECT_EQ(events(xml, piece), (std::vector<std::string>{"+a1", "-a1"})) << xml << " in pieces of " << piece;
  }
  EXPECT_EQ(error_of("<!DOCTYPE a SYSTEM 'x.dtd' [<!ENTITY e 'boom'>]><a/>"),
            "a document type with its own declarations is not read at 0");
  // The unclosed quote swallows the rest, '>' included, so the error stands at the end of all 29
  // bytes.
  EXPECT_EQ(error_of("<!DOCTYPE a SYSTEM \"open><a/>"), "the part ends inside a declaration at 29");
}

TEST(XmlStream, AnAttributeGivenTwiceIsRefused) {
  EXPECT_EQ(error_of("<a><c r=\"A1\" t=\"s\" r='B2'/></a>"), "the attribute 'r' is given twice at 3");
  // The same name under two prefixes is two attributes.
  EXPECT_EQ(events("<a x:r='1' y:r='2'/>", 4), (std::vector<std::string>{"+a1", "-a1"}));
}

TEST(XmlStream, NestingAndTokenLengthAreBounded) {
  // 1024 open elements are allowed; the 1025th "<a>" starts at 1024 * 3 = 3072, the offset
  // expected below.
  std::string deep;
  for (int i = 0; i < 1025; ++i) deep += "<a>";
  EXPECT_EQ(error_of(deep), "elements nest deeper than 1024 levels at 3072");
  // An endless text never makes the buffer grow past its cap.
  std::size_t given = 0;
  XmlStream s([&](char* buf, std::size_t n) {
    if (given == 0) {
      std::memcpy(buf, "<a>", 3);
      given = 3;
      return std::size_t{3};
    }
    // Fills whatever room is offered and never returns 0, so only the stream's own cap can end the
    // text.
    std::memset(buf, 'x', n);
    given += n;
    return n;
  });
  EXPECT_EQ(s.next(), XmlStream::Event::start);
  try {
    s.next();
    ADD_FAILURE() << "no error";
  } catch (const XmlStreamError& e) {
    EXPECT_EQ(e.description, "a tag or text is longer than 16 MiB");
  }
  // 20 MiB leaves 4 MiB above the cap for reading ahead; a stream that checked its length much too
  // late would exceed it.
  EXPECT_LT(given, std::size_t{20} << 20);
}

}  // namespace
