// Start-up against the built executable: a GEcho system in a temporary
// directory, every way its files can be missing or wrong, and one clean run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/child_process.h"
#include "support/ge_system.h"
#include "support/temp_dir.h"
#include "support/test_env.h"
#include "util/date_time.h"

namespace norvask::testing {
namespace {

namespace fs = std::filesystem;

// Every fatal end: its code, one line on standard error that names the
// file, and the console's closing summary line.
void expectFatal(const ProcessResult& r, int code, const std::string& mentioned) {
  EXPECT_EQ(r.exitCode, code) << r.err;
  EXPECT_NE(r.err.find(mentioned), std::string::npos) << r.err;
  // Exactly one newline means exactly one message: a second complaint or a usage text after the
  // cause would fail here.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.out.find("Active: "), std::string::npos) << r.out;
}

// Cuts the log after each CR LF and keeps the line end in the returned string, so that callers can
// check it. A closing line that ends CR CR LF stays one line with both CRs. Text after the last CR
// LF becomes a line of its own, and an empty log gives no lines.
std::vector<std::string> logLines(const fs::path& log) {
  const std::string text = readText(log);
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find("\r\n", from);
    if (end == std::string::npos) {
      lines.push_back(text.substr(from));
      break;
    }
    lines.push_back(text.substr(from, end - from + 2));
    from = end + 2;
  }
  return lines;
}

TEST(StartUpConfigTest, BadConfigurationFilesEndWithCode200BeforeTheBanner) {
  struct Case {
    const char* name;
    void (*damage)(GeSystem&);
    const char* mentioned;
  };
  // Each function receives a system whose files are already written, so it either damages the file
  // on the disk or changes a field and writes that file again. Captureless lambdas convert to the
  // plain function pointer in Case.
  const Case cases[] = {
      {"missing", [](GeSystem& s) { fs::remove(s.configFile()); }, "SETUP.NV"},
      {"short",
       [](GeSystem& s) {
         Bytes b = s.configBytes();
         b.pop_back();
         writeBytes(s.configFile(), b);
       },
       "SETUP.NV"},
      {"other version",
       [](GeSystem& s) {
         // The field is changed before the file is written anew, and the message must speak of the
         // version. The case after the next patches the finished file instead, and there the CRC
         // is what must be named.
         s.config.version = 2;
         s.writeConfig(s.configFile());
       },
       "version"},
      {"byte 100 changed after the CRC",
       [](GeSystem& s) {
         Bytes b = s.configBytes();
         // Flips one bit in the finished file and leaves the stored CRC as it was, so the two no
         // longer agree.
         b[100] ^= std::byte{0x01};
         writeBytes(s.configFile(), b);
       },
       "CRC"},
      {"report address index 12",
       [](GeSystem& s) {
         s.config.reportAddressIndex = 12;
         s.writeConfig(s.configFile());
       },
       "reportAddressIndex"},
      {"report name index 0",
       [](GeSystem& s) {
         s.config.reportNameIndex = 0;
         s.writeConfig(s.configFile());
       },
       "reportNameIndex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new system for each case, so that one case's damage cannot reach the next.
    GeSystem system;
    system.write();
    c.damage(system);
    const ProcessResult r = runNorvask(system, {"OTHER"});
    expectFatal(r, 200, c.mentioned);
    EXPECT_EQ(r.out.find("Norvask 1.06"), std::string::npos) << "banner shown";
    // The log is not opened until the configuration has been accepted, so standard error is the
    // only place that tells of these faults.
    EXPECT_FALSE(fs::exists(system.logFile()));
  }
}

TEST(StartUpConfigTest, ConfigurationIsFoundHereAlongGeOrAlongPath) {
  struct Case {
    const char* name;
    const char* where;  // directory under C:\ holding SETUP.NV
    const char* ge;
    const char* path;
  };
  // The lists for GE and PATH begin with C:\NOWHERE, a directory the test never makes: the search
  // must pass over it and go on to the next entry.
  const Case cases[] = {
      {"current directory, GE and PATH empty", "NORVASK", "", ""},
      {"along GE", "GECFG", "C:\\NOWHERE;C:\\GECFG", ""},
      {"along PATH", "BIN", "", "C:\\NOWHERE;C:\\BIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeSystem system;
    system.write();
    // The usual copy in the working directory is removed first. Otherwise it would be found there
    // and the GE and PATH rows would prove nothing; the first row writes it back to the same
    // place.
    fs::remove(system.configFile());
    system.writeConfig(system.path(std::string(c.where) + "/SETUP.NV"));
    auto env = system.environment();
    env["GE"] = c.ge;
    env["PATH"] = c.path;
    const ProcessResult r = runNorvask(system.workDir(), {"OTHER"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
}

TEST(StartUpConfigTest, HostDirectoriesInGeAndPathAreFoundWhereverTheWorkingDirectoryIs) {
  // A Linux user writes GE and PATH with host directories: one on drive C:
  // stands for its DOS path, one outside every drive for itself, also when
  // the run starts on drive C:.
  ScopedTempDir outside("outside");
  struct Case {
    const char* name;
    bool onDrive;
  };
  for (const Case c : {Case{"on drive C:", true}, Case{"outside every drive", false}}) {
    SCOPED_TRACE(c.name);
    GeSystem system;
    system.write();
    fs::remove(system.configFile());
    const fs::path dir = c.onDrive ? system.path("GECFG") : outside.path() / "cfg";
    fs::create_directories(dir);
    system.writeConfig(dir / "SETUP.NV");
    auto env = system.environment();
    // PATH is written in the host's form here, with colons and forward slashes. A directory
    // outside the drives comes first, so the search has to get past it before it reaches the one
    // that holds SETUP.NV.
    env["PATH"] = "/usr/local/bin:" + dir.string();
    const ProcessResult r = runNorvask(system.workDir(), {"OTHER"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
}

TEST(StartUpConfigTest, HelpAndVersionAnswerBeforeAnyFile) {
  ScopedTempDir empty("nothing");
  struct Case {
    const char* word;
    const char* shown;
  };
  for (const Case c : {Case{"--help", "-n, --dry-run"}, Case{"--help", "NORVASK_DRIVES"},
                       Case{"--help", "201 a message base cannot be opened"},
                       Case{"--help", "norvask-setup check"}, Case{"-h", "Usage:"},
                       Case{"-?", "Commands:"}, Case{"--version", "Norvask 1.06\n"}}) {
    SCOPED_TRACE(c.word);
    // The working directory is empty and GE and PATH name nothing, so a program that looked for
    // its configuration first would end with 200 and not answer.
    const ProcessResult r = runNorvask(empty.path(), {c.word}, {{"GE", ""}, {"PATH", ""}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST(StartUpConfigTest, OptionsOfTheLinuxFormAreTakenOrRefusedAndDosWordsStayAsTheyWere) {
  ScopedTempDir dir("options");
  ASSERT_EQ(runProcess(NORVASK_SETUP_EXE, {"sample", dir.str()}).exitCode, 0);
  const std::map<std::string, std::string> env = {
      {"NORVASK_DRIVES", "C=" + dir.str()}, {"GE", ""}, {"PATH", ""}};
  const fs::path work = dir.path() / "NORVASK";
  // Taken once for all cases. None of them may change the tree, so it stays valid through the loop
  // and serves again after it as the state before the real scan.
  const auto before = treeSnapshot(dir.path());
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* out;  // a part of standard output
    const char* err;  // standard error, whole
  };
  // A dry run that finds areas to create ends with 1, as the real scan does further down. An
  // unknown option ends with 2 whether it stands before or after the command word, and the single
  // line on standard error names it.
  const Case cases[] = {
      {{"--dry-run", "SCAN"}, 1, "3 areas would be created; nothing was written.", ""},
      {{"-n", "SCAN"}, 1, "RETRO.COMPUTING from 2:450/1: create Opus area", ""},
      {{"--no-such-option", "SCAN"},
       2,
       "",
       "norvask: unknown option --no-such-option (norvask --help lists the options)\n"},
      {{"SCAN", "--verbose"},
       2,
       "",
       "norvask: unknown option --verbose (norvask --help lists the options)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ProcessResult r = runNorvask(work, c.args, env);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // An empty string is found in any text, so for the refused options this line checks nothing;
    // they are judged by exit code and standard error.
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(treeSnapshot(dir.path()), before);  // nothing read was written, nothing made
  }
  // The DOS words work as they did: -TOSS SCAN scans and creates.
  const ProcessResult toss = runNorvask(work, {"-TOSS", "SCAN"}, env);
  EXPECT_EQ(toss.exitCode, 1) << toss.err;
  // The real scan must change the tree. That also shows that the comparison in the loop would have
  // noticed a dry run that wrote something.
  EXPECT_NE(treeSnapshot(dir.path()), before);
}

TEST(StartUpConfigTest, UnreadableDriveEntriesEndWith200NamingTheEntry) {
  // In turn: no equals sign, two letters before it, no letter, no directory, a relative directory,
  // and one drive mapped twice. The last value holds two entries split at the semicolon, so the
  // message quotes C=/srv alone; the other values are a single entry and are quoted whole.
  for (const char* entry : {"C:/x", "CC=/x", "=/x", "C=", "C=relative/dir", "C=/srv;C=/srv"}) {
    SCOPED_TRACE(entry);
    GeSystem system;
    system.write();
    auto env = system.environment();
    env["NORVASK_DRIVES"] = entry;
    const ProcessResult r = runNorvask(system.workDir(), {"OTHER"}, env);
    const std::string named =
        std::string(entry) == "C=/srv;C=/srv" ? "\"C=/srv\"" : "\"" + std::string(entry) + "\"";
    expectFatal(r, 200, "NORVASK_DRIVES entry " + named + " cannot be read");
  }
}

// A fatal end's one line names what is wrong and then what to do: a file
// not found names the DOS directories searched (each once, in the order
// searched) and counts the host directories outside the drives, then why
// the first entry fails; a DOS error comes in words. The log gets the cause.
TEST(StartUpConfigTest, FatalLinesNameTheSearchWordTheErrorAndSayWhatToDo) {
  const std::string check =
      "; run norvask-setup check: it shows where each file is looked for and how to mend what is "
      "wrong\n";
  struct Case {
    const char* name;
    void (*arrange)(GeSystem&);
    const char* ge;
    bool binOnPath;  // PATH is "/usr/bin:/bin:" and C:\BIN
    std::string cause;
    bool logged;  // the log is open by then
  };
  const Case cases[] = {
      {"SETUP.NV nowhere, host directories on PATH",
       [](GeSystem& s) { fs::remove(s.configFile()); }, "C:\\BIN;C:\\GECHO", true,
       "cannot find SETUP.NV in the current directory or along GE and PATH: C:\\BIN, C:\\GECHO "
       "and 2 host directories outside the mapped drives",
       false},
      {"SETUP.NV nowhere, GE and PATH empty", [](GeSystem& s) { fs::remove(s.configFile()); }, "",
       false, "cannot find SETUP.NV in the current directory; GE and PATH name no other directory",
       false},
      {"SETUP.GE nowhere, GE on an unmapped drive",
       // Each directory is named once, however it is written and in any case.
       [](GeSystem& s) { fs::remove(s.path("GECHO/SETUP.GE")); }, "D:\\GE;c:\\gecho", true,
       "cannot find SETUP.GE in the current directory or along GEcho's directory (SETUP.NV), PATH "
       "and GE: C:\\GECHO\\, C:\\BIN, D:\\GE and 2 host directories outside the mapped drives; "
       "drive D: is not mapped (NORVASK_DRIVES=C=",
       true},
      {"AreaDef file is a directory",
       [](GeSystem& s) {
         // A directory stands where the AreaDef file should be, so the name exists but cannot be
         // opened as a file. That gives DOS error 5 and not a file that is missing.
         fs::create_directories(s.path("GOLDED"));
         s.config.areaDefFileName = "C:\\GOLDED";
         s.writeConfig(s.configFile());
       },
       "", false, "cannot open or create the AreaDef file C:\\GOLDED (access denied, DOS error 5)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeSystem system;
    system.write();
    c.arrange(system);
    // Made in every case, so that the C:\BIN of GE and PATH is a real directory and is missing
    // nothing but the file searched for.
    fs::create_directories(system.path("BIN"));
    auto env = system.environment();
    env["GE"] = c.ge;
    // /usr/bin appears twice, once with a closing slash, and counts as one directory. With /bin
    // that makes the 2 host directories of the message, while BIN lies under the root and is
    // listed by its DOS name C:\BIN.
    env["PATH"] = c.binOnPath ? "/usr/bin:/bin:/usr/bin/:" + system.path("BIN").string() : "";
    const ProcessResult r = runNorvask(system.workDir(), {"OTHER"}, env);
    // An unmapped drive is said with the drive map, which names the root.
    const bool withMap = c.cause.ends_with("=");
    // The root is known only at run time, so the table's text stops after C= and the directory and
    // closing bracket are added here.
    const std::string cause = c.cause + (withMap ? system.root().string() + ")" : "");
    EXPECT_EQ(r.exitCode, 200);
    EXPECT_EQ(r.err, "norvask: " + cause + check);
    if (c.logged) {
      const std::vector<std::string> lines = logLines(system.logFile());
      // The log's first line is the header of the run and the second holds the cause.
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[1].substr(0, 2), "! ");
      // The mark and its blank, the eight characters of the time and two blanks make 12, and the
      // cause starts behind them. The log keeps at most 255 characters of it and leaves out the
      // advice to run norvask-setup check, which goes to standard error only.
      EXPECT_EQ(lines[1].substr(12), cause.substr(0, 255) + "\r\n");
    }
  }
}

TEST(StartUpHostFilesTest, GechoFilesAreFoundAlongGeBehindALongPath) {
  GeSystem system;
  // With no GEcho directory in the configuration, and the working directory being NORVASK,
  // SETUP.GE and the area files can be reached only through the two variables.
  system.config.hostDirectory = "";
  system.write();
  auto env = system.environment();
  std::string path;
  // Ten entries of 12 characters and thirty of 13 make 510, twice what a DOS string of 255 can
  // hold. None of these directories exists, so the search must go through the whole list before it
  // comes to GE.
  for (int i = 0; i < 40; ++i)
    path += "C:\\NOWHERE" + std::to_string(i) + ";";  // over 255 characters
  env["PATH"] = path;
  env["GE"] = "C:\\GECHO";
  const ProcessResult r = runNorvask(system.workDir(), {"OTHER"}, env);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(StartUpConfigTest, LongerConfigurationFileCountsOnlyItsRecord) {
  GeSystem system;
  system.write();
  Bytes b = system.configBytes();
  // The counterpart to the case that is one byte short: a byte behind the record must neither fail
  // the size check nor enter the CRC.
  b.push_back(std::byte{0x55});
  writeBytes(system.configFile(), b);
  const ProcessResult r = runNorvask(system, {"OTHER"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(StartUpHostFilesTest, BadGechoFilesEndWithCode200AndTheFatalLogLine) {
  struct Case {
    const char* name;
    void (*damage)(GeSystem&);
    const char* mentioned;
  };
  const Case cases[] = {
      {"SETUP.GE missing", [](GeSystem& s) { fs::remove(s.setupFile()); }, "SETUP.GE"},
      {"SETUP.GE short",
       [](GeSystem& s) {
         Bytes b = s.setupBytes();
         // One byte below the base size is refused as a short file. The revision 3 case further
         // down keeps exactly the base size, so it passes that check and must be refused for the
         // missing extension block instead.
         b.resize(HostSetup::kBaseSize - 1);
         writeBytes(s.setupFile(), b);
       },
       "SETUP.GE"},
      {"SETUP.GE of version 1",
       [](GeSystem& s) {
         s.setup.version = 1;
         s.writeSetup();
       },
       "SETUP.GE"},
      {"SETUP.GE revision 3 without its extension block",
       [](GeSystem& s) {
         Bytes b = s.setupBytes();
         b.resize(HostSetup::kBaseSize);
         writeBytes(s.setupFile(), b);
       },
       "extension"},
      {"AREAFILE.GE missing", [](GeSystem& s) { fs::remove(s.areaFile()); }, "AREAFILE.GE"},
      {"AREAFILE.GE header short",
       [](GeSystem& s) { writeBytes(s.areaFile(), Bytes(5, std::byte{0x06})); }, "AREAFILE.GE"},
      {"AREAFILE.GE header size below 6",
       [](GeSystem& s) {
         // The file is long enough here but declares a header of 5 bytes, one below the smallest
         // accepted. In the case before, the file itself is only 5 bytes long.
         s.areaHeader.headerSize = 5;
         s.writeAreaFile();
       },
       "headerSize"},
      {"AREAFILE.GE record size below 244",
       [](GeSystem& s) {
         // One below the smallest record size accepted, 244.
         s.areaHeader.recordSize = 243;
         s.writeAreaFile();
       },
       "recordSize"},
      {"AREAFILE.GEX missing", [](GeSystem& s) { fs::remove(s.areaIndexFile()); }, "AREAFILE.GEX"},
      {"AREAFILE.GEX of 6501 entries",
       [](GeSystem& s) { writeBytes(s.areaIndexFile(), Bytes(65010)); }, "AREAFILE.GEX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeSystem system;
    system.addArea(areaRecord("FIDO.TEST", BaseType::kFido, 0, "C:\\MSG\\FIDOTEST\\"));
    system.write();
    c.damage(system);
    const ProcessResult r = runNorvask(system, {"OTHER"});
    expectFatal(r, 200, c.mentioned);
    // SETUP.NV is sound in all these cases, so the log is already open when the GEcho files are
    // read, unlike with the configuration faults above.
    const std::vector<std::string> lines = logLines(system.logFile());
    // The cause, as on standard error, then the code: a mailer's event
    // usually throws standard error away.
    ASSERT_GE(lines.size(), 3u);
    // The first line is the run's header, so the cause is the second and the code the third.
    EXPECT_NE(lines[1].find(c.mentioned), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].substr(0, 2), "! ");
    EXPECT_TRUE(
        std::regex_match(lines[2], std::regex("! \\d\\d:\\d\\d:\\d\\d  Fatal error \\(200\\)\r\n")))
        << lines[2];
  }
}

TEST(StartUpHostFilesTest, ExactSizesThatAreStillAccepted) {
  struct Case {
    const char* name;
    void (*shape)(GeSystem&);
  };
  // An index entry takes ten bytes, so 65009 bytes are 6500 whole entries and nine bytes over,
  // which do not count. One byte more would complete entry 6501, the size refused in the test
  // before. The area file of the last case has no records at all, and that is no error.
  const Case cases[] = {
      {"SETUP.GE revision 2 of exactly 5067 bytes",
       [](GeSystem& s) {
         // Revision 2 needs no extension block, so the base part alone is a complete file.
         s.setup = defaultHostSetup(2);
         s.writeSetup();
       }},
      {"AREAFILE.GEX of 6500 entries",
       [](GeSystem& s) { writeBytes(s.areaIndexFile(), Bytes(65009)); }},
      {"AREAFILE.GE with only its header",
       [](GeSystem& s) { writeBytes(s.areaFile(), s.areaFileBytes()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeSystem system;
    system.write();
    c.shape(system);
    const ProcessResult r = runNorvask(system, {"OTHER"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
}

TEST(StartUpHostFilesTest, SixThousandFiveHundredActiveAreasEndWithCode202) {
  GeSystem system;
  system.areaHeader.exportCount = 0;
  // 6500 is the first number refused; the second half of the test shows that 6499 still run.
  // Pass-through areas keep no message base, so none has to be made for them.
  for (int i = 0; i < 6500; ++i) {
    system.addArea(areaRecord("AREA." + std::to_string(i), BaseType::kPassthru, 0));
  }
  system.write();
  expectFatal(runNorvask(system, {"OTHER"}), 202, "6500");

  // One of them not in use (flag 0x10): 6499 active areas are fine.
  system.areas[1234].record.flags = AreaRecord::kFlagUnused;
  // The file still holds 6500 records, so the run can succeed only if the limit counts areas in
  // use and not records.
  system.writeAreaFile();
  const ProcessResult r = runNorvask(system, {"OTHER"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(StartUpRunTest, LaterOfTwoBadEchoRecordsDecidesTheBoardAndUnusedRecordsAreIgnored) {
  // The board number 300 lives in the 16-bit word of the extension block. A
  // pass-through bad-echo board ends the scan with 200; an empty *.MSG
  // board gives a normal end.
  struct Case {
    const char* name;
    BaseType first;
    BaseType second;
    uint8_t secondFlags;
    int exitCode;
  };
  // The second record decides when it is in use, so the first two rows swap the types and the
  // result swaps with them. In the third row the second record is marked unused, and the *.MSG
  // record before it decides again.
  const Case cases[] = {
      {"*.MSG then pass-through", BaseType::kFido, BaseType::kPassthru, 0, 200},
      {"pass-through then *.MSG", BaseType::kPassthru, BaseType::kFido, 0, 0},
      {"*.MSG then an unused pass-through", BaseType::kFido, BaseType::kPassthru,
       AreaRecord::kFlagUnused, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeSystem system;
    // 300 does not fit in a byte, whose highest value is 255. The setup is therefore of revision
    // 3, the one that carries the extension block.
    system.setup = defaultHostSetup(3, 300);
    for (auto [type, flags] :
         {std::pair{c.first, uint8_t{0}}, std::pair{c.second, c.secondFlags}}) {
      // Both records have the same name and board and differ only in type, path and flags, so the
      // exit code tells which of the two was taken.
      AreaRecord bad =
          areaRecord("BADECHO", type, 300, type == BaseType::kFido ? "C:\\GECHO\\BAD\\" : "");
      bad.areaKind = AreaRecord::kKindBadEcho;
      bad.flags = flags;
      system.addArea(bad);
    }
    system.write();
    // SCAN is needed here, as the board's type matters only once a scan begins; an unknown word
    // would end normally in every case.
    const ProcessResult r = runNorvask(system, {"SCAN"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode == 200) {
      EXPECT_NE(r.err.find("pass-through"), std::string::npos) << r.err;
    }
  }
}

TEST(StartUpRunTest, NoArgumentsShowUsageAfterTheConfigurationAndWriteNoLog) {
  // Options alone name no command either.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"--dry-run"}, {"-n", "--dry-run"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    GeSystem system;
    system.write();
    const ProcessResult r = runNorvask(system, args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "");
    // The output must begin with the banner, not just contain it. A refused configuration shows no
    // banner, so seeing it here means that SETUP.NV was read before the usage text. The line feed
    // before the carriage return after Usage: is part of what is compared.
    EXPECT_EQ(r.out.rfind("Norvask 1.06 \u25A0 Quelbrin \u25A0 \n\n\nUsage:\n\r", 0), 0u) << r.out;
    EXPECT_FALSE(fs::exists(system.logFile()));
  }
}

TEST(StartUpRunTest, UnknownWordLogsHeaderAndCommandLineCreatesNothingAndExitsZero) {
  GeSystem system;
  // An area whose JAM base does not exist gives the run something it could create; an unknown word
  // must leave it alone.
  system.addArea(areaRecord("FIDO.TEST", BaseType::kJam, 201, "C:\\JAM\\FIDOTEST"));
  system.write();
  // An old log keeps its content; the run appends.
  writeBytes(system.logFile(),
             {std::byte{'o'}, std::byte{'l'}, std::byte{'d'}, std::byte{'\r'}, std::byte{'\n'}});
  const Bytes areaFile = readBytes(system.areaFile());
  const Bytes areaIndex = readBytes(system.areaIndexFile());
  std::vector<fs::path> before;
  // Directory iteration has no fixed order, so both lists are sorted before they are compared. The
  // log is in the first list already, since the test wrote it beforehand, and appending to it
  // leaves the lists equal.
  for (const auto& e : fs::recursive_directory_iterator(system.root())) before.push_back(e.path());
  std::sort(before.begin(), before.end());

  const ProcessResult r = runNorvask(system, {"whatever"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Command-line: 'WHATEVER'\r\n\n"), std::string::npos) << r.out;

  const std::vector<std::string> lines = logLines(system.logFile());
  // The old line and four from this run: header, command line, number of new areas and closing
  // line.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "old\r\n");
  const DateTime now = platform::currentDateTime(testEnv());
  // Gives the year in two digits with its leading zero: 2005 leaves 5, adding 100 makes 105, and
  // dropping the first character leaves 05.
  const std::string year = std::to_string(now.year % 100 + 100).substr(1);
  EXPECT_TRUE(
      std::regex_match(lines[1], std::regex("----------  (Sun|Mon|Tues|Wednes|Thurs|Fri|Satur)day "
                                            "\\d\\d [A-Z][a-z]+ " +
                                            year + ", Norvask 1\\.06\r\n")))
      << lines[1];
  const std::string time = "\\d\\d:\\d\\d:\\d\\d";
  EXPECT_TRUE(
      std::regex_match(lines[2], std::regex("\\+ " + time + "  Command-line: 'WHATEVER'\r\n")))
      << lines[2];
  EXPECT_TRUE(std::regex_match(lines[3], std::regex("\\$ " + time + "  Created new areas: 0\r\n")))
      << lines[3];
  // The closing line alone ends CR CR LF, which can be checked because logLines keeps the line
  // ends.
  EXPECT_TRUE(std::regex_match(lines[4], std::regex("\\+ " + time + "  Active: 00:00:00\r\r\n")))
      << lines[4];

  // The list of paths further down shows only files that came or went; a rewritten area file or
  // index would be noticed only by these byte comparisons.
  EXPECT_EQ(readBytes(system.areaFile()), areaFile);
  EXPECT_EQ(readBytes(system.areaIndexFile()), areaIndex);
  std::vector<fs::path> after;
  for (const auto& e : fs::recursive_directory_iterator(system.root())) after.push_back(e.path());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace norvask::testing
