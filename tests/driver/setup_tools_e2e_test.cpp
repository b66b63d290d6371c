// norvask-setup newbase and log against the built executable: the bases it
// makes open with the system's own reader and hold nothing, an existing base
// is left byte for byte, and a log in code page 437 comes out as UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msgbase/base_factory.h"
#include "support/child_process.h"
#include "support/ge_system.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

namespace norvask::testing {
namespace {

namespace fs = std::filesystem;

// The child gets its drive map only through NORVASK_DRIVES, with C: standing for the temporary
// directory. GE and PATH are handed over empty, so a search for SETUP.NV cannot wander into
// directories of the machine that runs the tests. The log tests pass workDir, because SETUP.NV and
// a relative log name are looked up from there; the newbase tests leave it empty and name their
// places in full.
ProcessResult setupTool(const ScopedTempDir& drive, const std::vector<std::string>& args,
                        const std::string& workDir = {}) {
  return runProcess(NORVASK_SETUP_EXE, args, {"NORVASK_DRIVES=C=" + drive.str(), "GE=", "PATH="},
                    {}, 60000, workDir);
}

TEST(SetupToolsE2eTest, NewbaseMakesAnEmptyBaseOfEachTypeThatTheSystemOpens) {
  ScopedTempDir drive("newbase");
  ScopedTempDir outside("newbase-host");  // on no drive
  const std::string root = drive.str();
  const std::string away = outside.str();
  struct Case {
    std::string type;
    std::string location;  // as the sysop writes it
    BaseLocation opened;   // where the system then finds the base
    std::string said;      // what it made, after "Made an empty "
  };
  // The rows cross three spellings of the place with the three kinds of base: a DOS path, a host
  // path under the root, which comes back as its C: path, and a host path on no drive, which gets
  // one more slash in front, so that /tmp/a is shown as //tmp/a. The type is taken in any case,
  // and Opus and Fido both mean *.MSG. Directories appear with and without a closing separator,
  // and the two Hudson rows open board 1 and board 200, the ends of that format's range.
  const std::vector<Case> cases = {
      {"JAM",
       "C:\\FIDO\\ANNOUNCE",
       {BaseType::kJam, Text("C:\\FIDO\\ANNOUNCE"), 0, Text()},
       "JAM base C:\\FIDO\\ANNOUNCE (host " + root + "/FIDO/ANNOUNCE)"},
      {"jam",
       root + "/JAM/NEWS",
       {BaseType::kJam, Text("C:\\JAM\\NEWS"), 0, Text()},
       "JAM base C:\\JAM\\NEWS (host " + root + "/JAM/NEWS)"},
      {"Jam",
       away + "/ANN",
       {BaseType::kJam, Text("/" + away + "/ANN"), 0, Text()},
       "JAM base /" + away + "/ANN (host " + away + "/ANN)"},
      {"MSG",
       "C:\\MSG\\ANNOUNCE",
       {BaseType::kFido, Text("C:\\MSG\\ANNOUNCE\\"), 0, Text()},
       "*.MSG base C:\\MSG\\ANNOUNCE\\ (host " + root + "/MSG/ANNOUNCE)"},
      {"opus",
       root + "/OPUS/",
       {BaseType::kFido, Text("C:\\OPUS"), 0, Text()},
       "*.MSG base C:\\OPUS\\ (host " + root + "/OPUS)"},
      {"Fido",
       away + "/FIDO",
       {BaseType::kFido, Text("/" + away + "/FIDO"), 0, Text()},
       "*.MSG base /" + away + "/FIDO/ (host " + away + "/FIDO)"},
      {"HUDSON",
       "C:\\HUDSON",
       {BaseType::kHudson, Text(), 1, Text("C:\\HUDSON\\")},
       "Hudson base in C:\\HUDSON\\ (host " + root + "/HUDSON)"},
      {"hudson",
       root + "/HMB",
       {BaseType::kHudson, Text(), 200, Text("C:\\HMB")},
       "Hudson base in C:\\HMB\\ (host " + root + "/HMB)"},
  };
  // Maps C: inside the test process. The map in NORVASK_DRIVES reaches only the child, and without
  // this one the C: paths in opened would lead nowhere when the base is opened below.
  ScopedDriveMap drives({{'C', root}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.location);
    const ProcessResult made = setupTool(drive, {"newbase", c.type, c.location});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out, "Made an empty " + c.said + "\n");
    EXPECT_EQ(made.err, "");

    // The base was made by another process, so directory listings cached in this one may date from
    // before it existed. They are dropped before the open looks for the files.
    platform::clearDirectoryCache(testEnv());
    // The access mode opens only what exists. A mode that creates would make the missing base
    // itself and hide a newbase that had done nothing.
    OpenedBase base = openMessageBase(testEnv(), c.opened, 2, BaseAccess::kReadOnlyExisting);
    ASSERT_EQ(base.problem, OpenProblem::kNone) << base.statusText();
    // Looks for the first message from number 1 on. Finding none, together with a count and a
    // highest number of 0, shows that the base is empty and not merely readable.
    base.base->seekFirst(1);
    EXPECT_FALSE(base.base->seekFound());
    EXPECT_EQ(base.base->activeCount(), 0);
    EXPECT_EQ(base.base->highestMsgNumber(), 0);
    EXPECT_EQ(base.base->close(), 0);
  }
  // The complete listing is compared, so a JAM base is exactly these four files and a leftover
  // work file would fail here.
  EXPECT_EQ(drive.entryNames("FIDO"), (std::vector<std::string>{"ANNOUNCE.JDT", "ANNOUNCE.JDX",
                                                                "ANNOUNCE.JHR", "ANNOUNCE.JLR"}));
  // An empty *.MSG base is the bare directory: newbase puts no file of its own into it.
  EXPECT_EQ(drive.entryNames("MSG/ANNOUNCE"), std::vector<std::string>{});
}

TEST(SetupToolsE2eTest, NewbaseLeavesAnExistingBaseByteForByte) {
  struct Case {
    std::string type;
    std::string location;
    std::vector<std::pair<std::string, std::string>> files;  // what stands there
    std::string said;                                        // the refusal, after the prefix
  };
  // Each refusal lists the files found, spelled as they stand on the disk, so ann.jlr and
  // MsgInfo.Bbs keep their case. The existing files are mostly no valid base at all, such as a JHR
  // of a few bytes: their names alone are enough for the refusal.
  const std::vector<Case> cases = {
      {"JAM",
       "C:\\JAM\\ANN",
       {{"JAM/ANN.JHR", "JAM\x01 header"}, {"JAM/ANN.JDT", "text"}},
       "C:\\JAM\\ANN: a JAM base is there already (ANN.JHR, ANN.JDT)"},
      // One file of a base, in another case, is a base all the same.
      {"jam",
       "C:\\JAM\\ANN",
       {{"JAM/ann.jlr", ""}},
       "C:\\JAM\\ANN: a JAM base is there already (ann.jlr)"},
      {"MSG",
       "C:\\MSG\\ANN",
       {{"MSG/ANN/1.MSG", "one"}, {"MSG/ANN/7.msg", "seven"}},
       "C:\\MSG\\ANN\\: the directory holds *.MSG files already (1.MSG, 7.msg)"},
      // Counters alone, which the base's creation would take for its own
      // unfinished work and complete.
      {"HUDSON",
       "C:\\HMB",
       {{"HMB/MsgInfo.Bbs", "0123"}},
       "C:\\HMB\\: a Hudson base is there already (MsgInfo.Bbs)"},
      {"Hudson",
       "C:\\HMB",
       {{"HMB/MSGTXT.BBS", "blocks"}, {"HMB/LASTREAD.BBS", "x"}},
       "C:\\HMB\\: a Hudson base is there already (MSGTXT.BBS, LASTREAD.BBS)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.location);
    // A new directory for each case, since several cases use the same place: files left in
    // C:\JAM\ANN or C:\HMB by one row would turn up in the next row's message.
    ScopedTempDir drive("newbase-taken");
    for (const auto& [name, content] : c.files) drive.writeFile(name, content);
    // Taken after the case's files are written and over the whole drive, so the comparison after
    // the run also catches a file or directory made beside the base.
    const auto before = treeSnapshot(drive.path());
    const ProcessResult r = setupTool(drive, {"newbase", c.type, c.location});
    // Code 1 means the request was understood but refused because of what is on the disk; a bad
    // TYPE or LOCATION ends with 2, as the next test expects.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "norvask-setup: " + c.said + "; nothing was changed\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(treeSnapshot(drive.path()), before);
  }

  // A *.MSG directory that holds no message is used as it is.
  ScopedTempDir drive("newbase-dir");
  // LASTREAD is no *.MSG file, so it does not make the directory count as taken, and it must
  // survive the run with its content.
  drive.writeFile("MSG/ANN/LASTREAD", "kept");
  const ProcessResult r = setupTool(drive, {"newbase", "MSG", "C:\\MSG\\ANN"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Made an empty *.MSG base C:\\MSG\\ANN\\ (host " + drive.str() +
                       "/MSG/ANN); the directory was there already\n");
  EXPECT_EQ(drive.readFile("MSG/ANN/LASTREAD"), "kept");
}

TEST(SetupToolsE2eTest, NewbaseNamesABadTypeOrLocationAndMakesNothing) {
  ScopedTempDir drive("newbase-bad");
  const std::string jamLimit = "C:\\" + std::string(121, 'J');  // 124 characters
  const std::string msgLimit = "C:\\" + std::string(107, 'M');  // 110
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"newbase", "Passthru", "C:\\X"},
       "TYPE Passthru is no message base type: JAM, MSG (also Opus, Fido) or HUDSON"},
      {{"newbase", "JAMS", "C:\\X"},
       "TYPE JAMS is no message base type: JAM, MSG (also Opus, Fido) or HUDSON"},
      {{"newbase", "JAM", ""}, "LOCATION is empty"},
      {{"newbase", "JAM", "D:\\X"},
       "LOCATION D:\\X: drive D: is not mapped (NORVASK_DRIVES=C=" + drive.str() + ")"},
      {{"newbase", "MSG", "C:\\MSG\\*"}, "LOCATION C:\\MSG\\* holds a wildcard"},
      {{"newbase", "JAM", "C:\\JAM\\"},
       "LOCATION C:\\JAM\\: a JAM base is named by its directory and a base name without "
       "extension, such as C:\\FIDO\\ANNOUNCE"},
      {{"newbase", "JAM", "C:\\JAM\\ANN.JHR"},
       "LOCATION C:\\JAM\\ANN.JHR: a JAM base is named by its directory and a base name without "
       "extension, such as C:\\FIDO\\ANNOUNCE"},
      {{"newbase", "HUDSON", "C:\\NUL"}, "LOCATION C:\\NUL names a DOS device"},
      {{"newbase", "JAM", jamLimit + "J"},
       "LOCATION " + jamLimit + "J is 125 characters long as " + jamLimit +
           "J; a JAM base keeps 124"},
      {{"newbase", "MSG", msgLimit + "M\\"},
       "LOCATION " + msgLimit + "M\\ is 111 characters long as " + msgLimit +
           "M; a *.MSG base keeps 110"},
  };
  // All the cases share one drive, which works only because each of them must leave it empty; the
  // count of entries after the loop depends on that too.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProcessResult r = setupTool(drive, c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "norvask-setup: " + c.said + "\n");
    EXPECT_EQ(r.out, "");
  }
  // At the limits the bases are made.
  EXPECT_EQ(setupTool(drive, {"newbase", "JAM", jamLimit}).exitCode, 0);
  EXPECT_EQ(setupTool(drive, {"newbase", "MSG", msgLimit}).exitCode, 0);
  // Four files and one directory make 5. A refused case that had left something behind, such as a
  // JAM directory from C:\JAM\ANN.JHR, would raise the number.
  EXPECT_EQ(drive.entryNames("").size(), 5u);  // the JAM base's four files, the directory

  const ProcessResult oneWord = setupTool(drive, {"newbase", "JAM"});
  EXPECT_EQ(oneWord.exitCode, 2);
  // Only the start of the output is compared, so further text may follow the first line.
  EXPECT_EQ(oneWord.err.rfind("norvask-setup: newbase takes TYPE LOCATION\n", 0), 0u);
}

TEST(SetupToolsE2eTest, LogShowsCodePage437AsUtf8LinesFromAnyPlace) {
  ScopedTempDir drive("log");
  // The sample command lays out a complete system, with its SETUP.NV in NORVASK, which the plain
  // log command needs to learn the log's name.
  ASSERT_EQ(runProcess(NORVASK_SETUP_EXE, {"sample", drive.str()}).exitCode, 0);
  // Line drawing and umlauts in code page 437; the second line puts its CR
  // last in the first block the tool reads and its LF first in the next.
  const std::string first = "----------  Freitag 25 Dezember 26, Norvask 1.06\r\n";
  // The literal is split after \xE1 because a hex escape takes every hex digit that follows: the e
  // of the next word would otherwise become part of the escape.
  const std::string head =
      "~ 10:00:00   \xC0 Gr\x81\xE1"
      "e an \x8E\x99\x9A ";
  // The first line has 50 bytes and head 28, which leaves 65457 bars. Together they fill offsets 0
  // to 65534, so the CR falls on 65535, the last byte of a block of 65536, and its LF on 65536.
  const std::size_t bars = 65535 - first.size() - head.size();
  // A run's closing line ends CR CR LF; a tag of another system's mail may
  // hold control characters, which must not reach the terminal.
  const std::string log =
      first + head + std::string(bars, '\xCD') + "\r\n" + "- 10:00:01  \xDA\xC4\xBF end\r\n" +
      "+ 10:00:02  Active: 00:00:00\r\r\n" +
      "~ 10:00:03  Processing AREA:EVIL\x1B[2J\x1B]0;x\x07\tTAG\r\n" + "! half a line";
  drive.writeFile("NORVASK/NORVASK.LOG", log);
  // Checks the arrangement itself. The search starts behind the first line and so finds the CR of
  // the second; if someone edits the texts and the CR moves, the test stops here instead of
  // quietly no longer covering the block boundary.
  ASSERT_EQ(log.find('\r', first.size()), 65535u);
  std::string expected =
      "----------  Freitag 25 Dezember 26, Norvask 1.06\n"
      "~ 10:00:00   \u2514 Gr\u00FC\u00DFe an \u00C4\u00D6\u00DC ";
  // Each bar is one byte in the log and three in UTF-8, so the 65457 bars grow to 196371 bytes of
  // output, far more than the block they were read from.
  for (std::size_t i = 0; i < bars; ++i) expected += "\u2550";
  // CR LF and CR CR LF both come out as a single newline, and the unfinished last line is given
  // one. The two ESC bytes and the BEL each turn into a question mark, while the tab passes
  // unchanged.
  expected +=
      "\n- 10:00:01  \u250C\u2500\u2510 end\n"
      "+ 10:00:02  Active: 00:00:00\n"
      "~ 10:00:03  Processing AREA:EVIL?[2J?]0;x?\tTAG\n"
      "! half a line\n";

  const std::string work = drive.sub("NORVASK");
  // Four ways to name one file must give the same output. The lower-case names also show that the
  // log is found whatever the case, as it was written as NORVASK.LOG.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"log"},  // the log SETUP.NV names
           {"log", "C:\\NORVASK\\norvask.log"},
           {"log", "norvask.log"},  // relative to the working directory
           {"log", drive.sub("NORVASK/NORVASK.LOG")}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ProcessResult r = setupTool(drive, args, work);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Compared through EXPECT_TRUE so that a failure prints 200 bytes and not two texts of nearly
    // 200 KB each.
    EXPECT_TRUE(r.out == expected) << r.out.substr(0, 200);
  }
}

TEST(SetupToolsE2eTest, AMissingLogIsSaid) {
  ScopedTempDir drive("log-missing");
  ASSERT_EQ(runProcess(NORVASK_SETUP_EXE, {"sample", drive.str()}).exitCode, 0);
  const std::string work = drive.sub("NORVASK");
  // A missing file and a missing directory are told apart: the first message gives the host path
  // of the file, the second names the directory and says where its drive is mapped.
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"log"},
       "no log: C:\\NORVASK\\NORVASK.LOG does not exist (host " + drive.str() +
           "/NORVASK/NORVASK.LOG)"},
      {{"log", "C:\\OLD\\X.LOG"},
       "no log: directory C:\\OLD does not exist (drive C: is " + drive.str() + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProcessResult r = setupTool(drive, c.args, work);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "norvask-setup: " + c.said + "\n");
    EXPECT_EQ(r.out, "");
  }
  // Without SETUP.NV there is no log to name.
  const ProcessResult none = setupTool(drive, {"log"}, drive.str());
  // This run started in the drive's root, one level above NORVASK, and with GE and PATH empty
  // there is no further place where SETUP.NV could be found.
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("cannot find SETUP.NV"), std::string::npos) << none.err;
}

}  // namespace
}  // namespace norvask::testing
