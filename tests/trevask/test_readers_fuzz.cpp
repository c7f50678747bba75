// The spreadsheet and EiBi readers on truncated and random input: errors are
// reported as exceptions, never as crashes (run under AddressSanitizer in
// the sanitizer tree).
#include <gtest/gtest.h>

#include <random>
#include <rapidxml.hpp>

#include "trevask/ImportEiBi.h"
#include "trevask/ImportKalvexXml.h"

namespace {

const std::string kSheet =
    "\xEF\xBB\xBF<?xml version=\"1.0\"?><Workbook xmlns:ss=\"urn:x\"><Worksheet><Table>"
    "<Column ss:Width=\"8\"/><Row><Cell><Data>Frequency</Data></Cell><Cell><Data>Name</Data></Cell></Row>"
    "<Row><Cell><Data>7,205</Data></Cell><Cell ss:Index=\"4\"><Data>R&apos;x &#233;</Data></Cell></Row>"
    "<Row><Cell/><Cell><Data><![CDATA[c]]></Data></Cell></Row></Table></Worksheet></Workbook>";

int ParseOutcome(const std::string& text, size_t& rowsOut)
{
    std::vector<char> buf(text.begin(), text.end());
    XmlRow columns;
    std::vector<XmlRow> rows;
    try {
        Xml_ReadRowsFromText(buf, columns, rows);
        rowsOut = rows.size();
        return 0;
    } catch (const rapidxml::parse_error&) {
        return 1;
    }
}

TEST(ReadersFuzz, SheetReadsWithIndexAndEntities)
{
    std::vector<char> buf(kSheet.begin(), kSheet.end());
    XmlRow columns;
    std::vector<XmlRow> rows;
    Xml_ReadRowsFromText(buf, columns, rows);
    ASSERT_EQ(columns, (XmlRow {"Frequency", "Name"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (XmlRow {"7,205", "", "", "R'x \xC3\xA9"}));
    EXPECT_EQ(rows[1], (XmlRow {""}));   // the CDATA section gives no text
}

TEST(ReadersFuzz, TruncatedSheetNeverCrashes)
{
    int errors = 0;
    for (size_t n = 0; n < kSheet.size(); ++n) {
        size_t rows = 0;
        errors += ParseOutcome(kSheet.substr(0, n), rows);
    }
    // Most cuts leave an unfinished document.
    EXPECT_GT(errors, static_cast<int>(kSheet.size() / 2));
}

TEST(ReadersFuzz, RandomBytesNeverCrash)
{
    std::mt19937 rng(12345);
    const std::string alphabet = "<>/=\"'&;#!?[]-ab RowCellDataTable\n\x00\xC3\xFF";
    int parsed = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text = kSheet;
        // Mutate a few bytes of the valid sheet, or write pure noise.
        if (i % 50 == 0) {
            // Deep nesting somewhere in the sheet.
            std::string deep;
            for (int k = 33 + static_cast<int>(rng() % 5000); k > 0; --k)
                deep += "<a>";
            text.insert(rng() % text.size(), deep);
        } else if (i % 3 == 0) {
            text.assign(rng() % 200, ' ');
            for (char& c : text)
                c = alphabet[rng() % alphabet.size()];
        } else {
            for (int k = 0; k < 1 + i % 5; ++k)
                text[rng() % text.size()] = alphabet[rng() % alphabet.size()];
        }
        size_t rows = 0;
        parsed += ParseOutcome(text, rows) == 0;
    }
    EXPECT_GT(parsed, 0);
}

// Nesting far deeper than the format, inserted into the valid sheet or as
// noise, and ss:Index values that declare far more columns than the text
// holds: refused as parse errors, never a crash or an exhausted memory.
TEST(ReadersFuzz, DeepNestingAndFarIndexesAreRefused)
{
    std::mt19937 rng(999);
    const std::string opens[] = {"<a>", "<Row>", "<Cell>", "<Data>", "<b x=\"1\">"};
    for (int i = 0; i < 40; ++i) {
        const int depth = 33 + static_cast<int>(rng() % 200000);
        std::string deep;
        for (int k = 0; k < depth; ++k)
            deep += opens[rng() % std::size(opens)];
        std::string text = kSheet;
        text.insert(text.find("<Row>", text.find("<Row>") + 1), deep);
        size_t rows = 0;
        EXPECT_EQ(ParseOutcome(text, rows), 1) << depth;
        EXPECT_EQ(ParseOutcome(deep, rows), 1) << depth;
    }
    // 30,000 rows of one value each at column 100,000 would hold three
    // billion values; the first rows beyond the budget end the reading.
    std::string far = "<Workbook><Worksheet><Table><Row><Cell><Data>Frequency</Data></Cell></Row>";
    for (int i = 0; i < 30000; ++i)
        far += "<Row><Cell ss:Index=\"100000\"><Data>7</Data></Cell></Row>";
    far += "</Table></Worksheet></Workbook>";
    size_t rows = 0;
    EXPECT_EQ(ParseOutcome(far, rows), 1);
    // Far indexes within the budget are kept, as the format allows.
    std::string few = "<Workbook><Worksheet><Table><Row><Cell><Data>Frequency</Data></Cell></Row>";
    for (int i = 0; i < 5; ++i)
        few += "<Row><Cell ss:Index=\"100000\"><Data>7</Data></Cell></Row>";
    few += "</Table></Worksheet></Workbook>";
    ASSERT_EQ(ParseOutcome(few, rows), 0);
    EXPECT_EQ(rows, 5u);
}

TEST(ReadersFuzz, EiBiLinesNeverCrash)
{
    CodeTables codes;   // empty tables: every description is empty
    ImportFileType type {'b', "EiBi", "", "", 115, "csv", 15, ""};
    ImportContext ctx(type, 115, "", nullptr);
    std::mt19937 rng(777);
    const std::string alphabet = ";;;;-[]0123456789MoTuSaSu,.: \xE9\xC3\xA9'";
    int converted = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string line(rng() % 80, ' ');
        for (char& c : line)
            c = alphabet[rng() % alphabet.size()];
        try {
            const MemoryRow r = EiBi_ConvertLine(line, ctx);
            EXPECT_GE(r.FreqHz, 0);
            ++converted;
        } catch (const std::exception&) {
        }
    }
    const std::string good = "6070;0000-2400;;CAN;Station;E;NAm;;1;;";
    for (size_t n = 0; n <= good.size(); ++n) {
        try {
            EiBi_ConvertLine(good.substr(0, n), ctx);
            ++converted;
        } catch (const std::exception&) {
        }
    }
    EXPECT_GT(converted, 0);
}

} // namespace
