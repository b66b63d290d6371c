// Planning an area in this process, on a run state built here: what a tag
// and its sender come to, the names, numbers and boards chosen, and the run
// ends a plan carries.
#include "autocreate/area_plan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "autocreate/area_creation.h"
#include "platform/console.h"
#include "platform/linux_system_calls.h"
#include "run/exit_code.h"
#include "support/fault_system_calls.h"
#include "support/ge_system.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

namespace norvask::testing {
namespace {
namespace fs = std::filesystem;

// These tests call planArea directly on a run state filled by hand. A plan is worked out from the
// context, the tag and the sender and leaves the context alone; takePlan then marks its tag,
// number or board as used. A test that takes a plan and then plans the same tag again must clear
// knownTags first, or the tag counts as known. A plan that cannot go on carries an end code and a
// text, whereas a failing applyPlan throws FatalError. The default configuration accepts kAllowed
// as a sender and refuses kStranger.
const NetAddress kAllowed = address(2, 5020, 2);
const NetAddress kStranger = address(2, 5020, 66);

// A run state with drive C: on a temporary directory, the default
// configuration (allowed node 2:5020/2) and the given template.
class AreaPlanTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: out_ before the console that writes to it,
  // and the console before the context that takes it. Reordering the fields would pass on a stream
  // that is not yet open.
  AreaPlanTest()
      : out_(std::tmpfile()), console_(out_, false), ctx_(testEnv(), console_, {"SCAN"}) {
    ctx_.config = defaultToolConfig();
  }
  ~AreaPlanTest() override { std::fclose(out_); }

  // The whole template is replaced, so a number or path left out goes back to 0 or empty. For
  // Hudson the number is the first board to try; for JAM and *.MSG the path is the directory, with
  // its closing backslash, that new names are added to.
  void useTemplate(BaseType type, std::uint16_t number = 0, std::string_view path = "") {
    ctx_.config.areaTemplate = areaRecord("", type, number, path);
  }
  // The path is relative to drive C: and uses forward slashes. Its directories are made first, as
  // the file could not be written without them.
  void touch(const std::string& relative) {
    const fs::path file = root_.path() / relative;
    fs::create_directories(file.parent_path());
    writeBytes(file, Bytes(1, std::byte{'x'}));
  }
  // Nothing in ctx_ changes here, so a test may plan as often as it likes before it passes a
  // result to takePlan.
  AreaPlan plan(const std::string& tag, const NetAddress& sender = kAllowed) {
    return planArea(ctx_, Text(tag), sender);
  }

  // This must stay ahead of drives_, whose initializer reads its path.
  ScopedTempDir root_;
  ScopedDriveMap drives_{{'C', root_.path().string()}};
  std::FILE* out_;
  platform::Console console_;
  RunContext ctx_;
};

// Both forms are checked: the one that returns a new text and the one that fills the caller's. The
// refilled text must keep nothing of the line before, so the empty tag right after MIXED.CASE has
// to come out empty.
TEST(AreaLineTagTest, TheTagIsTheTrimmedUpperCasedRestAlsoInOneRefilledText) {
  struct Case {
    const char* line;
    const char* tag;
  };
  const Case cases[] = {
      {"AREA:fido.sysop", "FIDO.SYSOP"},
      {"AREA:   Mixed.Case   ", "MIXED.CASE"},
      {"AREA:", ""},
      {"AREA:   ", ""},
      {"AREA:\ttab\t", "\tTAB\t"},      // only blanks are trimmed
      {"AREA:caf\x82.x", "CAF\x82.X"},  // bytes above 127 keep their case
      {"AREA:a very long tag of many words", "A VERY LONG TAG OF MANY WORDS"},
  };
  // One text refilled line after line, long and short, as the scan does.
  Text refilled;
  for (const Case& c : cases) {
    const std::string line = std::string(c.line) + "\rnext line";  // the view ends at \r
    // No zero byte follows the tag, so code that ignored the view's length would take "next line"
    // into it.
    const std::string_view view = std::string_view(line).substr(0, std::strlen(c.line));
    tagFromAreaLine(view, refilled);
    EXPECT_EQ(refilled, Text(c.tag)) << c.line;
    EXPECT_EQ(tagFromAreaLine(Text(c.line)), Text(c.tag)) << c.line;
  }
}

TEST_F(AreaPlanTest, TagsOfOneTo50PrintableCharactersAreCreatedOthersAreInvalid) {
  // A pass-through area needs neither a path nor a free number, so here only the tag decides the
  // outcome.
  useTemplate(BaseType::kPassthru);
  struct Case {
    const char* name;
    std::string tag;
    bool valid;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"one character", "A", true},
      {"50 characters", std::string(50, 'L'), true},
      {"51 characters", std::string(51, 'M'), false},
      {"a blank", "FIDO SYSOP", false},
      {"a control byte", "FIDO\x1FSYSOP", false},
      {"a byte above 127", "FIDO\xC4SYSOP", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isValidTag(Text(c.tag)), c.valid);
    // The check on its own and the plan must agree. The sender is an allowed one, so a refusal can
    // only come from the tag.
    EXPECT_EQ(plan(c.tag).outcome, c.valid ? PlanOutcome::kCreate : PlanOutcome::kInvalidTag);
  }
}

// When several reasons apply, the order of the checks decides. OLD.AREA from a stranger is known
// and BAD TAG from a stranger is invalid; only a new and valid tag gets as far as the sender
// check.
TEST_F(AreaPlanTest, KnownTagsAndStrangersComeFirstAndSayWhyInThePendingLine) {
  useTemplate(BaseType::kPassthru);
  ctx_.knownTags.insert(Text("OLD.AREA"));
  // Taking this plan records NEW.AREA as created in this run, which later plans tell apart from a
  // tag that was known from the start.
  takePlan(ctx_, plan("NEW.AREA"));
  struct Case {
    const char* tag;
    NetAddress sender;
    PlanOutcome outcome;
    const char* pending;
  };
  const Case cases[] = {
      {"OLD.AREA", kStranger, PlanOutcome::kKnown,
       "OLD.AREA from 2:5020/66: known (GEcho has the area)"},
      {"NEW.AREA", kAllowed, PlanOutcome::kCreatedThisRun,
       "NEW.AREA from 2:5020/2: known (created above in this run)"},
      {"BAD TAG", kStranger, PlanOutcome::kInvalidTag,
       "BAD TAG from 2:5020/66: invalid tag, not created"},
      {"SPAM", kStranger, PlanOutcome::kNotAllowed,
       "SPAM from 2:5020/66: sender not allowed, not created"},
      {"FRESH", kAllowed, PlanOutcome::kCreate,
       "FRESH from 2:5020/2: create Passthru area number 0 at no base"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const AreaPlan p = plan(c.tag, c.sender);
    EXPECT_EQ(p.outcome, c.outcome);
    EXPECT_EQ(pendingLine(p), c.pending);
  }
}

// Dots, digits and plus signs are dropped and the first eight characters left make the name. If it
// is taken or names a device, the start moves on by one character: FIDODEV-NEWS gives FIDODEV-,
// then IDODEV-N. AB gives AB, then B, and when nothing is left the name is put off until the plan
// is applied.
TEST_F(AreaPlanTest, NamesComeFromTheTagsAllowedCharactersPastDevicesAndTakenBases) {
  struct Case {
    const char* name;
    BaseType type;
    // One file of a base is enough to make its name taken: a .JHR in one case, a .JDT in another.
    std::vector<std::string> existing;  // under C:
    const char* tag;
    const char* path;  // the planned base path
    // When this is true, the planned path holds a placeholder in brackets and must not be used as
    // a real path.
    bool unique;       // the apply step makes the name
  };
  const Case cases[] = {
      {"8 characters", BaseType::kJam, {}, "FIDO.DEV-NEWS", "C:\\JAM\\FIDODEV-", false},
      {"allowed punctuation", BaseType::kJam, {}, "A.1+B!C$D(E)", "C:\\JAM\\AB!C$D(E", false},
      {"lower case kept", BaseType::kJam, {}, "ab_cd", "C:\\JAM\\ab_cd", false},
      {"a taken base skipped",
       BaseType::kJam,
       {"JAM/FIDODEV-.JHR"},
       "FIDO.DEV-NEWS",
       "C:\\JAM\\IDODEV-N",
       false},
      {"a device's name skipped", BaseType::kJam, {}, "NUL", "C:\\JAM\\UL", false},
      {"digits only", BaseType::kJam, {}, "12345", "C:\\JAM\\(a name made unique)", true},
      {"every try taken",
       BaseType::kJam,
       {"JAM/AB.JDT", "JAM/B.JDT"},
       "AB",
       "C:\\JAM\\(a name made unique)",
       true},
      {"*.MSG: 8 characters", BaseType::kFido, {}, "FIDO.DEV-NEWS", "C:\\MSG\\FIDODEV-\\", false},
      {"*.MSG: a device's name skipped", BaseType::kFido, {}, "NUL", "C:\\MSG\\UL\\", false},
      // No name at all would be the template's directory, which holds every
      // other area.
      {"*.MSG: digits only", BaseType::kFido, {}, "12345", "C:\\MSG\\(a name made unique)\\", true},
      {"*.MSG: no character allowed in a name",
       BaseType::kFido,
       {},
       "*.*",
       "C:\\MSG\\(a name made unique)\\",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir root;
    // C: now leads to this case's own directory instead of the fixture's, so files made for one
    // case cannot take names from the next.
    ScopedDriveMap drives{{'C', root.path().string()}};
    for (const std::string& f : c.existing) {
      fs::create_directories((root.path() / f).parent_path());
      writeBytes(root.path() / f, Bytes(1, std::byte{'x'}));
    }
    useTemplate(c.type, 0, c.type == BaseType::kJam ? "C:\\JAM\\" : "C:\\MSG\\");
    const AreaPlan p = plan(c.tag);
    ASSERT_EQ(p.outcome, PlanOutcome::kCreate);
    EXPECT_EQ(p.record.path, c.path);
    EXPECT_EQ(p.uniqueName, c.unique);
    EXPECT_EQ(p.record.tag, c.tag);
    // Planning made nothing.
    if (c.existing.empty()) {
      // Not even the template's directory may appear while planning. Cases that put files there
      // first are left out, as their root is never empty.
      EXPECT_TRUE(fs::is_empty(root.path()));
    }
  }
}

// Numbers run from 201 to 6700. With 201, 202 and 204 taken the next one is 203, so a gap is
// filled before the numbers go on.
TEST_F(AreaPlanTest, JamAreasTakeTheLowestFreeNumberUpTo6700) {
  useTemplate(BaseType::kJam, 0, "C:\\JAM\\");
  struct Case {
    const char* name;
    std::uint16_t takenFrom, takenTo;  // numbers taken, none when From > To
    std::vector<std::uint16_t> alsoTaken;
    std::uint16_t number;  // 0: the run ends with 202
  };
  const Case cases[] = {
      {"none taken", 1, 0, {}, 201},
      {"gaps first", 201, 202, {204}, 203},
      {"6700 the last", 201, 6699, {}, 6700},
      {"none left", 201, 6700, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share ctx_, so the numbers taken by the case before have to be freed first.
    ctx_.jamNumbersInUse.fill(false);
    for (std::uint32_t n = c.takenFrom; n <= c.takenTo; ++n) {
      ctx_.jamNumbersInUse.insert(static_cast<std::uint16_t>(n));
    }
    for (std::uint16_t n : c.alsoTaken) ctx_.jamNumbersInUse.insert(n);
    const AreaPlan p = plan("NEW.JAM");
    if (c.number == 0) {
      EXPECT_EQ(p.outcome, PlanOutcome::kEndsRun);
      EXPECT_EQ(p.endCode, ExitCode::kLimit);
      EXPECT_EQ(p.endDiagnostic, "no free JAM area number left for area NEW.JAM");
      // The name is chosen before the number, so even a plan that ends the run for want of a
      // number holds the full base path.
      EXPECT_EQ(p.record.path, "C:\\JAM\\NEWJAM");
      continue;
    }
    ASSERT_EQ(p.outcome, PlanOutcome::kCreate);
    EXPECT_EQ(p.areaNumber(), c.number);
    EXPECT_EQ(pendingLine(p), "NEW.JAM from 2:5020/2: create JAM area number " +
                                  std::to_string(c.number) + " at C:\\JAM\\NEWJAM");
    // Planning takes nothing; taking the plan does.
    EXPECT_FALSE(ctx_.jamNumbersInUse.contains(c.number));
    takePlan(ctx_, p);
    EXPECT_TRUE(ctx_.jamNumbersInUse.contains(c.number));
    // The plan just taken made NEW.JAM known; without this the next case would get that outcome
    // instead of a number.
    ctx_.knownTags.clear();
  }
}

// The search goes up from the template's board and does not turn back: from 3, with 3 and 4
// excluded, it gives 5 although 1 and 2 are free. A template board of 0 gives 1 when nothing is
// excluded.
TEST_F(AreaPlanTest, HudsonAreasTakeTheFirstFreeBoardFromTheTemplatesUpTo200) {
  struct Case {
    const char* name;
    std::uint16_t templateBoard;
    std::uint16_t excludedFrom, excludedTo;  // none when From > To
    std::uint16_t board;                     // 0: the run ends with 202
    const char* diagnostic;
  };
  const Case cases[] = {
      {"board 0 starts at 1", 0, 1, 0, 1, ""},
      {"board 0, 1 excluded", 0, 1, 1, 2, ""},
      {"the template's board", 3, 1, 0, 3, ""},
      {"excluded boards skipped", 3, 3, 4, 5, ""},
      {"200 the last", 1, 1, 199, 200, ""},
      {"none free up to 200, though 201 is", 1, 1, 200, 0,
       "no free Hudson board between 1 and 200 for area NEW.HUDSON"},
      {"none free from board 0 on", 0, 0, 255, 0,
       "no free Hudson board between 0 and 200 for area NEW.HUDSON"},
      {"a template board above 200", 201, 1, 0, 0,
       "the area template's first Hudson board 201 lies above 200 (area NEW.HUDSON)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useTemplate(BaseType::kHudson, c.templateBoard);
    ctx_.config.excludedBoards.fill(false);
    // The counter is wider than a board number because one case runs up to 255. An 8-bit counter
    // would wrap to 0 there and the loop would not end.
    for (std::uint32_t b = c.excludedFrom; b <= c.excludedTo; ++b) {
      ctx_.config.excludeBoard(static_cast<std::uint8_t>(b));
    }
    const AreaPlan p = plan("NEW.HUDSON");
    if (c.board == 0) {
      EXPECT_EQ(p.outcome, PlanOutcome::kEndsRun);
      EXPECT_EQ(p.endCode, ExitCode::kLimit);
      EXPECT_EQ(p.endDiagnostic, c.diagnostic);
      continue;
    }
    ASSERT_EQ(p.outcome, PlanOutcome::kCreate);
    EXPECT_EQ(p.areaNumber(), c.board);
    std::string location = std::to_string(c.board);
    // The location of a Hudson area is its board number, left-aligned in three characters: board 5
    // becomes "5" and two blanks.
    location.resize(3, ' ');
    EXPECT_EQ(p.location(), location);
    takePlan(ctx_, p);
    // Taking the plan excludes its board, so a later Hudson area in the same run has to move on to
    // another.
    EXPECT_TRUE(ctx_.config.boardExcluded(static_cast<std::uint8_t>(c.board)));
    ctx_.knownTags.clear();
  }
}

// These two boards are not entered among the excluded ones, so the search has to look at them
// separately. With 1 excluded, the bad-echo board at 2 and the announce board at 3, the new area
// gets 4. A 0 here names no board.
TEST_F(AreaPlanTest, ANewHudsonAreaNeverTakesTheBadEchoOrTheAnnounceBoard) {
  struct Case {
    const char* name;
    std::uint16_t badBoard, announceBoard, excludedTo;
    std::uint16_t board;  // 0: the run ends with 202
  };
  const Case cases[] = {
      {"the bad-echo board named in SETUP.GE only", 1, 0, 0, 2},
      {"the announce board named in SETUP.NV only", 0, 1, 0, 2},
      {"both, one after the other", 2, 3, 1, 4},
      {"200 is the bad-echo board", 200, 0, 199, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useTemplate(BaseType::kHudson, 1);
    ctx_.config.excludedBoards.fill(false);
    for (std::uint32_t b = 1; b <= c.excludedTo; ++b)
      ctx_.config.excludeBoard(static_cast<std::uint8_t>(b));
    ctx_.badBoardNumber = c.badBoard;
    ctx_.config.announceArea.areaNumber = c.announceBoard;
    // This plan is never taken, so the tag stays new and the cases need no clearing of knownTags.
    const AreaPlan p = plan("NEW.HUDSON");
    if (c.board == 0) {
      EXPECT_EQ(p.outcome, PlanOutcome::kEndsRun);
      EXPECT_EQ(p.endCode, ExitCode::kLimit);
      continue;
    }
    ASSERT_EQ(p.outcome, PlanOutcome::kCreate);
    EXPECT_EQ(p.areaNumber(), c.board);
  }
}

// GEcho's record holds 50 characters of path; a longer one would be cut
// there and point elsewhere than the base, so the plan ends the run first.
TEST_F(AreaPlanTest, ABasePathLongerThanTheRecordHoldsEndsThePlanWith200) {
  // "C:\" + filler + "\": a directory of `length` characters.
  const auto directory = [](std::size_t length) {
    // The drive letter, the colon and two backslashes make up four characters, so a length of 42
    // gets 38 of filler. A length below 4 would wrap around, as the type is unsigned.
    return "C:\\" + std::string(length - 4, 'D') + "\\";
  };
  struct Case {
    const char* name;
    BaseType type;
    // The closing backslash is included. For JAM 42 + 8 = 50 just fits and 43 + 8 = 51 does not. A
    // *.MSG path has one more backslash after the name, so its limit is 41: 41 + 8 + 1 = 50. A
    // name still to be made unique is counted as eight characters.
    std::size_t directoryLength;
    const char* tag;  // "12345" has no name of its own: it is made unique
    bool fits;
  };
  const Case cases[] = {
      {"JAM: 42 + an 8-character name", BaseType::kJam, 42, "ABCDEFGH", true},
      {"JAM: 43 + an 8-character name", BaseType::kJam, 43, "ABCDEFGH", false},
      {"JAM: 43 + a 7-character name", BaseType::kJam, 43, "ABCDEFG", true},
      {"JAM: 42 + a unique name", BaseType::kJam, 42, "12345", true},
      {"JAM: 43 + a unique name", BaseType::kJam, 43, "12345", false},
      {"*.MSG: 41 + 8 + backslash", BaseType::kFido, 41, "ABCDEFGH", true},
      {"*.MSG: 42 + 8 + backslash", BaseType::kFido, 42, "ABCDEFGH", false},
      {"*.MSG: 42 + a unique name", BaseType::kFido, 42, "12345", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useTemplate(c.type, 0, directory(c.directoryLength));
    const AreaPlan p = plan(c.tag);
    if (c.fits) {
      EXPECT_EQ(p.outcome, PlanOutcome::kCreate);
      continue;
    }
    ASSERT_EQ(p.outcome, PlanOutcome::kEndsRun);
    EXPECT_EQ(p.endCode, ExitCode::kConfig);
    EXPECT_NE(p.endDiagnostic.find("more than the 50 of GEcho's area record"), std::string::npos)
        << p.endDiagnostic;
    // Refused before anything is made: no directory, no base.
    EXPECT_TRUE(fs::is_empty(root_.path()));
  }
}

// Active areas and index entries are counted separately, and either one at 6500 ends the run. A
// count of 6499 still leaves room for one area, which becomes the 6500th.
TEST_F(AreaPlanTest, The6500thAreaIsPlannedAndTheNextEndsTheRunWith202) {
  useTemplate(BaseType::kPassthru);
  ctx_.areaCount = 6499;
  EXPECT_EQ(plan("LIMIT.FIRST").outcome, PlanOutcome::kCreate);
  ctx_.areaCount = 6500;
  const AreaPlan p = plan("LIMIT.SECOND");
  EXPECT_EQ(p.outcome, PlanOutcome::kEndsRun);
  EXPECT_EQ(p.endCode, ExitCode::kLimit);
  EXPECT_EQ(p.endDiagnostic,
            "the area file holds 6500 active areas; area LIMIT.SECOND was not created");
  // The index's entries count too.
  ctx_.areaCount = 10;
  // The area count was just put back to 10, so the index alone brings about this end.
  ctx_.areaIndexEntries = 6500;
  const AreaPlan full = plan("LIMIT.INDEX");
  EXPECT_EQ(full.outcome, PlanOutcome::kEndsRun);
  EXPECT_EQ(full.endCode, ExitCode::kLimit);
  EXPECT_NE(full.endDiagnostic.find("holds 6500 entries"), std::string::npos);
  ctx_.areaIndexEntries = 6499;
  EXPECT_EQ(plan("LIMIT.INDEX").outcome, PlanOutcome::kCreate);
  // With the limit reached again, the two plans below would end the run if the known-tag and
  // sender checks did not come before it.
  ctx_.areaCount = 6500;
  // Known and refused tags are decided before the limit.
  ctx_.knownTags.insert(Text("OLD"));
  EXPECT_EQ(plan("OLD").outcome, PlanOutcome::kKnown);
  EXPECT_EQ(plan("SPAM", kStranger).outcome, PlanOutcome::kNotAllowed);
}

// The column takes the larger of the old width and the new tag's length: 5 then 7 gives 7, while 7
// then 3 stays at 7. The last case reaches 50, the longest valid tag.
TEST_F(AreaPlanTest, TheAreaDefTagColumnGrowsToTheLongestTag) {
  useTemplate(BaseType::kPassthru);
  struct Case {
    std::uint16_t longest;  // so far
    std::size_t tagLength;
    std::uint16_t width;
  };
  const Case cases[] = {{0, 3, 3}, {5, 6, 6}, {5, 7, 7}, {6, 6, 6}, {7, 3, 7}, {49, 50, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.longest) + " then " + std::to_string(c.tagLength));
    // Lengths 3 and 6 each come up twice and give the same tag, which would count as known the
    // second time.
    ctx_.knownTags.clear();
    ctx_.maxTagLength = c.longest;
    const AreaPlan p = plan(std::string(c.tagLength, 'T'));
    EXPECT_EQ(ctx_.maxTagLength, c.longest);  // planning takes nothing
    takePlan(ctx_, p);
    EXPECT_EQ(ctx_.maxTagLength, c.width);
  }
}

// Both names that AB can give are taken, so planning succeeds and leaves the name to the apply
// step. The failure happens only there, and it must leave the run state as it was.
TEST_F(AreaPlanTest, AUniqueNameThatCannotBeMadeEndsTheApplyWith205AndTakesNothing) {
  useTemplate(BaseType::kJam, 0, "C:\\JAM\\");
  touch("JAM/AB.JDT");
  touch("JAM/B.JDT");
  const AreaPlan p = plan("AB");
  ASSERT_TRUE(p.uniqueName);

  platform::LinuxSystemCalls real;
  FaultSystemCalls faults(real);
  // ctx_ was built on testEnv(), so its calls do not go through the fault layer; applying needs an
  // environment and a context of its own. Each of these objects is built on an earlier one, so
  // their order matters.
  norvask::testing::TestEnv files(faults);
  ScopedDriveMap drives{files, {{'C', root_.path().string()}}};  // the new Env's map
  // The same run state over the fault layer.
  RunContext ctx(files, console_, {"SCAN"});
  // The plan was made with these settings, so the context that applies it needs the same template
  // and configuration.
  ctx.config = ctx_.config;
  // No file may be made in the directory: no name can be reserved there.
  faults.failPath((root_.path() / "JAM").string(), EACCES, Call::kOpen);
  try {
    // This call has to throw. If it returns, the next line records a failure, and the checks after
    // the try block still run.
    applyPlan(ctx, p);
    ADD_FAILURE() << "the apply did not end the run";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.code(), ExitCode::kNoUniqueName);
    EXPECT_STREQ(e.diagnostic(), "cannot obtain a unique JAM base name in C:\\JAM\\ for area AB");
  }
  EXPECT_TRUE(ctx.createdAreas.empty());
  // 201 is the lowest JAM number and so the one planned for AB; after the failed apply it must
  // still be free.
  EXPECT_FALSE(ctx.jamNumbersInUse.contains(201));
  EXPECT_EQ(ctx.areaCount, 0);
}

}  // namespace
}  // namespace norvask::testing
