#include "ImportKalvexXml.h"

#include <cstring>
#include <rapidxml.hpp>

#include "base/DemodCode.h"
#include "Importers.h"
#include "platform/XmlNesting.h"
#include "TextConv.h"

namespace {

using Node = rapidxml::xml_node<char>;

// The value of a cell's first Data child: the first piece of text directly
// inside it, as rapidxml delivers it. `budget` is the number of values the
// rest of the document may still hold, the empty ones before an ss:Index
// included.
XmlRow ReadRow(const Node* row, size_t& budget, char* where)
{
    XmlRow values;
    for (const Node* cell = row->first_node(); cell != nullptr; cell = cell->next_sibling()) {
        if (const rapidxml::xml_attribute<char>* index = cell->first_attribute("ss:Index")) {
            int32_t column;
            if (Text_ToInt(std::string(index->value(), index->value_size()), column) && column > 0 &&
                static_cast<size_t>(column) - 1 > values.size() && column <= 100000) {
                const size_t added = static_cast<size_t>(column) - 1 - values.size();
                if (added > budget)
                    throw rapidxml::parse_error("cell index far beyond the data", where);
                budget -= added;
                values.resize(static_cast<size_t>(column) - 1);
            }
        }
        const Node* data = cell->first_node("Data");
        if (data == nullptr)
            continue;
        if (budget == 0)
            throw rapidxml::parse_error("cell index far beyond the data", where);
        --budget;
        values.emplace_back(data->value(), data->value_size());
    }
    return values;
}

} // namespace

void Xml_ReadRowsFromText(std::vector<char>& text, XmlRow& columns, std::vector<XmlRow>& rows)
{
    columns.clear();
    rows.clear();
    if (text.empty() || text.back() != '\0')
        text.push_back('\0');
    // rapidxml recurses once per level: a list nested far deeper than the
    // format's six levels is refused before it can exhaust the stack.
    if (!XmlNestingWithin(std::string_view(text.data(), text.size())))
        throw rapidxml::parse_error("elements nested too deeply", text.data());
    rapidxml::xml_document<char> doc;
    doc.parse<0>(text.data());
    const Node* top = doc.first_node();
    if (top == nullptr)
        return;
    const Node* sheet = top->first_node("Worksheet");
    if (sheet == nullptr)
        return;
    const Node* table = sheet->first_node("Table");
    if (table == nullptr)
        return;
    // ss:Index may skip columns, but the empty values it makes are held in
    // memory: all rows together hold no more values than the text has
    // bytes, plus a million.
    size_t budget = text.size() + (size_t{1} << 20);
    bool first = true;
    for (const Node* row = table->first_node(); row != nullptr; row = row->next_sibling()) {
        if (std::strcmp(row->name(), "Row") != 0)
            continue;
        XmlRow values = ReadRow(row, budget, text.data());
        if (first) {
            columns = std::move(values);
            first = false;
        } else if (!values.empty()) {
            rows.push_back(std::move(values));
        }
    }
}

void Xml_ReadRows(const std::string& path, XmlRow& columns, std::vector<XmlRow>& rows)
{
    const std::string text = File_ReadAll(path);
    std::vector<char> buffer(text.begin(), text.end());
    Xml_ReadRowsFromText(buffer, columns, rows);
}

void Kalvex_RecordLoop(ImportContext& ctx)
{
    XmlRow columns;
    std::vector<XmlRow> rows;
    Xml_ReadRows(ctx.path, columns, rows);
    for (XmlRow& fields : rows) {
        ++ctx.processed;
        // A trailing empty value is not a field.
        if (!fields.empty() && fields.back().empty())
            fields.pop_back();
        int32_t freq = 0;
        std::string name;
        int mode = EDEMOD_AM;
        std::string status = "Used";
        for (size_t i = 0; i < columns.size() && i < fields.size(); ++i) {
            const std::string& c = columns[i];
            if (c == "Frequency")
                freq = Freq_ToHz(fields[i], "KALVEX");
            else if (c == "Name")
                name = fields[i];
            else if (c == "Mode")
                mode = Mode_FromName(fields[i]);
            else if (c == "Status")
                status = fields[i];
        }
        if (status != "Used")
            continue;
        ctx.Record([&] {
            MemoryRow r = ctx.NewRow();
            r.FreqHz = freq;
            r.Name = name;
            r.idModo = mode;
            return r;
        });
    }
}

void Import_KalvexXml(int64_t idBanco, const std::string& bankName, const std::string& path, bool& quit)
{
    Import_Run(*ImportType_ForLetter('e'), idBanco, bankName, path, quit, Kalvex_RecordLoop);
}
