// Element nesting depth of an XML text, measured without building anything,
// so that a recursive parser (rapidxml recurses once per element level) is
// never handed a document deep enough to overflow a thread's stack.
//
// The scan follows rapidxml's reading of a document (parse flags 0): a
// leading UTF-8 byte order mark, declarations and processing instructions
// up to "?>", comments up to "-->", CDATA sections up to "]]>", a DOCTYPE
// with its bracketed internal subset, other "<!...>" up to '>', element
// names and quoted attribute values, "/>" and closing tags. It stops at the
// end of the text, at a NUL, or where rapidxml would report an error. A
// level counts from the '<' that starts an element, as rapidxml enters it
// there: a start tag it then refuses (cut short, or with a malformed
// attribute) counts one level deeper than its parent, so the scan never
// counts fewer levels than rapidxml enters.
#pragma once

#include <cstddef>
#include <string_view>

// Deeper documents are refused by every reader of outside XML (callsign
// service replies, spreadsheet lists): the real formats nest fewer than 10
// levels.
constexpr int kXmlMaxNesting = 32;

// The deepest element level the text reaches (0 for no element), counted no
// further than limit + 1: any result above limit means "too deep".
int XmlNestingDepth(std::string_view text, int limit = kXmlMaxNesting);

// True when the text nests at most limit elements deep.
inline bool XmlNestingWithin(std::string_view text, int limit = kXmlMaxNesting)
{
    return XmlNestingDepth(text, limit) <= limit;
}
