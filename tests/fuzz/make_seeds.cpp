// Writes the seed corpus of every fuzz target: make_seeds DIR puts
// DIR/<target>/seed-NN files, made by the project's own writers and the
// test support's fixture writers (whole systems, boards and bases).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/area_file_image.h"
#include "msgbase/fido/fido_factory.h"
#include "msgbase/hudson/hudson_factory.h"
#include "msgbase/jam/jam_factory.h"
#include "run/config_text.h"
#include "support/bad_echo_board.h"
#include "support/ge_system.h"
#include "support/hudson_files.h"

namespace fs = std::filesystem;
using namespace norvask;
using namespace norvask::testing;

namespace {

// Seeds are gathered in memory first and written out at the end: each seed function puts byte
// strings into this map under the name of a fuzz target, and main turns every list into numbered
// files. The fido, jam and hudson functions work on real files: they create a base on drive F:,
// store messages in it and read the same files back through scratchDir(). Where a target takes
// several files, joinFiles packs them into one seed.
std::map<std::string, std::vector<std::string>> seeds;

// The size is passed along, so zero bytes inside the data stay in the string instead of ending it.
std::string asString(const Bytes& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Binary mode keeps CR LF pairs and other bytes as they are; a file that cannot be opened reads as
// an empty string, with no error.
std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void configSeeds() {
  GeSystem system;
  seeds["tool_config"].push_back(asString(system.configBytes()));
  system.config.areaTemplate = areaRecord("", BaseType::kHudson, 5);
  system.config.announceArea = areaRecord("ANNOUNCE", BaseType::kFido, 12, "C:\\ANN\\");
  system.config.areaDefFileName = "C:\\GOLDED\\AREAS.CFG";
  system.config.reportAddressIndex = 11;
  system.config.reportNameIndex = 10;
  // Holds two letter codes, a doubled percent sign and a lone one at the very end, so the
  // expansion of a description meets each form.
  system.config.areaTemplate.description = "%V made on %D, 100%% %";
  seeds["tool_config"].push_back(asString(system.configBytes()));
  Bytes shortFile = system.configBytes();
  shortFile.resize(100);
  seeds["tool_config"].push_back(asString(shortFile));

  seeds["config_text"].push_back(configToText(defaultToolConfig()));
  seeds["config_text"].push_back(configToText(system.config));
  seeds["config_text"].push_back(
      "# a few lines\nversion = 1\nlineWidth = 79\nnames[1] = \"Sys\xE2\x90\x89op\"\n"
      "addresses[1] = 2:5020/1.5\nexportList[2] = 2:5020/3 flags 8\n");
}

void hostSeeds() {
  for (const uint8_t revision : {uint8_t{2}, uint8_t{3}}) {
    GeSystem system;
    system.setup = defaultHostSetup(revision, 7);
    seeds["host_setup"].push_back(asString(system.setupBytes()));
  }
  GeSystem areas;
  areas.addArea(badEchoAreaRecord());
  areas.addArea(areaRecord("FIDO.ONE", BaseType::kJam, 201, "C:\\JAM\\FIDOONE"),
                {ExportEntry{address(2, 5020, 2), 8}});
  areas.addArea(areaRecord("HUDSON.TWO", BaseType::kHudson, 7));
  AreaRecord unused = areaRecord("GONE", BaseType::kFido, 2, "C:\\GONE\\");
  unused.flags = AreaRecord::kFlagUnused;
  areas.addArea(unused);
  seeds["area_file"].push_back(
      fuzz::joinFiles({asString(areas.areaFileBytes()), asString(areas.areaIndexBytes())}));
  Bytes noIndex = areas.areaIndexBytes();
  // Ten bytes are one index entry, so here the index covers one of the four records in the area
  // file.
  noIndex.resize(10);
  seeds["area_file"].push_back(
      fuzz::joinFiles({asString(areas.areaFileBytes()), asString(noIndex)}));
  // Header size 6, record size 300 and 2 export entries of 9 bytes give a stride of 300 + 18 =
  // 318; both files are then encoded again with it.
  areas.areaHeader = AreaFileHeader{6, 300, 2};
  seeds["area_file"].push_back(
      fuzz::joinFiles({asString(areas.areaFileBytes()), asString(areas.areaIndexBytes())}));
}

// Stores messages through the base's own writer.
void store(MessageBase& base, const std::vector<std::vector<std::string>>& messages) {
  if (base.open() != 0) std::fprintf(stderr, "make_seeds: cannot open a base\n");
  for (const auto& lines : messages) {
    base.setMailType(kMailTypeEcho);
    base.startNewMessage();
    base.setFromName("A. Writer");
    base.setToName("All");
    base.setSubject("Hello");
    base.setDateText("12-24-26");
    base.setTimeText("10:00");
    base.setOrigAddress(NetAddress{2, 5020, 2, 0});
    base.setDestAddress(NetAddress{2, 5020, 1, 3});
    for (const std::string& line : lines) {
      // A line that starts with byte 1 is a control line and goes to writeKludge with that byte
      // still in front; an AREA: line has none and is written as ordinary text.
      if (line.starts_with('\x01')) {
        base.writeKludge(line);
      } else {
        base.writeLine(line);
      }
    }
    if (base.writeMessage() != 0) std::fprintf(stderr, "make_seeds: a message not stored\n");
  }
  (void)base.close();
}

// The "\x01" before FMPT stands in a literal of its own because a hex escape takes every hex digit
// after it: "\x01FMPT" would begin with the single byte 1F and lose its F. The other kludge words
// begin with letters that are no hex digits.
const std::vector<std::vector<std::string>> kMessages = {
    {"AREA:FIDO.NEW", "FROM: 2:5020/2", "Hello from the net."},
    {"\x01MSGID: 2:5020/2 12345678", "\x01INTL 2:5020/1 2:5020/2",
     "\x01"
     "FMPT 3",
     "\x01TOPT 4", "AREA: some.lower.tag ", "FROM: 5020/2.1",
     "A line long enough to be cut at a narrow width, with blanks here and there in it."},
};

void fidoSeeds() {
  const fs::path board = fs::path(fuzz::scratchDir()) / "BOARD";
  fuzz::putFiles({});
  writeMsgFiles(board, {echoMessage("FIDO.ONE", address(2, 5020, 2)),
                        echoMessage(" Mixed.Case ", address(1, 2, 3, 4), "Body\r\n\x8Dtext")});
  seeds["fido_msg"].push_back(
      fuzz::joinFiles({fileText(board / "1.MSG"), fileText(board / "2.MSG")}));
  fuzz::putFiles({});
  (void)createEmptyFidoBase(fuzz::fuzzEnv(), "F:\\BOARD\\");
  std::unique_ptr<MessageBase> base = makeFidoBase(fuzz::fuzzEnv(), "F:\\BOARD\\", 2);
  store(*base, kMessages);
  seeds["fido_msg"].push_back(fileText(board / "1.MSG"));
  seeds["fido_msg"].push_back(
      fuzz::joinFiles({fileText(board / "1.MSG"), fileText(board / "2.MSG")}));
  // Bytes behind the message's terminating zero.
  seeds["fido_msg"].push_back(fileText(board / "1.MSG") + "AREA:AFTER.NUL\r");
}

void jamSeeds() {
  fuzz::putFiles({});
  (void)createEmptyJamBase(fuzz::fuzzEnv(), "F:\\JAM\\BAD");
  const fs::path dir = fs::path(fuzz::scratchDir()) / "JAM";
  // Reads the four files afresh at each call, in the fixed order JHR, JDT, JDX, JLR, so the seeds
  // show the base empty, with one message and with two.
  auto files = [&] {
    return fuzz::joinFiles({fileText(dir / "BAD.JHR"), fileText(dir / "BAD.JDT"),
                            fileText(dir / "BAD.JDX"), fileText(dir / "BAD.JLR")});
  };
  seeds["jam"].push_back(files());
  std::unique_ptr<MessageBase> base = makeJamBase(fuzz::fuzzEnv(), "F:\\JAM\\BAD");
  store(*base, {kMessages[0]});
  seeds["jam"].push_back(files());
  // The base object is used again: store opens and closes it at each call, so this message joins
  // the one stored before.
  store(*base, {kMessages[1]});
  seeds["jam"].push_back(files());
}

void hudsonSeeds() {
  // The first byte of a seed is the board number, and the joined files of the base follow it.
  auto raw = [](uint8_t board, const RawBase& b) {
    return std::string(1, static_cast<char>(board)) +
           fuzz::joinFiles({b.info, b.index, b.names, b.headers, b.text});
  };
  RawMessage deleted = message(3, 5, "AREA:DELETED\r", 65535);
  RawMessage longOne = message(4, 5, std::string(600, 'x') + "\rAREA:LONG.ONE\r");
  // The text is 600 + 15 = 615 characters, three blocks of 255, with its AREA: line in the third;
  // the override makes the block count disagree with that.
  longOne.blockCountOverride = 9;
  seeds["hudson"].push_back(
      raw(5, encodeBase({message(1, 5, "AREA:HUDSON.ONE\rHello\r"),
                         message(2, 6, "AREA:OTHER.BOARD\r"), deleted, longOne})));
  // The project's own writer.
  fuzz::putFiles({});
  (void)createEmptyHudsonBase(fuzz::fuzzEnv(), "F:\\HUDSON\\");
  std::unique_ptr<MessageBase> base = makeHudsonBase(fuzz::fuzzEnv(), 9, "F:\\HUDSON\\");
  store(*base, kMessages);
  seeds["hudson"].push_back(raw(9, readBaseFiles(fs::path(fuzz::scratchDir()) / "HUDSON")));
}

void textSeeds() {
  // Besides plain addresses there are blanks around the numbers, missing parts, a $ number, a
  // negative one and 70000, which is more than 16 bits hold.
  seeds["net_address"] = {"2:5020/1",
                          "2:5020/1.5@fidonet",
                          " 1 : 2 / 3 . 4 ",
                          "5020/2",
                          "/7",
                          "$FFFF:-1/70000.9",
                          "3:",
                          "abc",
                          "2:5020/.x",
                          ""};
  seeds["fido_date"] = {"24 Dec 26  10:00:00", "Thu 24 Dec 26 10:00",  "24-12-2026 10:00",
                        "01 Foo 99  23:59:59", "  1 Jan  0   1: 2: 3", "31 Dec 79  24:60:60",
                        "Mon  1 Jan 80 00:00", "12-31-1999 9:5",       "x"};
  // The long tag has 60 characters, above the 50 that tag_fuzz.cpp allows a valid tag; NUL and CON
  // are DOS device names.
  seeds["tag"] = {"FIDO.NEW",    " lower.case ",
                  "NUL",         "CON.2024",
                  "~NUL;",       "A.VERY.LONG.TAG.NAME.THAT.GOES.ON.AND.ON.AND.ON.BEYOND.FIFTY",
                  "TAB\tINSIDE", "\x01X",
                  "!#$%&'()-_",  ""};
  // NORVASK.CFG, then an echo list.
  seeds["norvask_config"] = {
      fuzz::joinFiles({"; settings\r\nEchoList C:\\NORVASK\\ECHOLIST.NA ; list\r\n"
                       "Refuse *.TEST SPAM* ???\r\nMaxNewAreas 50\r\nOrigin My BBS\r\n",
                       "; list\r\nFIDO.NEWS   The weekly news\r\nLINUX.TALK\tTalk\r\n"
                       "fido.news  Second\r\nNO.DESCRIPTION\r\n"}),
      fuzz::joinFiles({"\xEF\xBB\xBFrefuse *a*b*c*d*e*\nmaxnewareas 99999\nBogus x\n",
                       "\xEF\xBB\xBFQUOTED The \"quoted\" one\r\r\nUTF8 Gr\xC3\xBC\xC3\x9F"
                       "e\nCP437 Gr\x81\xE1\n"}),
      fuzz::joinFiles({"Origin \xE2\x96\x92 Caf\xC3\xA9 \xE2\x82\xAC\nEchoList\n",
                       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA x\n"})};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  configSeeds();
  hostSeeds();
  fidoSeeds();
  jamSeeds();
  hudsonSeeds();
  textSeeds();
  for (const auto& [target, list] : seeds) {
    const fs::path dir = fs::path(argv[1]) / target;
    // A directory that already exists is no error, so the tool can run again over an old corpus.
    fs::create_directories(dir);
    for (std::size_t i = 0; i < list.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "seed-%02zu", i + 1);
      // A seed of the same name is replaced; files with higher numbers from an earlier run stay.
      std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
      out.write(list[i].data(), static_cast<std::streamsize>(list[i].size()));
    }
  }
  return 0;
}
