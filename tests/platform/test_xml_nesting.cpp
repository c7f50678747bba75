// Nesting depth of XML texts: markup that holds no elements (comments,
// CDATA, DOCTYPE subsets, attribute values, processing instructions) is not
// counted, names rapidxml accepts are, and so is the level of a start tag it
// refuses; on random well-formed and mutated documents the depth equals the
// depth of the tree rapidxml builds.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <rapidxml/rapidxml.hpp>
#include <string>
#include <vector>

#include "platform/XmlNesting.h"

namespace {

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

int TreeDepth(const rapidxml::xml_node<>* node)
{
    int deepest = 0;
    for (auto* c = node->first_node(); c != nullptr; c = c->next_sibling())
        if (c->type() == rapidxml::node_element)
            deepest = std::max(deepest, 1 + TreeDepth(c));
    return deepest;
}

// Depth of rapidxml's tree, -1 when it refuses the text.
int RapidxmlDepth(const std::string& text)
{
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    rapidxml::xml_document<> doc;
    try {
        doc.parse<0>(buf.data());
    } catch (const rapidxml::parse_error&) {
        return -1;
    }
    return TreeDepth(&doc);
}

} // namespace

TEST(XmlNesting, MarkupWithoutElementsIsNotCounted)
{
    struct Case {
        std::string text;
        int depth;
    } cases[] = {
        {"", 0},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><a><b/><c>t</c></a>", 2},
        {"<a><!-- <b><b><b> --><c/></a>", 2},
        {"<a><![CDATA[<b><b><b>]]></a>", 1},
        {"<!DOCTYPE a [<!ELEMENT a (b)> [<b>] ]><a/>", 1},
        {"<a x=\"<b><b>\" y='>'><c></c></a>", 2},
        {"<?pi <b><b> ?><a/>", 1},
        {"<!other <b><a/>", 1},
        {"<a></a><b><c></c></b>", 2},
        {"<a><b></c><d></d></e>", 2},   // closing names are not compared
        {"<a></a></b><c><d>", 1},
        // Names that rapidxml accepts although XML does not.
        {"<a\"><b'><c=><d>", 4},
        {"<a><b>" + Repeat("<c>", 40), 33},       // counted no further than the limit + 1
        // Cut short or broken: counted as far as rapidxml reads, the level
        // of a start tag it refuses included (it has entered it by then).
        {"<a><b><c", 3},
        {"<a><b><", 3},
        {"<a><b><c\x03", 3},
        {"<a x=\"1><b><b><b>", 1},
        {"<a x=1><b><b>", 1},
        {"</a><b><c>", 1},
        {"text<a><b>", 0},
        {std::string("<a>\0<b><c>", 10), 1},   // rapidxml stops at a NUL
    };
    for (const auto& c : cases)
        EXPECT_EQ(XmlNestingDepth(c.text), c.depth) << c.text;
    // Empty input without a buffer.
    EXPECT_EQ(XmlNestingDepth(std::string_view()), 0);
    EXPECT_TRUE(XmlNestingWithin(std::string_view()));
    // 14 levels, then a start tag rapidxml refuses: it has entered a 15th.
    const std::string refusedFifteenth = Repeat("<a>", 14) + "<a\x03";
    EXPECT_EQ(RapidxmlDepth(refusedFifteenth), -1);
    EXPECT_EQ(XmlNestingDepth(refusedFifteenth, 14), 15);
    EXPECT_FALSE(XmlNestingWithin(refusedFifteenth, 14));
    EXPECT_TRUE(XmlNestingWithin(refusedFifteenth, 15));
    EXPECT_FALSE(XmlNestingWithin(Repeat("<a>", 100000)));
    EXPECT_TRUE(XmlNestingWithin(Repeat("<a>", 32) + Repeat("</a>", 32)));
    EXPECT_FALSE(XmlNestingWithin(Repeat("<a>", 33)));
    EXPECT_TRUE(XmlNestingWithin(Repeat("<a/>", 100000)));
}

TEST(XmlNesting, EqualsTheDepthRapidxmlBuilds)
{
    std::mt19937 rng(4711);
    const std::string leaves[] = {"<d/>", "text", "<!--<e>-->", "<![CDATA[<f>]]>", "<?p <g>?>", " ", "&amp;"};
    const std::string opens[] = {"<a>", "<b x=\"<c>\">", "<h y='1' z=\"2\" >", "<i\n>"};
    // A random document: elements up to 40 deep, with the markup between.
    std::function<std::string(int)> element = [&](int level) {
        std::string s = opens[rng() % std::size(opens)];
        const int children = static_cast<int>(rng() % 4);
        for (int k = 0; k < children; ++k)
            s += level < 40 && rng() % 3 != 0 ? element(level + 1) : leaves[rng() % std::size(leaves)];
        return s + "</a>";
    };
    const std::string noise = "<>/=\"'!?[]-x \n";
    int compared = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string text = "<?xml version=\"1.0\"?>" + element(1);
        if (i % 2 == 1)
            for (int k = 0; k < 2; ++k)
                text[rng() % text.size()] = noise[rng() % noise.size()];
        const int expected = RapidxmlDepth(text);
        if (expected >= 0) {
            ++compared;
            ASSERT_EQ(XmlNestingDepth(text, 1000), expected) << text;
        }
    }
    EXPECT_GT(compared, 2500);
}
