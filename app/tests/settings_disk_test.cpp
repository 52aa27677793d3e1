// How a save meets the file system: read-only files, unwritable folders, atomic
// replacement, permissions, symbolic links and files that are not settings files.
#include "app/settings.h"
#include "app/tests/settings_files.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// A comment line and another key with CRLF endings; a save must keep these lines and add the saved
// lines after them.
const std::string kOldContents = "; kept\r\nvolume = 3\r\n";
// The user and group ID that a child run by root switches to in saveAsOrdinaryUser.
const uid_t kNobodyUser = 65534;

mode_t modeOf(const std::string &path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    // Keeps only the permission, set-ID and sticky bits, so the result compares with plain modes
    // such as 0444.
    return status.st_mode & 07777;
}

// Saves as an ordinary user: the superuser may write anywhere, so under root the save
// runs in a child process that has given its rights up.
void saveAsOrdinaryUser(const std::string &file)
{
    if (geteuid() != 0) {
        writePathAndPosition(file, "/new.mp3", 1);
        return;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is set first, because once setuid has given root up, setgid is no longer
        // permitted; exit code 2 makes the parent's check fail.
        if (setgid(kNobodyUser) != 0 || setuid(kNobodyUser) != 0)
            _exit(2);
        writePathAndPosition(file, "/new.mp3", 1);
        // _exit skips the atexit handlers and static destructors of the forked copy of the test
        // runner.
        _exit(0);
    }
    int status = 0;
    // The child's save counts as done only if the child exits normally with status 0; the file
    // checks run in the parent afterwards.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
}

TEST(SettingsDisk, ReadOnlyFileIsReadButNeverWritten)
{
    TemporaryFolder folder;
    const std::string file = folder.file(kSettingsFileName);
    writeBytes(file, "\xCF\xF3\xF2\xFC=/old.mp3\r\n");
    chmod(file.c_str(), 0444);
    std::string path, position;
    ASSERT_TRUE(readPathAndPosition(file, path, position));
    EXPECT_EQ(path, "/old.mp3");
    // The save returns nothing to check, so the test judges it only by the bytes and the mode that
    // remain.
    writePathAndPosition(file, "/new.mp3", 1);
    EXPECT_EQ(readBytes(file), "\xCF\xF3\xF2\xFC=/old.mp3\r\n");
    EXPECT_EQ(modeOf(file), 0444u);
}

TEST(SettingsDisk, FileTheUserMayOnlyReadIsNotReplaced)
{
    TemporaryFolder folder;
    chmod(folder.path().c_str(), 0777); // the folder would allow a rename
    const std::string file = folder.file(kSettingsFileName);
    writeBytes(file, kOldContents);
    // Root ignores file modes, but the child it forks runs as another user, for whom 0644 is
    // read-only, just as 0444 is for an ordinary user.
    chmod(file.c_str(), geteuid() == 0 ? 0644 : 0444);
    saveAsOrdinaryUser(file);
    EXPECT_EQ(readBytes(file), kOldContents);
    // One entry means that no temporary file was left beside the settings file.
    EXPECT_EQ(entryCount(folder.path()), 1u);
}

TEST(SettingsDisk, UnwritableFolderCreatesNothing)
{
    TemporaryFolder folder;
    // 0555 lets the saver look into the folder but not create anything in it.
    chmod(folder.path().c_str(), 0555);
    saveAsOrdinaryUser(folder.file(kSettingsFileName));
    chmod(folder.path().c_str(), 0700);
    EXPECT_EQ(entryCount(folder.path()), 0u);
}

ino_t inodeOf(const std::string &path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_ino;
}

// The lines that saving "/new.mp3" at row 1 produces, with " = " between key and value and CRLF
// endings.
const std::string kSavedKeys = "\xCF\xF3\xF2\xFC = /new.mp3\r\n\xCF\xEE\xE7\xE8\xF6\xE8\xFF = 1\r\n";

// No temporary file can be made beside a writable file in a folder the user may not
// write: the file itself is rewritten, longer or shorter than before, and nothing else
// appears in the folder.
TEST(SettingsDisk, UnwritableFolderRewritesTheWritableFileInPlace)
{
    // Each case has a label, the file's bytes before the save and the exact bytes expected after
    // it.
    const struct {
        const char *what;
        std::string before, after;
    } cases[] = {
        {"growing", kOldContents, kOldContents + kSavedKeys},
        {"shrinking",
         "\xCF\xF3\xF2\xFC   =   /" + std::string(300, 'o') + "\r\n\r\n\r\n\xCF\xEE\xE7\xE8\xF6\xE8\xFF=0\r\n",
         kSavedKeys},
        {"UTF-8 mark", "\xEF\xBB\xBF; c\r\n",
         "\xEF\xBB\xBF\r\n; c\r\n\xC3\x8F\xC3\xB3\xC3\xB2\xC3\xBC = /new.mp3\r\n"
         "\xC3\x8F\xC3\xAE\xC3\xA7\xC3\xA8\xC3\xB6\xC3\xA8\xC3\xBF = 1\r\n"},
    };
    for (const auto &saveCase : cases) {
        SCOPED_TRACE(saveCase.what);
        TemporaryFolder folder;
        const std::string file = folder.file(kSettingsFileName);
        writeBytes(file, saveCase.before);
        // 0666 so that the child running as nobody can write the file itself.
        chmod(file.c_str(), 0666);
        const ino_t inode = inodeOf(file);
        // The folder is locked only after the file exists, which leaves rewriting in place as the
        // only way to save.
        chmod(folder.path().c_str(), 0555);
        saveAsOrdinaryUser(file);
        chmod(folder.path().c_str(), 0700);
        EXPECT_EQ(readBytes(file), saveCase.after);
        EXPECT_EQ(inodeOf(file), inode) << "the same file, rewritten";
        EXPECT_EQ(modeOf(file), 0666u);
        EXPECT_EQ(entryCount(folder.path()), 1u);
    }
}

// Where the folder allows it, the new contents arrive as a new file renamed over the old.
TEST(SettingsDisk, WritableFolderReplacesTheFileWhole)
{
    TemporaryFolder folder;
    const std::string file = folder.file(kSettingsFileName);
    writeBytes(file, kOldContents);
    const ino_t inode = inodeOf(file);
    writePathAndPosition(file, "/new.mp3", 1);
    EXPECT_EQ(readBytes(file), kOldContents + kSavedKeys);
    // A new inode shows that a freshly written file was renamed over the old one.
    EXPECT_NE(inodeOf(file), inode);
    EXPECT_EQ(entryCount(folder.path()), 1u);
}

TEST(SettingsDisk, SaveCutShortByTheFileSizeLimitLeavesTheOldFile)
{
    TemporaryFolder folder;
    const std::string file = folder.file(kSettingsFileName);
    writeBytes(file, kOldContents);
    // 64 KiB of path, far past the 4096-byte limit set below.
    const std::string longPath(64 * 1024, 'p');

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the test
    // process.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    // Only the soft limit is lowered, so raising it back needs no privilege.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    writePathAndPosition(file, longPath, 0);
    // The limit and the handler are restored before any check, so the retry below and later tests
    // run without them.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(readBytes(file), kOldContents);
    EXPECT_EQ(entryCount(folder.path()), 1u) << "the partial temporary file is removed";
    writePathAndPosition(file, longPath, 0);
    EXPECT_GT(readBytes(file)->size(), longPath.size()) << "without the limit the same save succeeds";
}

TEST(SettingsDisk, NameTakenBeforeCloseIsNotReplaced)
{
    TemporaryFolder folder;
    const std::string file = folder.file(kSettingsFileName);
    // openSettings reports false for a missing file, yet the value written below is still meant
    // for that name at close.
    EXPECT_FALSE(openSettings(file));
    writeSetting("k", "v");
    // A folder takes the name between open and close; the close must neither replace it nor touch
    // what is inside it.
    fs::create_directory(file);
    writeBytes(file + "/inside", "x");
    closeSettings();
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(readBytes(file + "/inside"), "x");
    EXPECT_EQ(entryCount(folder.path()), 1u);
}

TEST(SettingsDisk, FileTurnedIntoFolderBeforeCloseIsLeftAlone)
{
    TemporaryFolder folder;
    const std::string file = folder.file(kSettingsFileName);
    writeBytes(file, kOldContents);
    ASSERT_TRUE(openSettings(file));
    writeSetting("k", "v");
    fs::remove(file);
    // The file is swapped for a folder between open and close.
    fs::create_directory(file);
    closeSettings();
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(entryCount(folder.path()), 1u);
}

TEST(SettingsDisk, PermissionsAreKept)
{
    // Modes with group or other bits and with execute bits, each of which must survive a save that
    // replaces the file.
    for (const mode_t mode : {0600u, 0640u, 0604u, 0755u}) {
        SCOPED_TRACE(mode);
        TemporaryFolder folder;
        const std::string file = folder.file(kSettingsFileName);
        writeBytes(file, kOldContents);
        chmod(file.c_str(), mode);
        writePathAndPosition(file, "/a", 0);
        EXPECT_EQ(modeOf(file), mode);
        // The contents changed, so the mode check covers a real save.
        EXPECT_NE(readBytes(file), kOldContents);
    }
}

TEST(SettingsDisk, NewFileFollowsTheUmask)
{
    TemporaryFolder folder;
    // Umask 027 clears group write and every bit for others, so the new file must come out as
    // 0640.
    const mode_t previous = umask(027);
    writePathAndPosition(folder.file(kSettingsFileName), "/a", 0);
    umask(previous);
    EXPECT_EQ(modeOf(folder.file(kSettingsFileName)), 0640u);
}

TEST(SettingsDisk, SymbolicLinkIsFollowedAndItsTargetReplaced)
{
    TemporaryFolder folder;
    fs::create_directory(folder.path() / "real");
    const std::string target = folder.file("real/target.pcs");
    writeBytes(target, kOldContents);
    chmod(target.c_str(), 0640);
    // A chain of two relative links: the settings name points to link.pcs, which points to
    // real/target.pcs.
    fs::create_symlink("real/target.pcs", folder.path() / "link.pcs");
    fs::create_symlink("link.pcs", folder.path() / kSettingsFileName);

    writePathAndPosition(folder.file(kSettingsFileName), "/a", 7);
    // Both links survive, and only the final target gets the new contents, keeping its mode 0640
    // and leaving no temporary file in real.
    EXPECT_TRUE(fs::is_symlink(folder.path() / kSettingsFileName));
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link.pcs"));
    EXPECT_EQ(readBytes(target), kOldContents + "\xCF\xF3\xF2\xFC = /a\r\n\xCF\xEE\xE7\xE8\xF6\xE8\xFF = 7\r\n");
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(entryCount(folder.path() / "real"), 1u);
}

TEST(SettingsDisk, DanglingSymbolicLinkCreatesItsTarget)
{
    TemporaryFolder folder;
    // The link points to a file that doesn't exist yet; the save must create made.pcs and leave
    // the link in place.
    fs::create_symlink("made.pcs", folder.path() / kSettingsFileName);
    writePathAndPosition(folder.file(kSettingsFileName), "/a", 0);
    EXPECT_TRUE(fs::is_symlink(folder.path() / kSettingsFileName));
    EXPECT_EQ(readBytes(folder.file("made.pcs")), "\xCF\xF3\xF2\xFC = /a\r\n\xCF\xEE\xE7\xE8\xF6\xE8\xFF = 0\r\n");
}

TEST(SettingsDisk, NamedPipeNeitherHangsNorIsReplaced)
{
    TemporaryFolder folder;
    const std::string file = folder.file(kSettingsFileName);
    // Opening a FIFO for reading blocks until a writer appears, so finishing this test at all
    // shows the reader doesn't wait on it.
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    // Preset values show that a failed read leaves its outputs alone.
    std::string path = "kept", position = "kept";
    EXPECT_FALSE(readPathAndPosition(file, path, position));
    EXPECT_EQ(path, "kept");
    writePathAndPosition(file, "/a", 0);
    // The FIFO is still there and is the only entry, so no regular file was renamed over it.
    EXPECT_TRUE(fs::is_fifo(file));
    EXPECT_EQ(entryCount(folder.path()), 1u);
}

TEST(SettingsDisk, HugeFileIsReadFromItsStartAndNeverRewritten)
{
    TemporaryFolder folder;
    const std::string file = folder.file(kSettingsFileName);
    const std::string start = "\xCF\xF3\xF2\xFC=/first.mp3\r\n";
    // 17 MiB of filler after a first line that holds a valid path.
    writeBytes(file, start + std::string(17u << 20, 'x'));
    std::string path, position;
    ASSERT_TRUE(readPathAndPosition(file, path, position));
    EXPECT_EQ(path, "/first.mp3");
    writePathAndPosition(file, "/a", 0);
    // The size is unchanged, so the save left this large file as it was.
    EXPECT_EQ(fs::file_size(file), start.size() + (17u << 20));
}

} // namespace
