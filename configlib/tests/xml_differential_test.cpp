// Parses well-formed documents with our reader and with libxml2 and compares what both are meant
// to agree on: element names and order, own attributes with their decoded values, and each
// element's character content (texts and CDATA joined). Parameter entities inside entity values
// and namespace declarations are left out: libxml2 treats them by rules this reader does not have.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <random>
#include <string>
#include <vector>

#include "configlib/xml.h"

namespace {

// A neutral description of one element tree.
std::string describeOurs(XmlNode* n) {
  // Attributes are read as name/value pairs up to a null name, and `text` already holds all of the
  // element's character data joined, so one bracket holds what libxml2 spreads over several text
  // nodes. Children follow `nextOrdered`, which is document order.
  std::string s = "<" + std::string(n->name);
  for (char** a = n->attributes; *a; a += 2) s += " " + std::string(a[0]) + "=[" + a[1] + "]";
  s += ">[" + std::string(n->text) + "]";
  for (XmlNode* c = n->firstChild; c; c = c->nextOrdered) s += describeOurs(c);
  return s + "</>";
}

std::string describeLibxml(xmlNode* n) {
  std::string s = "<" + std::string(reinterpret_cast<const char*>(n->name));
  for (xmlAttr* a = n->properties; a; a = a->next) {
    // With inLine set to 1, libxml2 returns the value with entity references replaced, which is
    // what our reader stores.
    xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
    s += " " + std::string(reinterpret_cast<const char*>(a->name)) + "=[" +
         (v ? reinterpret_cast<const char*>(v) : "") + "]";
    xmlFree(v);
  }
  std::string text, children;
  // Text and CDATA children are joined in order, comments and processing instructions are skipped,
  // and child elements are described after the text, the same layout describeOurs produces.
  for (xmlNode* c = n->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
      text += reinterpret_cast<const char*>(c->content);
    else if (c->type == XML_ELEMENT_NODE)
      children += describeLibxml(c);
  }
  return s + ">[" + text + "]" + children + "</>";
}

struct Pair {
  std::string ours, theirs, error;
};

// Our reader writes NULs into the buffer it parses, so it gets a private copy, while libxml2 reads
// the untouched string.
Pair parseBoth(const std::string& doc) {
  Pair p;
  std::vector<char> buf(doc.begin(), doc.end());
  XmlDocument* d = XmlParseBuffer(buf.data(), static_cast<long>(buf.size()));
  p.error = XmlError(d);
  // A null root name means no root element was found; `ours` then stays empty.
  if (d->name) p.ours = describeOurs(d);
  XmlFree(d);
  // NOENT substitutes entities so that libxml2's values are expanded like ours, and NONET keeps it
  // off the network.
  xmlDocPtr x =
      xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "doc.xml", nullptr,
                    XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (x) {
    if (xmlNode* root = xmlDocGetRootElement(x)) p.theirs = describeLibxml(root);
    xmlFreeDoc(x);
  } else {
    // This marker can never equal a description of a tree, so a document only libxml2 rejects
    // fails the comparison.
    p.theirs = "<libxml2 refused>";
  }
  return p;
}

// Random well-formed documents: nesting, repeated names, attributes and texts with references,
// white space, CDATA, comments and processing instructions.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}
  std::string document() {
    std::string s = pick(3) == 0 ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" : "";
    if (pick(4) == 0) s += "<!-- head -->\n";
    element(s, 0);
    if (pick(3) == 0) s += "\n<?tail x?>\n";
    return s;
  }

 private:
  std::mt19937 rng_;
  size_t pick(size_t n) { return rng_() % n; }

  std::string name() {
    // These cover one-letter names, a leading underscore, '-', '.', a digit and a two-byte UTF-8
    // letter; each starts with a byte the reader accepts as a name start.
    static const char* const names[] = {"a",       "item", "Profile",    "_x",
                                        "ns-name", "v.2",  "k\xC3\xA9y", "Z9"};
    return names[pick(8)];
  }
  std::string chars(bool attribute) {
    static const char* const pieces[] = {"plain",    " ",      "&lt;",  "&gt;",   "&amp;",
                                         "&quot;",   "&apos;", "&#65;", "&#x42;", "&#233;",
                                         "&#x20AC;", "\t",     "\n",    "\r\n",   "x y",
                                         "\xC3\xA9", "'",      "\"",    ">",      "]"};
    std::string s;
    // Between zero and five pieces, so empty texts and empty values occur too.
    for (size_t i = pick(6); i > 0; --i) {
      std::string p = pieces[pick(20)];
      // Quote pieces are dropped, so a value can never close its quotes early.
      if (attribute && (p == "\"" || p == "'")) continue;  // the quote is chosen below
      if (!attribute && p == "]") p = "] ";                // keep "]]>" out of content
      s += p;
    }
    return s;
  }
  void element(std::string& s, int depth) {
    std::string n = name();
    s += "<" + n;
    std::vector<std::string> used;
    for (size_t i = pick(4); i > 0; --i) {
      // Names come from at0 to at5, and a repeated name is skipped because duplicate attributes
      // are not well-formed; an element gets at most three.
      std::string an = "at" + std::to_string(pick(6));
      bool dup = false;
      for (auto& u : used) dup |= u == an;
      if (dup) continue;
      used.push_back(an);
      s += (pick(2) ? " " : "\n  ") + an + (pick(3) ? "=" : " = ") + "\"" + chars(true) + "\"";
    }
    // Past depth 4 every element is empty, so trees are at most six levels deep. An empty element
    // is written as "/>" or as a start tag with its end tag.
    if (depth > 4 || pick(5) == 0) {
      s += pick(2) ? "/>" : "></" + n + ">";
      return;
    }
    s += ">";
    for (size_t i = pick(5); i > 0; --i) {
      // Cases 0 and 1 both add text, so text is twice as likely as each other kind of content.
      switch (pick(6)) {
        case 0:
        case 1:
          s += chars(false);
          break;
        case 2:
          element(s, depth + 1);
          break;
        case 3:
          // "x]y" holds a lone ']' that must not end the section.
          s += "<![CDATA[" + std::string(pick(2) ? "<raw & data>" : "x]y") + "]]>";
          break;
        case 4:
          s += "<!-- note -->";
          break;
        default:
          s += "<?pi data?>";
          break;
      }
    }
    s += "</" + n + ">";
  }
};

TEST(XmlDifferential, RandomWellFormedDocumentsAgreeWithLibxml2) {
  // The fixed seed gives the same 400 documents on every run, and a failure prints the document.
  Generator gen(20261212);
  for (int i = 0; i < 400; ++i) {
    std::string doc = gen.document();
    Pair p = parseBoth(doc);
    ASSERT_EQ(p.error, "") << doc;
    ASSERT_EQ(p.ours, p.theirs) << doc;
  }
}

TEST(XmlDifferential, HandWrittenDocumentsAgreeWithLibxml2) {
  // These cover a general entity built from another one holding &amp;, a declared CDATA attribute
  // that keeps its white space, CR and CR LF line ends, character references to control
  // characters, a byte-order mark, a four-byte character given raw and as a reference, and an
  // empty SSID inside a profile document.
  const char* const docs[] = {
      "<!DOCTYPE r [<!ENTITY co 'Vantor &amp; Co'><!ENTITY wrap '[&co;]'>]><r a='&wrap;'>&wrap; "
      "x</r>",
      "<!DOCTYPE r [<!ATTLIST r v CDATA #IMPLIED>]><r v='  a\tb  '/>",
      "<r>line1\r\nline2\rline3</r>",
      "<r a='&#10;&#13;&#9;'>&#13;</r>",
      "\xEF\xBB\xBF<r>after a byte-order mark</r>",
      "<r>\xF0\x9F\x98\x80 &#x1F600;</r>",
      "<VantorSettings SDKVERSION=\"50659348\"><VantorConfigs><Profiles "
      "numConfigs=\"1\"><ActiveConfig>1"
      "</ActiveConfig><Profile><SSID></SSID></Profile></Profiles></VantorConfigs></VantorSettings>",
  };
  for (const char* d : docs) {
    Pair p = parseBoth(d);
    EXPECT_EQ(p.error, "") << d;
    EXPECT_EQ(p.ours, p.theirs) << d;
  }
}

}  // namespace
