/*
 * Unit tests of the XML reader and writer: error messages with their status and byte offset,
 * decoding of content, attributes and declared entities and defaults, the chains that order
 * children and group them by name, building and cutting trees, escaping, UTF-16 input, very deep
 * and very wide documents, capped entity expansion, and failure of each allocation. Most tests
 * parse through Parsed, which keeps the parsed bytes alive for as long as the tree that points
 * into them.
 */
#include "configlib/xml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/fault_points.h"

namespace {

// A parsed document that owns a copy of its text.
struct Parsed {
  // Names and texts of the tree point into these bytes. The destructor body frees `doc` before any
  // member is destroyed, so the bytes outlive the tree.
  std::vector<char> bytes;
  XmlDocument* doc;
  explicit Parsed(const std::string& text) : bytes(text.begin(), text.end()) {
    // No terminating NUL is needed: the parser overwrites the last byte with one and remembers
    // whether that byte was '>'.
    doc = XmlParseBuffer(bytes.data(), static_cast<long>(bytes.size()));
  }
  ~Parsed() { XmlFree(doc); }
  std::string error() const { return XmlError(doc); }
};

// XmlToText returns malloc'd text, freed here. A null result becomes "<null>", which differs from
// any real serialisation.
std::string toText(XmlNode* n) {
  char* t = XmlToText(n);
  std::string s = t ? t : "<null>";
  std::free(t);
  return s;
}

struct ErrorCase {
  const char* input;
  const char* error;
  XmlStatus status;
  size_t offset;  // byte of the text the error was found at
};

// Offsets are traced from the input. "no markup" has no '<', so the error lies at its last byte,
// 8. "<a/><b/>" fails at the '<' of b, 4. In the two-line entity case, the first line plus its
// line feed is 31 bytes, so the second <!ENTITY starts at 31, and g is the one refused because its
// value reaches &g; again through f.
TEST(XmlParse, ErrorMessagesStatusesAndOffsets) {
  using S = XmlStatus;
  const ErrorCase cases[] = {
      {"", "[error near line 1]: root tag missing", S::RootTagMissing, 0},
      {"no markup", "[error near line 1]: root tag missing", S::RootTagMissing, 8},
      {"<!-- only -->", "[error near line 1]: root tag missing", S::RootTagMissing, 12},
      {"<a/><b/>", "[error near line 1]: markup outside of root element", S::MarkupOutsideRoot, 4},
      {"<a b=\"c></a>", "[error near line 1]: missing \"", S::MissingQuote, 5},
      {"<a\nb='c></a>", "[error near line 2]: missing '", S::MissingQuote, 5},
      {"<a b=\"c\" x", "[error near line 1]: missing >", S::MissingGt, 9},
      {"<a></a", "[error near line 1]: missing >", S::MissingGt, 5},
      {"<a></b>", "[error near line 1]: unexpected closing tag </b>", S::UnexpectedClosingTag, 3},
      {"<a>\n\n</b>", "[error near line 3]: unexpected closing tag </b>", S::UnexpectedClosingTag,
       5},
      {"</a>", "[error near line 1]: unexpected closing tag </a>", S::UnexpectedClosingTag, 0},
      {"<a><!-- x -- y --></a>", "[error near line 1]: unclosed <!--", S::UnclosedComment, 3},
      {"<a><!-- x </a>", "[error near line 1]: unclosed <!--", S::UnclosedComment, 3},
      {"<a><![CDATA[ x </a>", "[error near line 1]: unclosed <![CDATA[", S::UnclosedCdata, 3},
      {"<!DOCTYPE a [ <!ENTITY e 'x'> <a></a>", "[error near line 1]: unclosed <!DOCTYPE",
       S::UnclosedDoctype, 0},
      {"<a><? pi </a>", "[error near line 1]: unclosed <?", S::UnclosedInstruction, 3},
      {"<a>< b</a>", "[error near line 1]: unexpected <", S::UnexpectedLt, 3},
      {"<a>", "[error near line 1]: unclosed tag <a>", S::UnclosedTag, 2},
      {"<a>\n<b>\n</b>\n", "[error near line 3]: unclosed tag <a>", S::UnclosedTag, 12},
      {"<!DOCTYPE a [<!ENTITY e '&e;'>]><a/>",
       "[error near line 1]: circular entity declaration &e;", S::CircularEntity, 13},
      {"<!DOCTYPE a [<!ENTITY f '&g;'>\n<!ENTITY g 'x&f;'>]><a/>",
       "[error near line 2]: circular entity declaration &g;", S::CircularEntity, 31},
      {"<!DOCTYPE a [<!ATTLIST a]><a/>", "[error near line 1]: unclosed <!ATTLIST",
       S::UnclosedAttlist, 13},
      {"<!DOCTYPE a [<!ATTLIST a b CDATA oops>]><a/>", "[error near line 1]: malformed <!ATTLIST",
       S::MalformedAttlist, 13},
      {"<!DOCTYPE a [<!ATTLIST a b (x|y 'x'>]><a/>", "[error near line 1]: malformed <!ATTLIST",
       S::MalformedAttlist, 13},
      {"<!DOCTYPE a [<!ATTLIST a b>c CDATA 'x'>]><a/>", "[error near line 1]: malformed <!ATTLIST",
       S::MalformedAttlist, 13},
      // Line feeds that decoding or token ends rewrote still count; offsets stay those of the
      // input.
      {"<a t='x\ny'\n>&#10;&lt;\r\n\r\n</b>", "[error near line 5]: unexpected closing tag </b>",
       S::UnexpectedClosingTag, 25},
  };
  for (const auto& c : cases) {
    Parsed p(c.input);
    // A failed parse still returns a document, which carries the error.
    ASSERT_NE(p.doc, nullptr);
    EXPECT_EQ(p.error(), c.error) << "input: " << c.input;
    EXPECT_EQ(p.doc->status, c.status) << "input: " << c.input;
    EXPECT_EQ(XmlStatusOf(p.doc), c.status) << "input: " << c.input;
    EXPECT_EQ(XmlErrorOffset(p.doc), c.offset) << "input: " << c.input;
  }
}

TEST(XmlParse, WellFormedHasNoError) {
  // The line feed after the root is trailing data and is not kept. The CDATA text joins the
  // element text, and the comment adds nothing.
  Parsed p("<?xml version=\"1.0\"?>\n<a x='1'><b/>text<![CDATA[<c>]]><!-- c --></a>\n");
  EXPECT_EQ(p.error(), "");
  // A child reports the status of its document.
  EXPECT_EQ(XmlStatusOf(p.doc->firstChild), XmlStatus::Ok);
  EXPECT_EQ(XmlErrorOffset(p.doc), 0u);
  EXPECT_STREQ(p.doc->name, "a");
  EXPECT_STREQ(p.doc->text, "text<c>");
}

struct DecodeCase {
  const char* input;  // an element a's content or attribute v
  const char* text;
};

TEST(XmlParse, ContentDecoding) {
  // Only a lower-case 'x' starts a hex reference, and a reference needs its ';'. Code point 0, bad
  // digits and undeclared names are kept as written. '&#38;lt;' becomes "&lt;" when declared and
  // '<' when used, and %p; is expanded inside the declaration. A SYSTEM entity is not recorded, so
  // its reference stays.
  const DecodeCase cases[] = {
      {"<a>&lt;b&gt; &amp;amp;</a>", "<b> &amp;"},
      {"<a>&#65;&#x42;</a>", "AB"},
      {"<a>&#X42;&#65</a>", "&#X42;&#65"},
      {"<a>&#0;&#xZ;&unknown;</a>", "&#0;&#xZ;&unknown;"},
      {"<a>&quot;&apos;</a>", "\"'"},
      {"<a>&#233;&#x20AC;&#x1F600;</a>", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"<a>x\r\ny\rz</a>", "x\ny\nz"},
      {"<a><![CDATA[&lt;\r\n]]></a>", "&lt;\n"},
      {"<!DOCTYPE a [<!ENTITY e 'long replacement text'>]><a>[&e;]</a>", "[long replacement text]"},
      {"<!DOCTYPE a [<!ENTITY e '&#38;lt;'>]><a>&e;</a>", "<"},
      {"<!DOCTYPE a [<!ENTITY % p 'from p'><!ENTITY e '%p;!'>]><a>&e;</a>", "from p!"},
      {"<!DOCTYPE a [<!ENTITY e SYSTEM 'x.ent'>]><a>&e;</a>", "&e;"},
  };
  for (const auto& c : cases) {
    Parsed p(c.input);
    EXPECT_EQ(p.error(), "") << c.input;
    EXPECT_STREQ(p.doc->text, c.text) << c.input;
  }
}

TEST(XmlParse, AttributeDecodingAndDefaults) {
  // A tab, a line feed or a CR LF pair in a raw value each become one space, but &#10; yields a
  // real line feed. A value-less attribute reads as "". A declared NMTOKENS value loses its outer
  // spaces and its runs shrink to one space, while a declared CDATA value is kept as is.
  const DecodeCase cases[] = {
      {"<a v='a\tb'/>", "a b"},
      {"<a v='a\nb'/>", "a b"},
      {"<a v='a\r\nb\rc'/>", "a b c"},
      {"<a v='a&#10;b'/>", "a\nb"},
      {"<a v=\"x &lt; &quot;\"/>", "x < \""},
      {"<a v/>", ""},
      {"<a v = 'spaced'/>", "spaced"},
      {"<!DOCTYPE a [<!ATTLIST a v NMTOKENS #IMPLIED>]><a v='  a   b  '/>", "a b"},
      {"<!DOCTYPE a [<!ATTLIST a v CDATA #IMPLIED>]><a v='  a   b  '/>", "  a   b  "},
  };
  for (const auto& c : cases) {
    Parsed p(c.input);
    EXPECT_EQ(p.error(), "") << c.input;
    const char* v = XmlAttr(p.doc, "v");
    ASSERT_NE(v, nullptr) << c.input;
    EXPECT_STREQ(v, c.text) << c.input;
  }

  // kind has the default 'y'; id (#REQUIRED) and note (#IMPLIED) have no value, so XmlAttr gives
  // null for them. Defaults are looked up in the document when read and written out by toText.
  Parsed d(
      "<!DOCTYPE r [<!ATTLIST e kind (x|y) 'y' id ID #REQUIRED note CDATA #IMPLIED>]>"
      "<r><e/><e kind='x'/></r>");
  EXPECT_EQ(d.error(), "");
  XmlNode* e = XmlChild(d.doc, "e");
  EXPECT_STREQ(XmlAttr(e, "kind"), "y");
  EXPECT_EQ(XmlAttr(e, "id"), nullptr);
  EXPECT_EQ(XmlAttr(e, "note"), nullptr);
  EXPECT_STREQ(XmlAttr(XmlNextSame(e), "kind"), "x");
  EXPECT_EQ(toText(d.doc), "<r><e kind=\"y\"></e><e kind=\"x\"></e></r>");

  // A repeated declaration does not repeat the attribute; the first one counts.
  Parsed twice("<!DOCTYPE r [<!ATTLIST r k CDATA 'one'><!ATTLIST r k CDATA 'two'>]><r/>");
  EXPECT_STREQ(XmlAttr(twice.doc, "k"), "one");
  EXPECT_EQ(toText(twice.doc), "<r k=\"one\"></r>");
}

TEST(XmlParse, TreeShapeOffsetsAndGroups) {
  // A child's offset is the length of its parent's text when it was parsed: a follows "x" (1), b
  // and the second a follow "xy" (2), c and the last b follow "xyz" (3).
  Parsed p("<r>x<a/>y<b>in</b><a i='2'/>z<c/><b/></r>");
  ASSERT_EQ(p.error(), "");
  EXPECT_STREQ(p.doc->text, "xyz");
  // Document order with offsets.
  std::vector<std::pair<std::string, size_t>> order;
  for (XmlNode* c = p.doc->firstChild; c; c = c->nextOrdered)
    order.emplace_back(c->name, c->offset);
  EXPECT_EQ(order, (std::vector<std::pair<std::string, size_t>>{
                       {"a", 1}, {"b", 2}, {"a", 2}, {"c", 3}, {"b", 3}}));
  // Name groups: first element of each name, in document order.
  std::vector<std::string> groups;
  // `nextGroup` links only the first element of each name, in document order.
  for (XmlNode* g = p.doc->firstChild; g; g = g->nextGroup) groups.push_back(g->name);
  EXPECT_EQ(groups, (std::vector<std::string>{"a", "b", "c"}));
  XmlNode* a = XmlChild(p.doc, "a");
  EXPECT_STREQ(XmlAttr(XmlNextSame(a), "i"), "2");
  // XmlIndex counts along `nextSame` from 0, so index 1 is the second a, and index 2 runs past the
  // end.
  EXPECT_EQ(XmlIndex(a, 1), XmlNextSame(a));
  EXPECT_EQ(XmlIndex(a, 2), nullptr);
  EXPECT_STREQ(XmlPath(p.doc, "b", 0, "")->text, "in");
  EXPECT_EQ(XmlPath(p.doc, "b", 1, ""), XmlNextSame(XmlChild(p.doc, "b")));
  // A negative index returns the first element of that name and ends the walk, so the arguments
  // after it are never read.
  EXPECT_EQ(XmlPath(p.doc, "a", -1, "ignored", 5), a);
  EXPECT_EQ(XmlPath(p.doc, "b", 2, ""), nullptr);
  // Names compare case-sensitively.
  EXPECT_EQ(XmlChild(p.doc, "A"), nullptr);
  EXPECT_EQ(XmlChild(a, "x"), nullptr);
  EXPECT_EQ(a->parent, p.doc);
  EXPECT_EQ(toText(p.doc), "<r>x<a></a>y<b>in</b><a i=\"2\"></a>z<c></c><b></b></r>");
}

TEST(XmlParse, SmallShapes) {
  // An element without text has "", and the writer always writes it with a start tag and an end
  // tag.
  Parsed empty("<a><b/></a>");
  XmlNode* b = XmlChild(empty.doc, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->text, "");
  EXPECT_EQ(toText(empty.doc), "<a><b></b></a>");

  Parsed mixed("<a>x<b/>y</a>");
  EXPECT_STREQ(mixed.doc->text, "xy");
  EXPECT_EQ(XmlChild(mixed.doc, "b")->offset, 1u);
  EXPECT_EQ(toText(mixed.doc), "<a>x<b></b>y</a>");

  // A second root is an error, but the first one stays the root, with no children.
  Parsed outside("<a/><b/>");
  EXPECT_STREQ(outside.doc->name, "a");
  EXPECT_EQ(outside.doc->firstChild, nullptr);

  // The error stops the parse, yet the children completed before it stay linked.
  Parsed partial("<r><k>1</k><k>2</k><bad</r>");
  EXPECT_NE(partial.error(), "");
  XmlNode* k = XmlChild(partial.doc, "k");
  ASSERT_NE(XmlNextSame(k), nullptr);
  EXPECT_STREQ(XmlNextSame(k)->text, "2");
}

TEST(XmlParse, InstructionsAndStandalone) {
  // The XML declaration only sets `standalone` and is not kept. Instructions are grouped by target
  // in document order. Those parsed after the root's start tag, "app two" included, are written
  // after the root, each on a new line. An instruction with no data is written without a space.
  Parsed p("<?xml version='1.0' standalone='yes'?><?app one?><r><?app two?></r><?other?>");
  ASSERT_EQ(p.error(), "");
  EXPECT_EQ(p.doc->standalone, 1);
  const char* const* app = XmlInstructions(p.doc, "app");
  ASSERT_NE(app[0], nullptr);
  EXPECT_STREQ(app[0], "one");
  EXPECT_STREQ(app[1], "two");
  EXPECT_EQ(app[2], nullptr);
  EXPECT_EQ(XmlInstructions(p.doc, "xml")[0], nullptr);
  EXPECT_EQ(XmlInstructions(p.doc, "none")[0], nullptr);
  EXPECT_EQ(toText(p.doc), "<?app one?>\n<r></r>\n<?app two?>\n<?other?>");
}

// Both byte orders are tried: FF FE marks little-endian and FE FF big-endian. The surrogate pair
// of U+1F600 must become the same four UTF-8 bytes as the UTF-8 input.
TEST(XmlParse, Utf16Input) {
  const std::string utf8 = "<a v='\xC3\xA9'>x&amp;\xF0\x9F\x98\x80</a>";
  // Build UTF-16 from the code points by hand.
  const std::u16string units = u"<a v='\u00E9'>x&amp;\U0001F600</a>";
  for (bool big : {false, true}) {
    std::vector<char> bytes;
    bytes.push_back(static_cast<char>(big ? 0xFE : 0xFF));
    bytes.push_back(static_cast<char>(big ? 0xFF : 0xFE));
    for (char16_t u : units) {
      char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      if (big)
        bytes.insert(bytes.end(), {hi, lo});
      else
        bytes.insert(bytes.end(), {lo, hi});
    }
    // This document parses bytes held here, so it is freed by hand.
    XmlDocument* d16 = XmlParseBuffer(bytes.data(), static_cast<long>(bytes.size()));
    Parsed d8(utf8);
    EXPECT_STREQ(XmlError(d16), "");
    EXPECT_STREQ(d16->text, d8.doc->text);
    EXPECT_STREQ(XmlAttr(d16, "v"), XmlAttr(d8.doc, "v"));
    XmlFree(d16);
  }
}

// Content escapes '&', '<', '>' and CR but keeps '"', tab and line feed. Attribute values also
// escape '"', tab and line feed, so that normalisation cannot turn them into spaces when the text
// is parsed again.
TEST(XmlWrite, Escaping) {
  XmlDocument* doc = XmlNew("r");
  XmlSetText(doc, "q\"t\tl\n & < > \r");
  XmlSetAttr(doc, "a", "q\"t\tl\n & < > \r");
  EXPECT_EQ(
      toText(doc),
      "<r a=\"q&quot;t&#x9;l&#xA; &amp; &lt; &gt; &#xD;\">q\"t\tl\n &amp; &lt; &gt; &#xD;</r>");
  XmlFree(doc);
  // A null node gives an empty string.
  EXPECT_EQ(toText(nullptr), "");
}

// The line feed in the attribute and the CR in the text survive the round trip only because the
// writer gave them as character references.
TEST(XmlWrite, RoundTripThroughParser) {
  XmlDocument* doc = XmlNew("root");
  XmlNode* a = XmlAddChild(doc, "item", 0);
  XmlSetAttr(a, "k", "1 & \"2\"\n");
  XmlSetText(a, "<text>\r\n");
  XmlAddChild(doc, "item", 0);
  std::string text = toText(doc);
  XmlFree(doc);
  Parsed p(text);
  ASSERT_EQ(p.error(), "");
  XmlNode* item = XmlChild(p.doc, "item");
  EXPECT_STREQ(XmlAttr(item, "k"), "1 & \"2\"\n");
  EXPECT_STREQ(item->text, "<text>\r\n");
  EXPECT_NE(XmlNextSame(item), nullptr);
}

// A child goes after every sibling whose offset is not greater than its own. So a at 2 comes
// first, and c at 5 follows the b already at 5.
TEST(XmlBuild, InsertionByOffsetKeepsAllChains) {
  XmlDocument* doc = XmlNew("r");
  XmlSetText(doc, "0123456789");
  XmlAddChild(doc, "b", 5);
  XmlAddChild(doc, "a", 8);
  XmlAddChild(doc, "a", 2);  // becomes the first a, before b
  XmlAddChild(doc, "c", 5);  // after b (equal offsets keep insertion order)
  XmlAddChild(doc, "b", 9);
  std::string order, groups;
  for (XmlNode* c = doc->firstChild; c; c = c->nextOrdered)
    order += std::string(c->name) + std::to_string(c->offset) + " ";
  for (XmlNode* g = doc->firstChild; g; g = g->nextGroup)
    groups += std::string(g->name) + std::to_string(g->offset) + " ";
  EXPECT_EQ(order, "a2 b5 c5 a8 b9 ");
  EXPECT_EQ(groups, "a2 b5 c5 ");
  EXPECT_EQ(XmlNextSame(XmlChild(doc, "a"))->offset, 8u);
  // Each child is written at its offset within the parent text "0123456789".
  EXPECT_EQ(toText(doc), "<r>01<a></a>234<b></b><c></c>567<a></a>8<b></b>9</r>");

  // Cut the first a: the second a heads its group, in document order.
  XmlNode* a = XmlCut(XmlChild(doc, "a"));
  EXPECT_EQ(a->parent, nullptr);
  EXPECT_EQ(a->nextOrdered, nullptr);
  XmlFree(a);
  order.clear();
  groups.clear();
  for (XmlNode* c = doc->firstChild; c; c = c->nextOrdered)
    order += std::string(c->name) + std::to_string(c->offset) + " ";
  for (XmlNode* g = doc->firstChild; g; g = g->nextGroup)
    groups += std::string(g->name) + std::to_string(g->offset) + " ";
  EXPECT_EQ(order, "b5 c5 a8 b9 ");
  EXPECT_EQ(groups, "b5 c5 a8 ");
  // A later sibling of a cut element, and the tail of a group.
  XmlFree(XmlNextSame(XmlChild(doc, "b")));
  XmlAddChild(doc, "b", 10);
  EXPECT_EQ(toText(doc), "<r>01234<b></b><c></c>567<a></a>89<b></b></r>");
  // Freeing an element still in the tree leaves its later siblings in place.
  XmlFree(XmlChild(doc, "c"));
  EXPECT_EQ(toText(doc), "<r>01234<b></b>567<a></a>89<b></b></r>");
  XmlFree(doc);
}

TEST(XmlBuild, AttributesAndOwnership) {
  XmlDocument* doc = XmlNew("r");
  // Setting a name that is already there replaces its value in place, so a=3 keeps its first
  // position.
  XmlNode* e = XmlAddChild(doc, "e", 0);
  XmlSetAttr(e, "a", "1");
  XmlSetAttr(e, "b", "2");
  XmlSetAttr(e, "a", "3");
  // The hand-over flag applies to the next XmlSetAttr only, which takes ownership of both strings.
  // When that name is already present, the new copy of the name is freed and the old one kept.
  XmlSetFlags(e, kXmlHandOver);
  XmlSetAttr(e, strdup("c"), strdup("4"));
  XmlSetFlags(e, kXmlHandOver);
  XmlSetAttr(e, strdup("c"), strdup("5"));  // replaces an owned value; the extra name is freed
  EXPECT_EQ(toText(e), "<e a=\"3\" b=\"2\" c=\"5\"></e>");
  // A null value removes the attribute; removing a name that is absent changes nothing.
  XmlSetAttr(e, "b", nullptr);
  XmlSetAttr(e, "missing", nullptr);
  EXPECT_EQ(toText(e), "<e a=\"3\" c=\"5\"></e>");
  XmlSetAttr(e, "a", nullptr);
  XmlSetAttr(e, "c", nullptr);
  // Removing the last attribute brings back the shared empty list.
  EXPECT_EQ(e->attributes[0], nullptr);
  XmlSetText(e, strdup("owned"));
  // XmlSetText clears kXmlTextOwned, so ownership of the strdup'd text is given afterwards, and
  // the next XmlSetText frees it.
  XmlSetFlags(e, kXmlTextOwned);
  XmlSetText(e, "plain");  // frees the owned text
  EXPECT_EQ(toText(e), "<e>plain</e>");
  // An element of a built tree reports its document's error, which is empty.
  EXPECT_STREQ(XmlError(e), "");
  EXPECT_STREQ(XmlError(nullptr), "");
  XmlFree(doc);
}

TEST(XmlParse, DeepNestingAndWideTrees) {
  std::string deep;
  // Parsing, freeing and writing all run without recursion, so 200000 levels must fit. Each level
  // is written as "<d></d>", 7 bytes.
  for (int i = 0; i < 200000; ++i) deep += "<d>";
  for (int i = 0; i < 200000; ++i) deep += "</d>";
  Parsed p(deep);
  EXPECT_EQ(p.error(), "");
  std::string text = toText(p.doc);
  EXPECT_EQ(text.size(), 200000u * 7);

  std::string wide = "<r>";
  // Each line feed between the 100000 k elements is root text, 100000 bytes in all, and the
  // offsets put every child back where it was, so the output equals the input.
  for (int i = 0; i < 100000; ++i) wide += "<k>v</k>\n";
  wide += "</r>";
  Parsed w(wide);
  EXPECT_EQ(w.error(), "");
  EXPECT_EQ(std::strlen(w.doc->text), 100000u);
  EXPECT_EQ(toText(w.doc), wide);
}

TEST(XmlParse, EntityExpansionIsBounded) {
  // e0 is 50 bytes and each later entity uses the one before ten times, so e9 would expand to 50
  // times 10^9 bytes, three times over. Expansion is capped at 1 MiB plus four times the input
  // length per document; the eight spare bytes allow for leftover "&e9;" references, and the lower
  // bound shows expansion did take place.
  std::string dtd =
      "<!DOCTYPE r [<!ENTITY e0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>";
  for (int i = 1; i < 10; ++i) {
    std::string prev = "&e" + std::to_string(i - 1) + ";";
    std::string v;
    for (int k = 0; k < 10; ++k) v += prev;
    dtd += "<!ENTITY e" + std::to_string(i) + " '" + v + "'>";
  }
  dtd += "]><r a='&e9;'>&e9;&e9;</r>";
  Parsed p(dtd);
  size_t total = std::strlen(p.doc->text) + std::strlen(XmlAttr(p.doc, "a"));
  // References left over once the budget is spent stay as written ("&e9;").
  EXPECT_LE(total, (size_t{1} << 20) + 4 * dtd.size() + 8);
  EXPECT_GT(total, 1000u);
}

}  // namespace

namespace {

TEST(XmlBuild, CutElementOutlivesItsDocument) {
  std::vector<char> buf;
  // Both the element and its attribute list come from a chunk that lives until its last element is
  // freed, so the cut a still reads after the document is gone.
  for (char c : std::string("<r><a x='1' y='2'>t<b/></a><c/></r>")) buf.push_back(c);
  XmlDocument* doc = XmlParseBuffer(buf.data(), static_cast<long>(buf.size()));
  XmlNode* a = XmlCut(XmlChild(doc, "a"));
  XmlFree(doc);
  EXPECT_EQ(toText(a), "<a x=\"1\" y=\"2\">t<b></b></a>");
  XmlSetAttr(a, "x", nullptr);  // the parsed list is edited in place
  XmlSetAttr(a, "z", "3");      // and replaced when it grows
  XmlSetAttr(XmlChild(a, "b"), "k", "v");
  EXPECT_EQ(toText(a), "<a y=\"2\" z=\"3\">t<b k=\"v\"></b></a>");
  XmlFree(a);
}

// Every allocation of a parse and of a serialisation can fail: the parse then says OutOfMemory
// (never Ok with a tree cut short, never another error), the writer gives null or the whole text,
// and nothing freed is touched.
TEST(XmlParse, LackOfMemoryAtEachAllocationIsReported) {
  namespace faults = zep::platform::faults;
  using zep::platform::FaultPoint;
  std::string text =
      "<!DOCTYPE r [<!ENTITY e 'long replacement text'><!ATTLIST r k CDATA 'v'>]>"
      "<?pi one?><r a='&e;'>x&e;<![CDATA[c]]>";
  for (int i = 0; i < 40; ++i)
    text += "<n" + std::to_string(i) + " b='1'>t&amp;</n" + std::to_string(i) + ">y";
  text += "</r>";
  // The serialisation made without faults is the reference.
  const std::string whole = [&] {
    Parsed p(text);
    return toText(p.doc);
  }();
  bool reachedEnd = false;
  // Run n arms the allocation fault point with n. A run in which it never fires has gone past the
  // last allocation of parse and write, and ends the loop.
  for (uint64_t n = 1; n < 1000 && !reachedEnd; ++n) {
    SCOPED_TRACE(n);
    faults::failAt(FaultPoint::Allocation, n);
    std::vector<char> bytes(text.begin(), text.end());
    XmlDocument* doc = XmlParseBuffer(bytes.data(), static_cast<long>(bytes.size()));
    // The writer runs only after an Ok parse, inside the same armed run.
    char* written = doc && doc->status == XmlStatus::Ok ? XmlToText(doc) : nullptr;
    // `fired` is read before `reset`.
    reachedEnd = !faults::fired(FaultPoint::Allocation);
    faults::reset();
    if (reachedEnd) {
      ASSERT_NE(written, nullptr);
      EXPECT_EQ(written, whole);
    } else if (doc && doc->status == XmlStatus::Ok) {
      // Some allocations only speed things up (the name index): the tree is whole all the same.
      EXPECT_TRUE(!written || written == whole);
    } else if (doc) {
      // Any other failed parse must report OutOfMemory. A null document, from the document itself
      // failing to allocate, is allowed.
      EXPECT_EQ(doc->status, XmlStatus::OutOfMemory);
      EXPECT_NE(std::string(XmlError(doc)).find("out of memory"), std::string::npos);
    }
    std::free(written);
    XmlFree(doc);
  }
  // Fails when 1000 runs were not enough to pass every allocation.
  EXPECT_TRUE(reachedEnd);
}

}  // namespace
