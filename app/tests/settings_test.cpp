// What the player reads from "vor.pcs" and the exact bytes its save leaves on disk.
#include "app/settings.h"
#include "app/tests/settings_files.h"

#include <gtest/gtest.h>

namespace {

// cp1251 bytes of the texts the cases use.
const std::string kPath = "\xCF\xF3\xF2\xFC";                 // Путь
const std::string kPathCapitals = "\xCF\xD3\xD2\xDC";         // ПУТЬ
const std::string kPosition = "\xCF\xEE\xE7\xE8\xF6\xE8\xFF"; // Позиция
const std::string kNo = "\xCD\xE5\xF2";                       // Нет
const std::string kMusic = "\xCC\xF3\xE7\xFB\xEA\xE0";        // Музыка
// Their byte-by-byte UTF-8 forms, and Позиция as an editor writes it in real UTF-8.
const std::string kPathUtf8Form = "\xC3\x8F\xC3\xB3\xC3\xB2\xC3\xBC";
const std::string kPositionUtf8Form = "\xC3\x8F\xC3\xAE\xC3\xA7\xC3\xA8\xC3\xB6\xC3\xA8\xC3\xBF";
const std::string kMusicUtf8Form = "\xC3\x8C\xC3\xB3\xC3\xA7\xC3\xBB\xC3\xAA\xC3\xA0";
const std::string kPositionGenuineUtf8 = "\xD0\x9F\xD0\xBE\xD0\xB7\xD0\xB8\xD1\x86\xD0\xB8\xD1\x8F";
const std::string kMark = "\xEF\xBB\xBF";

// One case of reading and then saving: an optional file before, whether the read reports an open
// file, the path and position text read, what is saved, and the exact bytes expected after the
// save.
struct SaveCase {
    const char *what;
    std::optional<std::string> fileBefore; // nullopt: no file
    // False only in the case with no file to read.
    bool expectOpened;
    std::string expectPath;
    std::string expectPosition;
    std::string savedPath;
    int32_t savedRow;
    std::string expectFileAfter;
};

std::vector<SaveCase> saveCases()
{
    // The expected bytes show the save's rules. The first matching key line before any group is
    // replaced in place. A missing key is added just before the first "[group]", or at the end.
    // Every kept line is rewritten as "key = value" with CRLF, so "volume=   7  " becomes "volume
    // = 7  " (leading blanks cut, trailing kept), "k" becomes "k = " and "[open" gains its
    // bracket. Blank lines are dropped, and a key that is absent reads back as kNo.
    return {
        {"no file", std::nullopt, false, "", "", "/music/a.mp3", 3,
         kPath + " = /music/a.mp3\r\n" + kPosition + " = 3\r\n"},
        {"empty file", "", true, kNo, kNo, "", -1, kPath + " = \r\n" + kPosition + " = -1\r\n"},
        {"capitalised key is another key", kPathCapitals + "=/x\r\n", true, kNo, kNo, "/a", 0,
         kPathCapitals + " = /x\r\n" + kPath + " = /a\r\n" + kPosition + " = 0\r\n"},
        {"keys after a group are not ours", "[main]\r\n" + kPath + "=/old\r\n" + kPosition + "=5\r\n", true, kNo, kNo,
         "/new", 2,
         kPath + " = /new\r\n" + kPosition + " = 2\r\n[main]\r\n" + kPath + " = /old\r\n" + kPosition + " = 5\r\n"},
        {"comments, groups and other keys survive",
         "  ;comment one\n;  two spaces\r\nvolume=   7  \n\n\n   \t\n\t" + kPath +
             "\t = /x.mp3 \n[other]  tail\nk\n[open\n",
         true, "/x.mp3", kNo, "/y", 4,
         "; comment one\r\n;  two spaces\r\nvolume = 7  \r\n" + kPath + " = /y\r\n" + kPosition +
             " = 4\r\n[other]\r\nk = \r\n[open]\r\n"},
        {"two path lines: the first is read and replaced", kPath + "=/first\r\n" + kPath + "=/second\r\n", true,
         "/first", kNo, "/new", 1, kPath + " = /new\r\n" + kPath + " = /second\r\n" + kPosition + " = 1\r\n"},
        {"carriage returns alone break lines", kPosition + "=7\r" + kPath + "=/p\r\r", true, "/p", "7", "/q", 8,
         kPosition + " = 8\r\n" + kPath + " = /q\r\n"},
        {"UTF-8 mark: byte-by-byte keys found, genuine UTF-8 not",
         kMark + kPathUtf8Form + "=/" + kMusicUtf8Form + "\r\n" + kPositionGenuineUtf8 + "=7\r\n", true, "/" + kMusic,
         kNo, "/" + kMusic + "/b", 2,
         kMark + "\r\n" + kPathUtf8Form + " = /" + kMusicUtf8Form + "/b\r\n" + kPositionGenuineUtf8 + " = 7\r\n" +
             kPositionUtf8Form + " = 2\r\n"},
        {"mark alone", kMark, true, kNo, kNo, "/a", 0,
         kMark + "\r\n" + kPathUtf8Form + " = /a\r\n" + kPositionUtf8Form + " = 0\r\n"},
        {"two mark bytes are no mark", "\xEF\xBB", true, kNo, kNo, "/a", 0,
         "\xEF\xBB = \r\n" + kPath + " = /a\r\n" + kPosition + " = 0\r\n"},
        {"plain file whose first entry starts with the mark bytes stays plain", "\r\n" + kMark + "k=v\r\n", true, kNo,
         kNo, "/a", 0, "\r\n" + kMark + "k = v\r\n" + kPath + " = /a\r\n" + kPosition + " = 0\r\n"},
        {"several dropped paths: only the first reaches the file", "", true, kNo, kNo, "/a.mp3\n/b.mp3\r\n/c.mp3", 0,
         kPath + " = /a.mp3\r\n" + kPosition + " = 0\r\n"},
        {"a path that starts with a carriage return is written empty", "", true, kNo, kNo, "\r" + kPosition + "=99", 5,
         kPath + " = \r\n" + kPosition + " = 5\r\n"},
        {"cp1251 bytes stored as they are", kPath + "=\xFF\xC0 \t\r\n", true, "\xFF\xC0", kNo, "/" + kMusic, 11,
         kPath + " = /" + kMusic + "\r\n" + kPosition + " = 11\r\n"},
    };
}

// For each case: read, check that reading wrote nothing, then save and compare the exact bytes.
TEST(SettingsSave, FileContentsInBytesOut)
{
    for (const SaveCase &testCase : saveCases()) {
        SCOPED_TRACE(testCase.what);
        TemporaryFolder folder;
        const std::string file = folder.file(kSettingsFileName);
        if (testCase.fileBefore)
            writeBytes(file, *testCase.fileBefore);

        std::string path, position;
        EXPECT_EQ(readPathAndPosition(file, path, position), testCase.expectOpened);
        EXPECT_EQ(path, testCase.expectPath);
        EXPECT_EQ(position, testCase.expectPosition);
        // A missing file reads as nullopt, the same as fileBefore in the "no file" case, so this
        // also shows that reading doesn't create the file.
        EXPECT_EQ(readBytes(file), testCase.fileBefore) << "reading alone never writes";

        writePathAndPosition(file, testCase.savedPath, testCase.savedRow);
        EXPECT_EQ(readBytes(file), testCase.expectFileAfter);
        EXPECT_EQ(entryCount(folder.path()), 1u) << "no temporary file is left behind";
    }
}

TEST(SettingsSave, SavedValuesReadBackOnTheNextStart)
{
    TemporaryFolder folder;
    const std::string file = folder.file(kSettingsFileName);
    // A round trip with a space in the path and row -1.
    writePathAndPosition(file, "/" + kMusic + "/song one.mp3", -1);
    std::string path, position;
    ASSERT_TRUE(readPathAndPosition(file, path, position));
    EXPECT_EQ(path, "/" + kMusic + "/song one.mp3");
    EXPECT_EQ(positionTextValue(position), -1);
}

// The text stored after the position key, the text read back and the row it gives.
struct PositionCase {
    std::string storedText;
    std::string expectText;
    int32_t expectIndex;
};

TEST(SettingsSave, StoredPositionsAndTheirRows)
{
    // Worked values for positionTextValue: "$A" gives 10 and "-$ff" gives -255; "%11" gives 3 but
    // "% 11" gives 0; "+7 word" gives 7, trailing words ignored; kNo gives 0; and 4294967298 =
    // 2^32 + 2 gives 2 in a 32-bit row. The text itself only loses its blanks at both ends.
    const std::vector<PositionCase> cases = {
        {"$A", "$A", 10}, {"%11", "%11", 3}, {"% 11", "% 11", 0},        {"  +7 word", "+7 word", 7},
        {kNo, kNo, 0},    {"-1", "-1", -1},  {"\t-$ff\t", "-$ff", -255}, {"4294967298", "4294967298", 2},
    };
    for (const PositionCase &testCase : cases) {
        SCOPED_TRACE(testCase.storedText);
        TemporaryFolder folder;
        const std::string file = folder.file(kSettingsFileName);
        // Only the position key is written, so the path reads back as kNo.
        writeBytes(file, kPosition + "=" + testCase.storedText + "\r\n");
        std::string path, position;
        ASSERT_TRUE(readPathAndPosition(file, path, position));
        EXPECT_EQ(path, kNo);
        EXPECT_EQ(position, testCase.expectText);
        EXPECT_EQ(positionTextValue(position), testCase.expectIndex);
    }
}

TEST(SettingsFacility, OnlyAsciiLettersCompareWithoutCase)
{
    TemporaryFolder folder;
    const std::string file = folder.file("any.ini");
    writeBytes(file, "VoLuMe=3\r\n\xC0=upper\r\n"); // cp1251 А
    ASSERT_TRUE(openSettings(file));
    // ASCII letters match regardless of case, and the line is then written back with the key
    // spelled as writeSetting gave it.
    EXPECT_EQ(readSetting("volume", "none"), "3");
    // A non-ASCII byte that differs only in cp1251 case is a different key.
    EXPECT_EQ(readSetting("\xE0", "none"), "none"); // cp1251 а
    EXPECT_EQ(readSetting("\xC0", "none"), "upper");
    writeSetting("volume", "4");
    closeSettings();
    EXPECT_EQ(readBytes(file), "volume = 4\r\n\xC0 = upper\r\n");
}

TEST(SettingsFacility, LineBreaksInKeysAreCutToo)
{
    TemporaryFolder folder;
    const std::string file = folder.file("any.ini");
    openSettings(file);
    // The key is cut at its first line break, so "[group]" never reaches the file as a group line.
    writeSetting("key\r\n[group]", "value");
    closeSettings();
    EXPECT_EQ(readBytes(file), "key = value\r\n");
}

TEST(SettingsFacility, NothingNamedMeansNothingHappens)
{
    TemporaryFolder folder;
    // No settings file is open here, because the tests before this one close theirs; writes are
    // dropped, reads give the default and no file appears.
    writeSetting("k", "v");
    closeSettings();
    EXPECT_EQ(readSetting("k", "default"), "default");
    EXPECT_EQ(entryCount(folder.path()), 0u);
}

TEST(SettingsFacility, OpeningAnotherFileClosesAndWritesTheFirst)
{
    TemporaryFolder folder;
    const std::string first = folder.file("first.ini"), second = folder.file("second.ini");
    writeBytes(second, "a=1\n");
    // The file doesn't exist yet, but the value written below still reaches it when it is closed.
    openSettings(first);
    writeSetting("k", "v");
    // Opening the second file closes the first, which writes the pending "k = v".
    ASSERT_TRUE(openSettings(second));
    EXPECT_EQ(readBytes(first), "k = v\r\n");
    // Values from the first file don't carry over.
    EXPECT_EQ(readSetting("k", "none"), "none");
    EXPECT_EQ(readSetting("a", "none"), "1");
    closeSettings();
    // A close with no change doesn't rewrite the file, so "a=1\n" keeps its LF ending instead of
    // becoming "a = 1\r\n".
    EXPECT_EQ(readBytes(second), "a=1\n") << "unchanged files are left untouched";
}

} // namespace
