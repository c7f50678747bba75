#include "FrontEnd.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>

#include "ConsoleHelpers.h"
#include "ImportTypes.h"
#include "Importers.h"
#include "TextConv.h"
#include "TrevaskDb.h"
#include "db/DbConnection.h"
#include "platform/RegularFile.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_entries;      // entries of the chosen folder
std::vector<std::string> g_candidates;   // those that may be chosen

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string PadRight(std::string s, size_t width)
{
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

// A prompt line: up to and including the line feed; the line feed is not
// part of the result.
std::string ReadPromptLine()
{
    return ConsoleIO_ReadLine();
}

void ImportWith(char letter, int64_t idBanco, const std::string& bankName, const std::string& path, bool& quit)
{
    switch (letter) {
    case 'b':
        Import_EiBi(idBanco, bankName, path, quit);
        break;
    case 'e':
        Import_KalvexXml(idBanco, bankName, path, quit);
        break;
    case 'h':
        Import_Hfcc(idBanco, bankName, path, quit);
        break;
    case 'i':
        Import_Ilg(idBanco, bankName, path, quit);
        break;
    case 'p':
        Import_TalwynTxt(idBanco, bankName, path, quit);
        break;
    case 's':
        Import_Swskeds(idBanco, bankName, path, quit);
        break;
    default:
        break;
    }
}

} // namespace

int Trevask_Main()
{
    bool quit = false;
    try {
        while (!quit) {
            char banner[200] = {};
            std::snprintf(banner, sizeof banner, "Memories trevask for Orvane\nUtility version %d.%d\n", 1, 1);
            Console_Print(banner, CONSOLE_GREEN, true);
            ConsoleIO_EndLine();
            StartScreen_ListBanks(quit);
            if (quit)
                break;
            Menu_ChooseType(quit);
        }
    } catch (const ConsoleEndOfInput&) {
        ConsoleIO_SetAttribute(CONSOLE_NORMAL);
        ConsoleIO_EndLine();
    }
    return 0;
}

void StartScreen_ListBanks(bool& quit)
{
    if (!fs::exists(TREVASK_STATION_DB)) {
        Console_ReportDbError("not found", DB_STATION_ERROR_FMT);
        quit = true;
        return;
    }
    CDbConnection db;
    if (db.Open(TREVASK_STATION_DB) != SQLITE_OK) {
        Console_ReportDbError("open", DB_STATION_ERROR_FMT);
        quit = true;
        return;
    }
    std::vector<std::vector<std::string>> rows;
    {
        CDbStatement st;
        if (st.Prepare(db.Get(), "SELECT * FROM tbl_DescBanchi") != SQLITE_OK) {
            Console_ReportDbError("open", DB_STATION_ERROR_FMT);
            quit = true;
            return;
        }
        int rc;
        while ((rc = sqlite3_step(st.Get())) == SQLITE_ROW) {
            std::vector<std::string> row;
            const int n = sqlite3_column_count(st.Get());
            for (int i = 0; i < n; ++i) {
                const unsigned char* t = sqlite3_column_text(st.Get(), i);
                row.emplace_back(t != nullptr ? std::string(reinterpret_cast<const char*>(t),
                                                            static_cast<size_t>(sqlite3_column_bytes(st.Get(), i)))
                                              : std::string());
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            Console_ReportDbError("open", DB_STATION_ERROR_FMT);
            quit = true;
            return;
        }
    }
    Console_Print("This utility creates memory banks for the Orvane software from various file types.\n");
    Console_Print("Existing memory banks inside your 'dborvane.db' file are:");
    std::vector<std::string> fixed, defaults, custom;
    for (const auto& row : rows) {
        int64_t id;
        if (row.empty() || !Text_ToInt64(row[0], id)) {
            Console_ReportDbError("banks read", DB_STATION_ERROR_FMT);
            quit = true;
            return;
        }
        const std::string name = row.size() > 1 ? row[1] : std::string();
        if (id < 100)
            fixed.push_back(name);
        else if (id < 200)
            defaults.push_back(name);
        else
            custom.push_back(name);
    }
    StartScreen_PrintBanks(fixed, defaults, custom);
}

void StartScreen_PrintBanks(const std::vector<std::string>& fixed, const std::vector<std::string>& defaults,
                            const std::vector<std::string>& custom)
{
    auto join = [](const std::vector<std::string>& names) {
        std::string s;
        for (size_t i = 0; i < names.size(); ++i) {
            if (i > 0)
                s += ", ";
            s += names[i];
        }
        return s;
    };
    Console_Print("\tFixed Orvane: ", CONSOLE_NORMAL, true);
    if (fixed.empty())
        ConsoleIO_EndLine();
    Console_Print(join(fixed));
    Console_Print("\tDefault import : " + join(defaults));
    Console_Print("\tCustom import  : " + join(custom));
}

void Menu_ChooseType(bool& quit)
{
    g_entries.clear();
    g_candidates.clear();
    ConsoleIO_EndLine();
    Console_Print("The file types available for import are as follows:", CONSOLE_DARK_YELLOW);
    int count;
    const ImportFileType* types = ImportType_All(count);
    std::string menu;
    for (int i = 0; i < count; ++i)
        menu += types[i].menuLine;
    Console_Print(menu, CONSOLE_NORMAL, true);

    const ImportFileType* type = nullptr;
    for (;;) {
        ConsoleIO_EndLine();
        ConsoleIO_Write("Enter your choice and press ENTER: ");
        const std::string line = ReadPromptLine();
        if (line.size() == 1)
            type = ImportType_ForLetter(line[0]);
        if (type != nullptr)
            break;
        Console_Print("Invalid choice. ", CONSOLE_RED, true);
    }
    Console_ShowChosenType(type->letter);

    if (type->letter == 'h') {
        if (File_Exists(std::string("./ImportFiles/") + "HFCC" + "/site.txt"))
            Console_Print("File 'site.txt' found, site data will be imported.");
        else
            Console_Print("File 'site.txt' not found, site data will not be imported.", CONSOLE_YELLOW);
    }

    std::string path, customName;
    if (!Import_ChooseFile(path, type->name, type->extension, customName, type->letter))
        return;

    int64_t idBanco;
    std::string bankName;
    if (customName.empty()) {
        idBanco = type->defaultBank;
        bankName = type->name;
    } else {
        idBanco = Bank_IdForName(customName);
        bankName = customName;
    }
    if (idBanco < 0)
        return;
    ImportWith(type->letter, idBanco, bankName, path, quit);
}

std::string FileList_Extension(const std::string& fileName)
{
    if (fileName == "." || fileName == "..")
        return std::string();
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::string();
    return fileName.substr(dot);
}

bool FileList_IsHfccName(const std::string& fileName)
{
    return fileName.size() >= 3 && (fileName[0] == 'A' || fileName[0] == 'B') &&
           std::isdigit(static_cast<unsigned char>(fileName[1])) &&
           std::isdigit(static_cast<unsigned char>(fileName[2]));
}

void FileList_CopyAll()
{
    g_candidates = g_entries;
}

bool Import_ChooseFile(std::string& path, const std::string& typeName, const std::string& extension,
                       std::string& customName, char letter)
{
    const std::string folder = "./ImportFiles/" + typeName;
    std::error_code ec;
    std::vector<std::string> names;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        Console_Print("Files path not found, press ENTER. ", CONSOLE_RED, true);
        Console_WaitEnter();
        ConsoleIO_ClearScreen();
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::error_code dirEc;
        if (it->is_directory(dirEc))
            continue;
        names.push_back(it->path().filename().string());
    }
    // Listed by name, whatever order the file system keeps.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (typeName == "HFCC" && !FileList_IsHfccName(Path_FileName(name)))
            continue;
        g_entries.push_back(folder + "/" + name);
    }

    const std::string wanted = "." + extension;
    if (g_entries.size() > 1) {
        for (const std::string& e : g_entries)
            if (Upper(FileList_Extension(Path_FileName(e))) == Upper(wanted))
                g_candidates.push_back(e);
    } else if (g_entries.size() == 1) {
        if (FileList_Extension(Path_FileName(g_entries[0])) == wanted)
            FileList_CopyAll();
    }

    if (g_candidates.empty()) {
        Console_Print("File not found, press ENTER to continue.", CONSOLE_RED, true);
        Console_WaitEnter();
        return false;
    }

    const ImportFileType* type = ImportType_ForLetter(letter);
    const size_t width = type != nullptr ? static_cast<size_t>(type->nameWidth) : 15;
    try {
        if (g_candidates.size() == 1) {
            path = g_candidates[0];
            ConsoleIO_EndLine();
            Bank_AskCustomName(customName, typeName, letter);
        } else {
            for (size_t i = 0; i < g_candidates.size(); ++i) {
                const std::string index = PadRight("'" + std::to_string(i + 1) + "'", 4);
                const std::string name = PadRight("'" + Path_FileName(g_candidates[i]) + "'", width);
                std::string row;
                std::FILE* f = FopenRegularFile(g_candidates[i].c_str(), "rb");
                if (f != nullptr) {
                    struct stat sb {};
                    const bool haveTime = fstat(fileno(f), &sb) == 0;
                    std::fclose(f);
                    if (!haveTime)
                        continue;
                    struct tm local {};
                    localtime_r(&sb.st_mtime, &local);
                    char text[64];
                    std::snprintf(text, sizeof text, " %02d-%02d-%d %02d:%02d", local.tm_mday, local.tm_mon + 1,
                                  local.tm_year + 1900, local.tm_hour, local.tm_min);
                    row = "\t" + index + " - " + name + text;
                    if (i == 0) {
                        ConsoleIO_EndLine();
                        Console_Print("Choose a file from the following list: ", CONSOLE_DARK_CYAN);
                    }
                } else {
                    row = "\t" + index + " - " + name;
                }
                Console_Print(row);
            }
            size_t chosen = 0;
            for (;;) {
                ConsoleIO_EndLine();
                ConsoleIO_Write("Enter your choice and press ENTER: ");
                const std::string line = ReadPromptLine();
                int32_t n;
                if (!line.empty() && Text_ToInt(line, n) && n > 0 && static_cast<size_t>(n) <= g_candidates.size()) {
                    chosen = static_cast<size_t>(n);
                    break;
                }
                Console_Print("Invalid choice. ", CONSOLE_RED, true);
            }
            path = g_candidates[chosen - 1];
            ConsoleIO_EndLine();
            Console_Print("You choose the file '" + Path_FileName(path) + "'.");
            ConsoleIO_EndLine();
            Bank_AskCustomName(customName, typeName, letter);
        }
        std::string refusal;
        if (!CheckRegularFile(path.c_str(), &refusal)) {
            Console_Print(errno == EINVAL ? refusal + ", press ENTER to continue."
                                          : std::string("File not found, press ENTER to continue."),
                          CONSOLE_RED, true);
            Console_WaitEnter();
            return false;
        }
    } catch (const std::exception&) {
        Console_ReportDbError("invalid backup", DB_STATION_ERROR_FMT);
        return false;
    }
    return true;
}

void Bank_IsNameAllowed(bool& allowed, const std::string& name, const std::string& typeName)
{
    allowed = true;
    int count;
    const ImportFileType* types = ImportType_All(count);
    for (int i = 0; i < count; ++i)
        if (name == types[i].name && typeName != types[i].name)
            allowed = false;
}

void Bank_AskCustomName(std::string& name, const std::string& typeName, char letter)
{
    Console_ShowBankNameHint(letter);
    ConsoleIO_Write("Custom bank name (ENTER to continue): ");
    Console_ReadLine(name);
    std::string confirmation;
    for (;;) {
        if (name.empty()) {
            confirmation = "\n" + typeName + " file will be imported with the default bank name: '" + typeName + "'.";
            break;
        }
        if (name.size() > 10) {
            Console_Print("10 chars max allowed.", CONSOLE_RED);
        } else {
            bool allowed;
            Bank_IsNameAllowed(allowed, name, typeName);
            // A fixed bank holds the user's own memories: an import must
            // never replace them.
            const bool fixed = allowed && Bank_IsFixedName(name);
            if (allowed && !fixed) {
                confirmation =
                    "\n" + typeName + " file will be imported with the custom bank name: '" + name + "'.";
                break;
            }
            if (fixed)
                Console_Print("custom bank name not valid. '" + name + "' is a fixed Orvane bank.", CONSOLE_RED);
            else
                Console_Print("custom bank name not valid.", CONSOLE_RED);
        }
        ConsoleIO_Write("Custom bank name (ENTER to continue): ");
        Console_ReadLine(name);
    }
    Console_Print(confirmation);
    ConsoleIO_EndLine();
    ConsoleIO_Write("Press ENTER to continue with import. ");
    Console_WaitEnter(true);
    ConsoleIO_EndLine();
    ConsoleIO_EndLine();
}
