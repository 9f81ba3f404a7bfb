// Fuzz target: the XML reader on arbitrary bytes, then the writer. A document read without error
// must serialise to text that reads back without error and serialises to the same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "configlib/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> buf(data, data + size);
  XmlDocument* doc = XmlParseBuffer(buf.data(), static_cast<long>(buf.size()));
  if (!doc) return 0;
  const bool wellFormed = XmlError(doc)[0] == '\0';
  if (XmlNode* c = XmlChild(doc, doc->firstChild ? doc->firstChild->name : "a")) {
    XmlAttr(c, "a");
    XmlIndex(c, 2);
    XmlPath(doc, c->name, 0, "");
  }
  XmlInstructions(doc, "pi");
  char* text = XmlToText(doc);
  if (text && wellFormed && doc->name) {
    size_t n = std::strlen(text);
    std::vector<char> again(text, text + n);
    XmlDocument* doc2 = XmlParseBuffer(again.data(), static_cast<long>(again.size()));
    if (doc2) {
      if (XmlError(doc2)[0] != '\0') __builtin_trap();
      char* text2 = XmlToText(doc2);
      if (text2 && std::strcmp(text, text2) != 0) __builtin_trap();
      std::free(text2);
      XmlFree(doc2);
    }
  }
  std::free(text);
  // Cutting the first child and freeing it apart from the document must be clean too.
  if (doc->firstChild) XmlFree(XmlCut(doc->firstChild));
  XmlFree(doc);
  return 0;
}
