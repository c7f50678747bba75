// The console dialogue driven through a pipe: menu and file-number input,
// file lists, bank names, the end of the input at every prompt, and no
// escape bytes when the output is not a terminal.
#include "TrevaskTestUtil.h"

using namespace trevasktest;

namespace {

const char* kEiBiLine = "kHz:75;Time;Days;ITU;Station;Lng;Target;R;P;Start;Stop\n6070;0000-2400;;CAN;Station;E;NAm;;1;;\n";

TEST_F(RunFolderTest, MenuAcceptsOneLetterInEitherCaseOnly)
{
    // 'bb', ' b', 'b ', an empty line: refused; 'B' accepted. No file, so the
    // cycle ends after ENTER and the end of the input ends the program.
    const RunResult r = RunTrevask(base, "bb\n b\nb \n\nB\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Count(r.out, "Invalid choice. "), 4u) << r.out;
    EXPECT_NE(r.out.find("You choose EiBi file type."), std::string::npos);
    EXPECT_NE(r.out.find("File not found, press ENTER to continue."), std::string::npos);
    // Back to the banner after the failed cycle.
    EXPECT_EQ(Count(r.out, "Memories trevask for Orvane\nUtility version 1.1\n\n"), 2u);
    EXPECT_NE(r.out.find("\t's' - SWSKEDS  (csv)\n"), std::string::npos);
    EXPECT_NE(r.out.find("\t'e' - KALVEX   (xml)\n"), std::string::npos);
    EXPECT_NE(r.out.find("\t'p' - TALWYN   (txt)\n"), std::string::npos);
}

TEST_F(RunFolderTest, StartScreenListsBanksByClass)
{
    Query(StationDb(), "INSERT INTO tbl_DescBanchi VALUES (115, 'EiBi', 'EiBi'), (205, 'Mine', 'EiBi'), "
                       "(230, 'Other', 'HFCC');");
    const RunResult r = RunTrevask(base, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\tFixed Orvane: HF, VHF, Broadcast, Utility, Amateur, DAB\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\tDefault import : EiBi\n"), std::string::npos);
    EXPECT_NE(r.out.find("\tCustom import  : Mine, Other\n"), std::string::npos);
}

TEST_F(RunFolderTest, EmptyFixedListAddsOneLine)
{
    Query(StationDb(), "DELETE FROM tbl_DescBanchi;");
    const RunResult r = RunTrevask(base, "");
    EXPECT_NE(r.out.find("\tFixed Orvane: \n\n\tDefault import : \n"), std::string::npos) << r.out;
}

TEST_F(RunFolderTest, MissingStationDatabaseEndsProgram)
{
    fs::remove(StationDb());
    const RunResult r = RunTrevask(base, "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Management error using database 'dbOrvane.db' (not found)\nPress ENTER to continue."),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("The file types available"), std::string::npos);
}

TEST_F(RunFolderTest, SingleEntryExtensionIsCaseSensitive)
{
    WriteFile(Folder("EiBi") / "sked.CSV", kEiBiLine);
    const RunResult alone = RunTrevask(base, "b\n\n");
    EXPECT_NE(alone.out.find("File not found, press ENTER to continue."), std::string::npos);

    // With a second entry the comparison ignores case: both are listed.
    WriteFile(Folder("EiBi") / "other.csv", kEiBiLine);
    const RunResult two = RunTrevask(base, "b\n0\n-1\n3\n\n2abc\nMyBank\n\nc");
    EXPECT_EQ(two.status, 0);
    EXPECT_NE(two.out.find("Choose a file from the following list: \n"), std::string::npos) << two.out;
    EXPECT_NE(two.out.find("\t'1'  - 'other.csv'     "), std::string::npos);
    EXPECT_NE(two.out.find("\t'2'  - 'sked.CSV'      "), std::string::npos);
    EXPECT_EQ(Count(two.out, "Invalid choice. "), 4u);
    EXPECT_NE(two.out.find("You choose the file 'sked.CSV'."), std::string::npos);
    EXPECT_NE(two.out.find("EiBi file will be imported with the custom bank name: 'MyBank'."), std::string::npos);
    // A new custom bank takes the first id from 200 on.
    EXPECT_EQ(Query(StationDb(), "SELECT idBanco || '|' || Type FROM tbl_DescBanchi WHERE Desc = 'MyBank';"),
              "200|EiBi");
    EXPECT_EQ(Query(StationDb(), "SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = 200;"), "1");
}

TEST_F(RunFolderTest, SingleMatchingFileIsChosenWithoutList)
{
    WriteFile(Folder("EiBi") / "sked.csv", kEiBiLine);
    const RunResult r = RunTrevask(base, "b\n\n\nc");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Choose a file"), std::string::npos);
    EXPECT_EQ(r.out.find("You choose the file"), std::string::npos);
    EXPECT_NE(r.out.find("EiBi file will be imported with the default bank name: 'EiBi'."), std::string::npos);
    EXPECT_NE(r.out.find("File used: 'sked.csv'"), std::string::npos);
}

TEST_F(RunFolderTest, HfccListsOnlyScheduleNames)
{
    for (const char* name : {"A24.txt", "B23schedule.txt", "a24.txt", "C24.txt", "AB4.txt"})
        WriteFile(Folder("HFCC") / name, "x\n");
    const RunResult r = RunTrevask(base, "h\n");
    EXPECT_NE(r.out.find("File 'site.txt' not found, site data will not be imported."), std::string::npos);
    EXPECT_NE(r.out.find("'A24.txt'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("'B23schedule.txt'"), std::string::npos);
    for (const char* name : {"'a24.txt'", "'C24.txt'", "'AB4.txt'"})
        EXPECT_EQ(r.out.find(name), std::string::npos) << name;
}

TEST_F(RunFolderTest, BankNameRules)
{
    WriteFile(Folder("EiBi") / "sked.csv", kEiBiLine);
    // 'HFCC' is another type's name, 11 characters are too many; 'EiBi' for
    // type EiBi is accepted as a custom name (and selects the bank of that
    // name once it exists). Blanks around a name are trimmed.
    const RunResult r = RunTrevask(base, "b\nHFCC\nElevenChars\n  EiBi  \n\nc");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("custom bank name not valid."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("10 chars max allowed."), std::string::npos);
    EXPECT_NE(r.out.find("EiBi file will be imported with the custom bank name: 'EiBi'."), std::string::npos);
    EXPECT_EQ(Query(StationDb(), "SELECT idBanco FROM tbl_DescBanchi WHERE Desc = 'EiBi';"), "200");

    // A name holding a quote is an ordinary name now.
    const RunResult q = RunTrevask(base, "b\nO'Brien\n\nc");
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(Query(StationDb(), "SELECT idBanco FROM tbl_DescBanchi WHERE Desc = 'O''Brien';"), "201");
}

TEST_F(RunFolderTest, FixedBankNamesAreRefused)
{
    // Bank 1 ("HF") holds the user's own memories; an import named after it
    // is refused and the name asked again, so bank 1 stays as it was.
    Query(StationDb(), "INSERT INTO tbl_Memorie(idBanco, FreqHz, Name) VALUES (1, 6000000, 'mine a'), "
                       "(1, 7000000, 'mine b');");
    WriteFile(Folder("EiBi") / "sked.csv", kEiBiLine);
    const std::string hf = Query(StationDb(), "SELECT Desc FROM tbl_DescBanchi WHERE idBanco = 1;");
    ASSERT_EQ(hf, "HF");
    const RunResult r = RunTrevask(base, "b\nHF\nDAB\nhf\n\nc");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("custom bank name not valid. 'HF' is a fixed Orvane bank."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("custom bank name not valid. 'DAB' is a fixed Orvane bank."), std::string::npos);
    EXPECT_EQ(Count(r.out, "Custom bank name (ENTER to continue): "), 3u);
    // The comparison is exact, as the bank lookup's: "hf" is a new bank.
    EXPECT_NE(r.out.find("EiBi file will be imported with the custom bank name: 'hf'."), std::string::npos);
    EXPECT_EQ(Query(StationDb(), "SELECT group_concat(Name, ',') FROM tbl_Memorie WHERE idBanco = 1;"),
              "mine a,mine b");
    EXPECT_EQ(Query(StationDb(), "SELECT idBanco FROM tbl_DescBanchi WHERE Desc = 'hf';"), "200");
    EXPECT_EQ(Query(StationDb(), "SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = 200;"), "1");
}

TEST_F(RunFolderTest, EndOfInputAtEveryPromptExitsZero)
{
    WriteFile(Folder("EiBi") / "a.csv", kEiBiLine);
    WriteFile(Folder("EiBi") / "b.csv", kEiBiLine);
    // Every prefix of a whole dialogue: menu, file number, bank name, ENTER,
    // finish prompt.
    const std::string full = "x\nb\n9\n1\nToolongname\nName\n\nm";
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        const RunResult r = RunTrevask(base, full.substr(0, cut));
        EXPECT_EQ(r.status, 0) << "input cut at " << cut;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "input cut at " << cut;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
}

TEST_F(RunFolderTest, MissingImportFolderIsReported)
{
    fs::remove_all(Folder("ILG"));
    const RunResult r = RunTrevask(base, "i\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Files path not found, press ENTER. "), std::string::npos) << r.out;
}

TEST_F(RunFolderTest, DebugOutputOnlyWhenAsked)
{
    WriteFile(Folder("EiBi") / "sked.csv", kEiBiLine);
    const RunResult quiet = RunTrevask(base, "b\n\n\nc");
    EXPECT_TRUE(quiet.err.empty());
    const RunResult debug = RunTrevask(base, "b\n\n\nc", {{"TREVASK_DEBUG", "1"}});
    EXPECT_EQ(debug.err, kEiBiLine);
}

} // namespace

namespace {

// On a terminal: colours as ANSI sequences, keys read one at a time without
// echo, ENTER as the carriage-return key.
TEST_F(RunFolderTest, TerminalGetsColoursAndSingleKeys)
{
    WriteFile(Folder("EiBi") / "sked.csv", kEiBiLine);
    const std::string cmd = std::string(ORVANE_PYTHON) + " " +
                            ShellQuote(std::string(ORVANE_TEST_SOURCE_DIR) + "/pty_drive.py") + " " +
                            ShellQuote(base.string()) + " " + ShellQuote(TREVASK_EXE) +
                            " 'press ENTER: ' 'b\\r' 'ENTER to continue): ' '\\r' 'continue with import. ' 'x\\r'"
                            " 'close the utility.' 'qc'";
    int status = -1;
    const std::string out = Shell(cmd, &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(out.find("\nEXIT 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[92mMemories trevask for Orvane"), std::string::npos);
    EXPECT_NE(out.find("\x1b[0m"), std::string::npos);
    EXPECT_NE(out.find("File rows inserted:  1"), std::string::npos);
    // Single keys are not echoed: neither the ignored 'x' and 'q' nor 'c'.
    const size_t finish = out.find("close the utility.");
    ASSERT_NE(finish, std::string::npos);
    EXPECT_EQ(out.find_first_of("xqc", finish + std::strlen("close the utility.")), std::string::npos)
        << out.substr(finish);
    EXPECT_EQ(Query(StationDb(), "SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = 115;"), "1");
}

} // namespace
