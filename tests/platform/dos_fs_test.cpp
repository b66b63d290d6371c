// DOS paths on a real Linux directory tree: mapped drives, names without
// regard to case, the null device, the listing cache and new-name case.
#include "platform/dos_fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

using norvask::testing::testEnv;

namespace norvask::platform {
namespace {

using norvask::testing::ScopedDriveMap;
using norvask::testing::ScopedTempDir;
using norvask::testing::ScopedWorkingDir;

// Gives each test a fresh pair of drives on temporary directories. The host names are in mixed or
// lower case on purpose, so an upper-case DOS path reaches them only through the search that
// ignores case. Files made through c_ and d_ go straight to the host and thus play the part of
// another program.
class DosFsTest : public ::testing::Test {
 protected:
  DosFsTest() : drives_({{'C', c_.str()}, {'D', d_.str()}}) {
    c_.writeFile("Mail/17.msg", "seventeen");
    c_.writeFile("Mail/lastread", "");
    c_.makeDir("FIDO/JAM");
    d_.makeDir("Empty");
  }

  // The order of these members matters: the drive map is built from the paths of both directories,
  // so they must be constructed before it, and they are destroyed after it.
  ScopedTempDir c_{"drive-c"};
  ScopedTempDir d_{"drive-d"};
  ScopedDriveMap drives_;
};

TEST_F(DosFsTest, NamesAreFoundWithoutRegardToCase) {
  for (const char* spelling : {"C:\\Mail\\17.msg", "C:\\MAIL\\17.Msg", "c:\\mail\\17.MSG",
                               "C:/Mail/17.MSG", "C:\\FIDO\\..\\MAIL\\.\\17.MSG"}) {
    SCOPED_TRACE(spelling);
    ResolvedPath r = resolvePath(testEnv(), spelling);
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(r.exists);
    // Both the host path and the leaf carry the spelling found on disk, not the one asked for.
    EXPECT_EQ(r.hostPath, c_.sub("Mail/17.msg"));
    EXPECT_EQ(r.leaf, "17.msg");
  }
}

TEST_F(DosFsTest, AnExactSpellingWinsOverAnotherCase) {
  c_.writeFile("Both/name.txt", "lower");
  // Two names that differ only in case need a case-sensitive host file system.
  c_.writeFile("Both/NAME.TXT", "upper");
  EXPECT_EQ(resolvePath(testEnv(), "C:\\BOTH\\name.txt").leaf, "name.txt");
  EXPECT_EQ(resolvePath(testEnv(), "C:\\BOTH\\NAME.TXT").leaf, "NAME.TXT");
  // No exact match: the first in byte order.
  EXPECT_EQ(resolvePath(testEnv(), "C:\\BOTH\\Name.Txt").leaf, "NAME.TXT");
}

TEST_F(DosFsTest, MissingPartsAndUnmappedDrives) {
  struct Case {
    const char* path;
    uint16_t error;
    bool exists;
    const char* leaf;
  };
  // A missing last part is no error, since the caller may be about to create it: error 0 with
  // exists false. A missing or unusable directory on the way, like an unmapped drive, is error 3.
  // The null device exists in any directory that exists, but not under the missing C:\NOPE.
  const Case cases[] = {
      {"C:\\MAIL\\18.MSG", 0, false, "18.MSG"},
      {"C:\\MAIL\\new.msg", 0, false, "NEW.MSG"},  // a new name is upper-cased
      {"C:\\NOPE\\17.MSG", 3, false, ""},
      {"C:\\MAIL\\17.MSG\\X", 3, false, ""},  // a file is no directory
      {"Q:\\ANY", 3, false, ""},
      {"C:\\", 0, true, ""},
      {"C:\\..\\..", 0, true, ""},  // ".." stops at the drive root
      {"C:\\MAIL\\NUL", 0, true, "NUL"},
      {"C:\\MAIL\\nul.txt", 0, true, "nul.txt"},
      {"C:\\NOPE\\NUL", 3, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ResolvedPath r = resolvePath(testEnv(), c.path);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.exists, c.exists);
    // After an error the leaf has no agreed value, so it is not compared.
    if (c.error == 0) {
      EXPECT_EQ(r.leaf, c.leaf);
    }
  }
  EXPECT_EQ(resolvePath(testEnv(), "Q:\\ANY").unmappedDrive, 'Q');
  // A zero byte inside a name must not cut it to another file's name.
  HostFile f;
  // The explicit length keeps the zero byte and the X in the view. Cut at the zero byte, the path
  // would name the existing 17.MSG and the create would empty it, which the content check below
  // would show.
  EXPECT_EQ(createFileTruncated(testEnv(), std::string_view("C:\\MAIL\\17.MSG\0X", 17), f),
            kDosPathNotFound);
  EXPECT_EQ(c_.readFile("Mail/17.msg"), "seventeen");
  EXPECT_TRUE(resolvePath(testEnv(), "C:\\MAIL\\NUL").nulDevice);
}

TEST_F(DosFsTest, ExplanationsNameTheUnmappedDriveTheMissingDirectoryOrTheFileInTheWay) {
  std::string drive = explainPath(testEnv(), "Q:\\GECHO\\SETUP.GE");
  EXPECT_NE(drive.find("drive Q: is not mapped"), std::string::npos) << drive;
  EXPECT_NE(drive.find("NORVASK_DRIVES=C=" + c_.str()), std::string::npos) << drive;
  // The explanation names the first directory that is missing, NOJAM, and not the AREA below it.
  std::string dir = explainPath(testEnv(), "C:\\FIDO\\NOJAM\\AREA");
  EXPECT_NE(dir.find("directory C:\\FIDO\\NOJAM does not exist"), std::string::npos) << dir;
  std::string file = explainPath(testEnv(), "c:\\fido\\setup.ge");
  EXPECT_NE(file.find("C:\\FIDO\\SETUP.GE does not exist"), std::string::npos) << file;
  // An empty explanation means that the path resolves and there is nothing to explain.
  EXPECT_EQ(explainPath(testEnv(), "C:\\MAIL\\17.MSG"), "");
  // A file where the path needs a directory is said to be one.
  for (const char* path : {"C:\\MAIL\\17.MSG\\", "C:\\MAIL\\17.MSG\\X", "c:\\mail\\17.msg\\X\\Y"}) {
    const std::string why = explainPath(testEnv(), path);
    // rfind with position 0 is a test for a prefix. The file in the way is named the same whether
    // nothing, X or X\Y follows it.
    EXPECT_EQ(why.rfind("C:\\MAIL\\17.MSG is a file, not a directory (host ", 0), 0u) << why;
    EXPECT_EQ(why.find("does not exist"), std::string::npos) << why;
  }
  // The host directory is never created, so the fault lies in the mapping itself and must be told
  // apart from a missing file.
  ScopedDriveMap gone({{'G', c_.sub("gone")}});
  std::string root = explainPath(testEnv(), "G:\\GECHO\\SETUP.GE");
  EXPECT_NE(
      root.find("drive G: is mapped to " + c_.sub("gone") + ", which is not an existing directory"),
      std::string::npos)
      << root;
}

TEST_F(DosFsTest, CurrentDriveAndRelativePaths) {
  {
    // The host working directory serves as the DOS current directory. Lying in C's tree, it makes
    // C the current drive and \MAIL the current directory there.
    ScopedWorkingDir cwd(c_.path() / "Mail");
    EXPECT_EQ(resolvePath(testEnv(), "17.MSG").hostPath, c_.sub("Mail/17.msg"));
    EXPECT_EQ(resolvePath(testEnv(), "\\FIDO\\JAM").hostPath,
              c_.sub("FIDO/JAM"));  // root of drive C
    EXPECT_EQ(resolvePath(testEnv(), "..\\FIDO").hostPath, c_.sub("FIDO"));
    EXPECT_EQ(resolvePath(testEnv(), "C:17.MSG").hostPath, c_.sub("Mail/17.msg"));
    EXPECT_EQ(resolvePath(testEnv(), "D:EMPTY").hostPath,
              d_.sub("Empty"));  // D's current dir is its root
    // The full path is upper-cased even where the entry on disk is lower case, as lastread is.
    EXPECT_EQ(fullPath(testEnv(), "lastread"), "C:\\MAIL\\LASTREAD");
    // From C:\MAIL the first ".." leads to the root, "x" goes down and the second ".." comes back,
    // leaving C:\Y. That x does not exist does not matter here.
    EXPECT_EQ(fullPath(testEnv(), "..\\x\\..\\Y"), "C:\\Y");
  }
  {
    // Outside every drive the host root is the current "drive".
    ScopedTempDir elsewhere("elsewhere");
    elsewhere.writeFile("Setup.NV", "x");
    ScopedWorkingDir cwd(elsewhere.path());
    EXPECT_EQ(resolvePath(testEnv(), "SETUP.NV").hostPath, elsewhere.sub("Setup.NV"));
    // Outside the drives the result is a host path: backslashes become slashes and the case stays
    // as written.
    EXPECT_EQ(fullPath(testEnv(), "a\\b"), elsewhere.sub("a/b"));
    EXPECT_EQ(fullPath(testEnv(), c_.sub("mail")), "C:\\MAIL");  // a host path on a mapped drive
    EXPECT_EQ(resolvePath(testEnv(), c_.sub("MAIL") + "\\17.MSG").hostPath, c_.sub("Mail/17.msg"));
  }
  // No full path can be formed on an unmapped drive, and an empty string says so.
  EXPECT_EQ(fullPath(testEnv(), "Q:\\X"), "");
}

TEST_F(DosFsTest, DriveMappedThroughASymbolicLink) {
  ScopedTempDir links("links");
  std::filesystem::create_directory_symlink(c_.path(), links.path() / "drive_c");
  // The map holds the path through the link while the working directory is reported by its
  // physical path. Comparing the two as text would place the program outside drive C.
  ScopedDriveMap viaLink({{'C', links.sub("drive_c")}});
  // getcwd() answers the physical path; it still lies on drive C.
  ScopedWorkingDir cwd(c_.path() / "Mail");
  EXPECT_EQ(fullPath(testEnv(), "17.MSG"), "C:\\MAIL\\17.MSG");
  // The host path is built on the mapping as given, so it runs through the link and not through
  // the physical directory.
  EXPECT_EQ(resolvePath(testEnv(), "\\FIDO\\JAM").hostPath, links.sub("drive_c/FIDO/JAM"));
  EXPECT_TRUE(resolvePath(testEnv(), "lastread").exists);
}

TEST_F(DosFsTest, DirectoriesAreListedOnceAndKeptTrue) {
  ASSERT_TRUE(resolvePath(testEnv(), "C:\\MAIL\\17.MSG").exists);
  // Read counts are compared with an earlier value, since resolving the first path has already
  // cost some reads.
  uint64_t reads = directoryReadCount(testEnv());
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(resolvePath(testEnv(), "C:\\MAIL\\17.MSG").exists);
  EXPECT_EQ(directoryReadCount(testEnv()), reads);

  // Our own changes keep the cache true; a name missing after one is not
  // hidden although another program may have made it in the same tick of
  // the directory's clock (OTHER.MSG below).
  HostFile f;
  ASSERT_EQ(createFileTruncated(testEnv(), "C:\\MAIL\\tmp1", f), 0);
  ASSERT_EQ(closeHostFile(f), 0);
  EXPECT_TRUE(c_.exists("Mail/TMP1"));
  EXPECT_TRUE(resolvePath(testEnv(), "c:\\mail\\Tmp1").exists);
  // The target is a new name and so is stored in upper case: 18.Msg becomes 18.MSG on disk.
  ASSERT_EQ(renameEntry(testEnv(), "C:\\MAIL\\TMP1", "C:\\MAIL\\18.Msg"), 0);
  EXPECT_TRUE(c_.exists("Mail/18.MSG"));
  EXPECT_FALSE(resolvePath(testEnv(), "C:\\MAIL\\TMP1").exists);
  EXPECT_TRUE(resolvePath(testEnv(), "C:\\MAIL\\18.msg").exists);
  ASSERT_EQ(removeFile(testEnv(), "C:\\MAIL\\18.MSG"), 0);
  EXPECT_FALSE(resolvePath(testEnv(), "C:\\MAIL\\18.MSG").exists);
  ASSERT_EQ(makeDirectory(testEnv(), "C:\\MAIL\\sub"), 0);
  EXPECT_TRUE(c_.exists("Mail/SUB"));
  // Looking for NUL inside SUB needs SUB itself, which is the one extra read counted below.
  EXPECT_TRUE(resolvePath(testEnv(), "C:\\MAIL\\Sub\\NUL").exists);
  // The new directory only: C:\MAIL is not read again after our changes.
  EXPECT_EQ(directoryReadCount(testEnv()), reads + 1);
  const uint64_t afterChanges = directoryReadCount(testEnv());
  // A miss is answered from the cache too, as long as the directory has not changed; otherwise
  // each of these 50 lookups could cost a listing.
  for (int i = 0; i < 50; ++i) ASSERT_FALSE(resolvePath(testEnv(), "C:\\MAIL\\NONE.MSG").exists);
  EXPECT_EQ(directoryReadCount(testEnv()), afterChanges);  // trusted
  c_.writeFile("Mail/OTHER.MSG", "x");                     // another program's new file
  // Our own create changes the directory as well. If the cache merely noted the directory's new
  // time as its own, the OTHER.MSG stored just before would stay unseen.
  ASSERT_EQ(createFileTruncated(testEnv(), "C:\\MAIL\\MINE.MSG", f), 0);
  ASSERT_EQ(closeHostFile(f), 0);
  EXPECT_TRUE(resolvePath(testEnv(), "C:\\MAIL\\OTHER.MSG").exists);  // never hidden by our change
}

TEST_F(DosFsTest, ChangesByAnotherProgramAreSeenOnAMiss) {
  // This miss comes first so that a listing without 19.MSG is already cached when the file
  // appears.
  ASSERT_FALSE(resolvePath(testEnv(), "C:\\MAIL\\19.MSG").exists);
  c_.writeFile("Mail/19.msg", "tossed meanwhile");
  EXPECT_TRUE(resolvePath(testEnv(), "C:\\MAIL\\19.MSG").exists);
  std::filesystem::remove(c_.path() / "Mail/19.msg");
  HostFile f;
  // The cached listing still has the name from the lookup above, yet the open must report what the
  // disk says.
  EXPECT_EQ(openExisting(testEnv(), "C:\\MAIL\\19.MSG", 0x40, f), kDosFileNotFound);
}

TEST_F(DosFsTest, ListedNamesAreTrustedUntilTheDiskProvesThemGone) {
  ASSERT_TRUE(regularFileExists(testEnv(), "C:\\MAIL\\17.MSG"));
  // Another program removes the file and stores it again in another case:
  // the listing still answers for the old spelling, without asking the disk.
  std::filesystem::rename(c_.path() / "Mail/17.msg", c_.path() / "Mail/17.MSG");
  // A hit costs no look at the disk, and the price is that the answer can be out of date. Callers
  // that need certainty must open the file.
  EXPECT_TRUE(regularFileExists(testEnv(), "C:\\MAIL\\17.MSG"));
  EXPECT_EQ(resolvePath(testEnv(), "C:\\MAIL\\17.MSG").leaf, "17.msg");
  // The open that finds the old spelling gone looks again and opens the new.
  HostFile f;
  ASSERT_EQ(openExisting(testEnv(), "C:\\MAIL\\17.MSG", 0x40, f), 0);
  EXPECT_EQ(f.hostPath(), c_.sub("Mail/17.MSG"));
  // Nine bytes is the length of "seventeen", so this is the renamed file with its old content.
  EXPECT_EQ(f.sizeAtOpen(), 9);
  // The retry refreshed the listing, so lookups now give the new spelling.
  EXPECT_EQ(resolvePath(testEnv(), "C:\\MAIL\\17.msg").leaf, "17.MSG");
  // Removed for good: the failed open forgets the name.
  ASSERT_EQ(closeHostFile(f), 0);
  std::filesystem::remove(c_.path() / "Mail/17.MSG");
  EXPECT_EQ(openExisting(testEnv(), "C:\\MAIL\\17.MSG", 0x40, f), kDosFileNotFound);
  EXPECT_FALSE(regularFileExists(testEnv(), "C:\\MAIL\\17.MSG"));
  // A rename onto a listed name that another program removed is allowed.
  c_.writeFile("Mail/18.MSG", "eighteen");
  c_.writeFile("Mail/new.tmp", "new");
  ASSERT_TRUE(resolvePath(testEnv(), "C:\\MAIL\\18.MSG").exists);
  ASSERT_TRUE(resolvePath(testEnv(), "C:\\MAIL\\NEW.TMP").exists);
  std::filesystem::remove(c_.path() / "Mail/18.MSG");
  // By the listing the target still exists and the rename would be refused. The disk has to be
  // asked before refusing.
  EXPECT_EQ(renameEntry(testEnv(), "C:\\MAIL\\NEW.TMP", "C:\\MAIL\\18.MSG"), 0);
  EXPECT_EQ(c_.readFile("Mail/18.MSG"), "new");
}

TEST_F(DosFsTest, RegularFileExistsFindsWhatTheFileSearchFinds) {
  c_.writeFile("Kinds/.hidden", "h");
  c_.writeFile("Kinds/plain", "p");
  c_.makeDir("Kinds/dir");
  ASSERT_EQ(mkfifo(c_.sub("Kinds/fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(c_.path() / "Kinds/plain", c_.path() / "Kinds/tofile");
  std::filesystem::create_symlink(c_.path() / "Kinds/dir", c_.path() / "Kinds/todir");
  std::filesystem::create_symlink(c_.path() / "Kinds/gone", c_.path() / "Kinds/dangling");
  struct Case {
    const char* path;
    bool exists;
  };
  // Links count as what they point to: TOFILE is found, while TODIR leads to a directory and
  // DANGLING to nothing. NUL counts as a file wherever its directory exists, even in the otherwise
  // empty DIR.
  const Case cases[] = {
      {"C:\\KINDS\\.HIDDEN", true},   {"C:\\KINDS\\PLAIN", true},  {"C:\\KINDS\\TOFILE", true},
      {"C:\\KINDS\\DIR", false},      {"C:\\KINDS\\TODIR", false}, {"C:\\KINDS\\FIFO", false},
      {"C:\\KINDS\\DANGLING", false}, {"C:\\KINDS\\NONE", false},  {"C:\\KINDS\\NUL", true},
      {"C:\\KINDS\\DIR\\NUL", true},  {"C:\\NONE\\NUL", false},    {"C:\\", false},
      {"C:\\KINDS\\PLAIN\\X", false},
  };
  for (int pass = 0; pass < 2; ++pass) {  // listed afresh, then from the cache
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      EXPECT_EQ(regularFileExists(testEnv(), c.path), c.exists);
      DirEntry e;
      // The two functions must agree on each path, or a file reported as present could be missed
      // by a search with the same name.
      EXPECT_EQ(findFirst(testEnv(), c.path, 0x23, e) == 0, c.exists);
    }
  }
}

TEST_F(DosFsTest, VisitingADirectoryStreamsItsMatchingFilesAndRefreshesTheCache) {
  c_.writeFile("Board/1.MSG", "");
  c_.writeFile("Board/2.msg", "");
  c_.writeFile("Board/3.Msg", "");
  c_.writeFile("Board/notes.txt", "");
  // The matching names cover one kind each: 4.MSG is a directory, 5.MSG a FIFO and 6.MSG a link to
  // a regular file. Only the last may reach the visitor.
  c_.makeDir("Board/4.MSG");
  ASSERT_EQ(mkfifo(c_.sub("Board/5.MSG").c_str(), 0600), 0);
  std::filesystem::create_symlink(c_.path() / "Board/1.MSG", c_.path() / "Board/6.MSG");
  std::set<std::string> seen;
  // The name arrives as a view, so it is copied into the set instead of being kept.
  const auto collect = [&seen](std::string_view name) { seen.emplace(name); };
  ASSERT_EQ(visitDirectory(testEnv(), "C:\\BOARD\\*.MSG", 0x23, collect), 0);
  // Comparing sets leaves the order of the visit open. The names come in their host spelling
  // although the pattern is in upper case.
  EXPECT_EQ(seen, (std::set<std::string>{"1.MSG", "2.msg", "3.Msg", "6.MSG"}));
  seen.clear();
  // A pattern without wildcards yields the one file, again as spelled on disk.
  ASSERT_EQ(visitDirectory(testEnv(), "C:\\board\\2.MSG", 0x23, collect), 0);
  EXPECT_EQ(seen, (std::set<std::string>{"2.msg"}));
  EXPECT_EQ(visitDirectory(testEnv(), "C:\\NONE\\*.MSG", 0x23, collect), kDosPathNotFound);
  // Each visit of a pattern reads the directory once; the cache takes what
  // it saw, so a file stored meanwhile is found without another read.
  const uint64_t reads = directoryReadCount(testEnv());
  c_.writeFile("Board/7.MSG", "");
  seen.clear();
  ASSERT_EQ(visitDirectory(testEnv(), "C:\\BOARD\\*.*", 0x23, collect), 0);
  EXPECT_EQ(seen.count("7.MSG"), 1u);
  EXPECT_EQ(seen.count("notes.txt"), 1u);
  EXPECT_EQ(directoryReadCount(testEnv()), reads + 1);
  // 7.MSG was written behind the cache's back. It is known only because the visit passed its names
  // on, so the read count below must not move.
  EXPECT_TRUE(regularFileExists(testEnv(), "C:\\BOARD\\7.msg"));
  EXPECT_EQ(directoryReadCount(testEnv()), reads + 1);
}

TEST_F(DosFsTest, ManyOwnChangesKeepALargeListingTrue) {
  // Enough names that dropped entries are reclaimed from the listing.
  c_.makeDir("Many");
  // Lists the directory while it is still empty, so that all the changes below have to be carried
  // into a cached listing.
  ASSERT_TRUE(resolvePath(testEnv(), "C:\\MANY\\NUL").exists);
  const uint64_t reads = directoryReadCount(testEnv());
  const auto name = [](int i) { return "C:\\MANY\\name" + std::to_string(i) + ".msg"; };
  for (int i = 0; i < 1200; ++i) {
    HostFile f;
    ASSERT_EQ(createFileTruncated(testEnv(), name(i), f), 0);
  }
  // The loops split the 1200 names by remainder. Multiples of 3 are renamed to .MSGX, remainder 1
  // is removed, and remainder 2 stays. Multiples of 6 are then removed under their new name. So 0
  // and 1 are gone, 2 is still NAME2.MSG, and 3 lives on as NAME3.MSGX; 600 files remain.
  for (int i = 0; i < 1200; i += 3) ASSERT_EQ(renameEntry(testEnv(), name(i), name(i) + "x"), 0);
  for (int i = 1; i < 1200; i += 3) ASSERT_EQ(removeFile(testEnv(), name(i)), 0);
  for (int i = 0; i < 1200; i += 6) ASSERT_EQ(removeFile(testEnv(), name(i) + "X"), 0);
  for (int i = 0; i < 1200; ++i) {
    SCOPED_TRACE(i);
    const ResolvedPath r = resolvePath(testEnv(), name(i));
    ASSERT_EQ(r.exists, i % 3 == 2);
    // Of the renamed files only the odd multiples of 3 survive, which are the numbers with
    // remainder 3 modulo 6.
    ASSERT_EQ(regularFileExists(testEnv(), name(i) + "X"), i % 6 == 3);
    if (i % 3 == 2) {
      ASSERT_EQ(r.leaf, "NAME" + std::to_string(i) + ".MSG");
    }
  }
  // Neither our changes nor the names found or missed since cost a listing.
  const uint64_t before = directoryReadCount(testEnv());
  EXPECT_EQ(before, reads);
  // Asks for kept and renamed names once more, to show that neither hits nor misses in a large
  // listing lead to another read.
  for (int i = 2; i < 1200; i += 3) ASSERT_TRUE(resolvePath(testEnv(), name(i)).exists);
  for (int i = 0; i < 1200; i += 3) ASSERT_FALSE(resolvePath(testEnv(), name(i)).exists);
  EXPECT_EQ(directoryReadCount(testEnv()), before);
}

TEST_F(DosFsTest, RememberedDirectoriesFollowRenamesAndNewDriveMaps) {
  c_.writeFile("Post/1.MSG", "one");
  ASSERT_TRUE(regularFileExists(testEnv(), "C:\\POST\\1.MSG"));
  // Renaming a directory must also drop what is remembered about the paths below it, or
  // C:\POST\1.MSG would still be found.
  ASSERT_EQ(renameEntry(testEnv(), "C:\\POST", "C:\\SENT"), 0);
  EXPECT_FALSE(regularFileExists(testEnv(), "C:\\POST\\1.MSG"));
  EXPECT_EQ(resolvePath(testEnv(), "C:\\POST\\1.MSG").error, kDosPathNotFound);
  EXPECT_TRUE(regularFileExists(testEnv(), "C:\\SENT\\1.MSG"));
  d_.writeFile("Sent/1.MSG", "other");
  // The same DOS path now exists on both host trees, so only the host path shows which one
  // answered. Anything remembered by DOS path alone would still lead to the old drive.
  ScopedDriveMap remapped({{'C', d_.str()}});
  EXPECT_EQ(resolvePath(testEnv(), "C:\\SENT\\1.MSG").hostPath, d_.sub("Sent/1.MSG"));
}

TEST_F(DosFsTest, OpenedFilesReadWholeAndDevicesBlockAgain) {
  HostFile f;
  ASSERT_EQ(openExisting(testEnv(), "C:\\MAIL\\17.MSG", 0x42, f), 0);
  EXPECT_EQ(f.sizeAtOpen(), 9);
  char buf[64];
  size_t got = 0;
  ASSERT_EQ(readAt(f, 0, buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "seventeen");
  // Offset 4 skips "seve" and leaves the five bytes "nteen". The count, not the buffer size, tells
  // how much was read.
  ASSERT_EQ(readAt(f, 4, buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "nteen");
  // The open never waits on a device; reading it afterwards waits as usual.
  HostFile nul;
  ASSERT_EQ(openExisting(testEnv(), "C:\\MAIL\\NUL", 0x40, nul), 0);
  // The flag must be off again after the open, or a later read on a slow device could fail with
  // EAGAIN instead of waiting.
  EXPECT_EQ(fcntl(nul.descriptor(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(nul.sizeAtOpen(), 0);
}

TEST_F(DosFsTest, OpensAreDenyNoneAndRefuseDirectories) {
  HostFile a, b;
  EXPECT_EQ(openExisting(testEnv(), "C:\\MAIL\\17.MSG", 0x42, a), 0);
  EXPECT_EQ(openExisting(testEnv(), "C:\\MAIL\\17.MSG", 0x42, b), 0);  // shared
  EXPECT_TRUE(a.writable());
  // b still holds the file from the second open. A failed open must leave it closed and not on the
  // earlier file.
  EXPECT_EQ(openExisting(testEnv(), "C:\\MAIL", 0x40, b), kDosAccessDenied);
  EXPECT_FALSE(b.isOpen());
  EXPECT_EQ(openExisting(testEnv(), "C:\\MAIL\\NONE", 0x40, b), kDosFileNotFound);
  EXPECT_EQ(openExisting(testEnv(), "C:\\NONE\\NONE", 0x40, b), kDosPathNotFound);
  EXPECT_EQ(openExisting(testEnv(), "Q:\\NONE", 0x40, b), kDosPathNotFound);
  EXPECT_EQ(openExisting(testEnv(), "C:\\MAIL\\NUL", 0x42, b), 0);  // the null device opens
  // Reading the null device succeeds with zero bytes, which is how its end of file shows.
  size_t n = 0;
  char buf[4];
  EXPECT_EQ(readAt(b, 0, buf, 4, n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(closeHostFile(b), 0);
  // A second close is reported as an invalid handle and does not pass as success.
  EXPECT_EQ(closeHostFile(b), kDosInvalidHandle);

  // A read-only open refuses writes; a short read at the end is no error.
  HostFile r;
  ASSERT_EQ(openExisting(testEnv(), "C:\\MAIL\\17.MSG", 0x40, r), 0);
  // Mode 0x40 opens for reading only, where 0x42 above gave a writable file.
  EXPECT_EQ(writeAt(r, 0, "x", 1, n), kDosAccessDenied);
  char text[32] = {};
  // Only four bytes follow offset 5, so a request for 32 returns "teen" with n = 4 and error 0.
  EXPECT_EQ(readAt(r, 5, text, sizeof text, n), 0);
  EXPECT_EQ(std::string(text, n), "teen");
}

TEST_F(DosFsTest, RenameRefusesAnExistingTargetInAnyCase) {
  c_.writeFile("Mail/new.tmp", "new");
  // The host's own rename would replace the target without a word, so an existing target has to be
  // detected beforehand, in whatever case it is stored.
  EXPECT_EQ(renameEntry(testEnv(), "C:\\MAIL\\NEW.TMP", "C:\\MAIL\\17.MSG"), kDosAccessDenied);
  EXPECT_EQ(c_.readFile("Mail/17.msg"), "seventeen");
  // Source and target are the same entry here, so the refusal of existing targets must not apply.
  EXPECT_EQ(renameEntry(testEnv(), "C:\\MAIL\\17.MSG", "C:\\MAIL\\17.msg"), 0);  // the same entry
  EXPECT_EQ(renameEntry(testEnv(), "C:\\MAIL\\NONE", "C:\\MAIL\\X"), kDosFileNotFound);
  EXPECT_EQ(renameEntry(testEnv(), "C:\\MAIL\\NEW.TMP", "C:\\NONE\\X"), kDosPathNotFound);
  // The target directory lies on another drive, and the new name is upper-cased there as it is on
  // a create.
  EXPECT_EQ(renameEntry(testEnv(), "C:\\MAIL\\NEW.TMP", "D:\\EMPTY\\moved"), 0);  // across drives
  EXPECT_EQ(d_.readFile("Empty/MOVED"), "new");
  EXPECT_EQ(removeFile(testEnv(), "C:\\MAIL"), kDosAccessDenied);
  EXPECT_EQ(makeDirectory(testEnv(), "C:\\MAIL"), kDosAccessDenied);
  EXPECT_EQ(makeDirectory(testEnv(), "C:\\NONE\\SUB"), kDosPathNotFound);
}

TEST_F(DosFsTest, AttributesOfLinuxEntries) {
  c_.writeFile("Attr/.hidden", "h");
  c_.writeFile("Attr/plain", "p");
  c_.writeFile("Attr/locked", "l");
  c_.makeDir("Attr/dir");
  ASSERT_EQ(mkfifo(c_.sub("Attr/fifo").c_str(), 0600), 0);
  std::filesystem::permissions(c_.path() / "Attr/locked", std::filesystem::perms::owner_read);
  std::filesystem::create_symlink(c_.path() / "Attr/gone", c_.path() / "Attr/dangling");
  struct Case {
    const char* name;
    uint8_t attributes;
  };
  // Attributes are derived from Linux properties: a leading dot means hidden, no write permission
  // means read-only, and what is neither a file nor a directory, a dangling link included, is
  // marked as system.
  const Case cases[] = {
      {".hidden", kAttrArchive | kAttrHidden},
      {"plain", kAttrArchive},
      {"locked", kAttrArchive | kAttrReadOnly},
      {"dir", kAttrDirectory},
      {"fifo", kAttrSystem},
      {"dangling", kAttrSystem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirEntry e;
    // The wide mask 0x3F is needed here to get the directory, the FIFO and the dangling link at
    // all.
    ASSERT_EQ(findFirst(testEnv(), std::string("C:\\ATTR\\") + c.name, 0x3F, e), 0);
    EXPECT_EQ(e.attributes, c.attributes);
  }
  std::vector<std::string> found;
  for (const DirEntry& e : findAll(testEnv(), "C:\\ATTR\\*.*", 0x23)) found.push_back(e.name);
  // With mask 0x23 only the three regular files are left, hidden and read-only ones included, and
  // they come sorted by name.
  EXPECT_EQ(found, (std::vector<std::string>{".hidden", "locked", "plain"}));
  DirEntry e;
  // A wildcard that matches nothing means no more files, whereas a plain name that is missing
  // means file not found. Callers can tell an empty search from a wrong name.
  EXPECT_EQ(findFirst(testEnv(), "C:\\ATTR\\*.MSG", 0x23, e), kDosNoMoreFiles);
  EXPECT_EQ(findFirst(testEnv(), "C:\\ATTR\\none", 0x23, e), kDosFileNotFound);
  EXPECT_EQ(findFirst(testEnv(), "C:\\NONE\\*.*", 0x23, e), kDosPathNotFound);
}

TEST_F(DosFsTest, TemporaryNamesAreShortUnusedAndLeaveNothing) {
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string name;
    ASSERT_EQ(reserveTempName(testEnv(), "C:\\MAIL\\", name), 0);
    EXPECT_TRUE(isShortName(name)) << name;
    // The name is handed out without a file left behind to hold it, so nothing on disk keeps it
    // from being given out again. The set below checks that 20 calls still give 20 different
    // names.
    EXPECT_FALSE(resolvePath(testEnv(), "C:\\MAIL\\" + name).exists);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);
  // The two entries are 17.msg and lastread from the fixture.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(c_.path() / "Mail"),
                          std::filesystem::directory_iterator()),
            2);
  std::string name;
  EXPECT_EQ(reserveTempName(testEnv(), "C:\\NONE", name), kDosPathNotFound);
  // A failed call leaves the name empty, so no caller can go on with half a name.
  EXPECT_EQ(name, "");
}

TEST_F(DosFsTest, FullDiskIsAShortWrite) {
  // On Linux each write to /dev/full fails for lack of space, which gives a full disk without
  // filling one.
  ScopedDriveMap dev({{'V', "/dev"}});
  HostFile f;
  ASSERT_EQ(openExisting(testEnv(), "V:\\FULL", 0x42, f), 0);
  // Starts at a value the call cannot leave by accident: the zero below must have been written by
  // writeAt. A full disk is told by fewer bytes than asked with error 0, so callers must compare
  // the count as well as the error.
  size_t n = 99;
  EXPECT_EQ(writeAt(f, 0, "abc", 3, n), 0);
  EXPECT_EQ(n, 0u);
}

}  // namespace
}  // namespace norvask::platform

namespace norvask::platform {
namespace {

TEST_F(DosFsTest, AFileNameWithASeparatorAtItsEndIsNoPath) {
  // DOS refuses "C:\MAIL\17.MSG\": the name of a directory that is a file.
  const ResolvedPath asDirectory = resolvePath(testEnv(), "C:\\MAIL\\17.MSG\\");
  EXPECT_EQ(asDirectory.error, kDosPathNotFound);
  HostFile f;
  EXPECT_EQ(openExisting(testEnv(), "C:\\MAIL\\17.MSG\\", 0x40, f), kDosPathNotFound);
  // A create that dropped the separator would truncate the existing file, so it has to be refused
  // before anything is opened.
  EXPECT_EQ(createFileTruncated(testEnv(), "C:\\MAIL\\17.MSG\\", f), kDosPathNotFound);
  EXPECT_NE(explainPath(testEnv(), "C:\\MAIL\\17.MSG\\"), "");
  // A directory still may be written so, and the file without it.
  EXPECT_EQ(resolvePath(testEnv(), "C:\\MAIL\\").error, 0);
  EXPECT_TRUE(resolvePath(testEnv(), "C:\\MAIL\\17.MSG").exists);
}

}  // namespace
}  // namespace norvask::platform
