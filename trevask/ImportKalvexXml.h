// The maker's memory list saved as an XML spreadsheet (Worksheet, Table,
// Row, Cell, Data), read with rapidxml.
#pragma once

#include <string>
#include <vector>

#include "ImportRun.h"

// The cell values of one row: ss:Index places a cell at its 1-based column
// (the columns skipped before it are empty values); a cell without a Data
// element adds no value.
using XmlRow = std::vector<std::string>;

// Parses an XML text (modified in place; must end with a NUL) and returns
// the column names (the first row) and the later rows that hold at least one
// value. Throws rapidxml::parse_error for a document that is not well-formed
// or nests elements deeper than kXmlMaxNesting, and for one whose rows
// together would hold more values (ss:Index gaps included) than the text has
// bytes plus 2^20.
void Xml_ReadRowsFromText(std::vector<char>& text, XmlRow& columns, std::vector<XmlRow>& rows);
void Xml_ReadRows(const std::string& path, XmlRow& columns, std::vector<XmlRow>& rows);

void Kalvex_RecordLoop(ImportContext& ctx);
