// norvask-setup: companion tools for Norvask.
//
//   norvask-setup sample DIR        write a small sample GEcho system into DIR
//   norvask-setup show [FILE]       SETUP.NV as commented text on standard output
//   norvask-setup make TEXT [FILE]  the text back into SETUP.NV
//   norvask-setup check / pending   the system as a SCAN would see it
//   norvask-setup newbase TYPE LOCATION   an empty message base
//   norvask-setup log [FILE]        a log as UTF-8 text
//
// The files sample, show and make name on the command line are host paths
// and are read and written with the standard library: they need not lie on
// a mapped drive, and their names are taken as written. Only the default
// FILE, SETUP.NV in the working directory, is looked for without regard to
// case, as Norvask finds it. newbase and log take DOS paths or host paths
// and work through the system's own file layer (driver/setup_tools.h).
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "driver/sample_system.h"
#include "driver/setup_tools.h"
#include "driver/system_check.h"
#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/linux_system_calls.h"
#include "run/config_text.h"
#include "run/tool_config.h"
#include "util/le_coding.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Bytes = std::vector<std::byte>;

constexpr int kFailed = norvask::kToolFailed;
constexpr int kBadArguments = norvask::kToolBadArguments;

void problem(const std::string& text) { std::fprintf(stderr, "norvask-setup: %s\n", text.c_str()); }

// The whole file; nothing when it cannot be read.
std::optional<Bytes> readHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  Bytes bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

// Writes a new file beside the old one and renames it over, so a failed
// write leaves the old file as it was. Answers the problem or "".
std::string writeHostFile(const fs::path& path, const Bytes& bytes) {
  fs::path temp = path;
  temp += ".norvask-setup-new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return "cannot write " + temp.string();
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return "cannot replace " + path.string() + ": " + ec.message();
  }
  return std::string();
}

// The FILE argument, or SETUP.NV in the working directory: an entry of that
// name in any case when there is one.
fs::path configPath(const Args& args, std::size_t at) {
  if (args.size() > at) return args[at];
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(".", ec)) {
    const std::string name = entry.path().filename().string();
    if (norvask::platform::equalsIgnoreCase(name, norvask::kToolConfigName)) return name;
  }
  return norvask::kToolConfigName;
}

// What would keep Norvask from loading the record, or "".
std::string loadProblem(const Bytes& record) {
  const std::uint16_t version = norvask::getLe16(record, norvask::ToolConfig::kOffVersion);
  if (version != norvask::ToolConfig::kExpectedVersion) {
    return "has version " + std::to_string(version) + ", not 1";
  }
  if (norvask::getLe32(record, norvask::ToolConfig::kOffCrc) !=
      norvask::ToolConfig::computeCrc(record)) {
    return "fails its CRC check";
  }
  if (!norvask::ToolConfig::decodeFrom(record).indexesValid()) {
    return "has a report address or name index outside its table";
  }
  return std::string();
}

int sampleCommand(norvask::platform::Env& env, const Args& args) {
  std::error_code ec;
  const fs::path dir = fs::absolute(args[0], ec);
  if (!ec && !fs::exists(dir, ec)) fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    problem(args[0] + " is not a directory and cannot be made one");
    return kFailed;
  }
  const std::string failure =
      norvask::writeSampleSystem(env.calls(), dir.lexically_normal().string());
  if (!failure.empty()) {
    problem(failure);
    return kFailed;
  }
  std::printf("Sample GEcho system written to %s\n", dir.c_str());
  return 0;
}

int showCommand(norvask::platform::Env&, const Args& args) {
  const fs::path file = configPath(args, 0);
  const std::optional<Bytes> bytes = readHostFile(file);
  if (!bytes) {
    problem("cannot read " + file.string());
    return kFailed;
  }
  if (bytes->size() < norvask::ToolConfig::kEncodedSize) {
    problem(file.string() + " holds " + std::to_string(bytes->size()) + " bytes; a SETUP.NV has " +
            std::to_string(norvask::ToolConfig::kEncodedSize));
    return kFailed;
  }
  const std::string text = norvask::configToText(norvask::ToolConfig::decodeFrom(*bytes));
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Shown all the same: the text is the way to mend it.
  if (const std::string why = loadProblem(*bytes); !why.empty()) {
    problem("warning: " + file.string() + " " + why +
            "; Norvask refuses it until it is made again");
  }
  return 0;
}

int makeCommand(norvask::platform::Env&, const Args& args) {
  const fs::path textFile = args[0];
  const fs::path file = configPath(args, 1);
  const std::optional<Bytes> textBytes = readHostFile(textFile);
  if (!textBytes) {
    problem("cannot read " + textFile.string());
    return kFailed;
  }
  const std::string_view text(reinterpret_cast<const char*>(textBytes->data()), textBytes->size());

  Bytes base;
  std::error_code ec;
  if (fs::exists(file, ec)) {
    std::optional<Bytes> old = readHostFile(file);
    if (!old) {
      problem("cannot read " + file.string() + ", whose unused bytes make would keep");
      return kFailed;
    }
    // Whatever else stands there is not written over.
    if (old->size() < norvask::ToolConfig::kEncodedSize ||
        norvask::getLe16(*old, norvask::ToolConfig::kOffVersion) !=
            norvask::ToolConfig::kExpectedVersion) {
      problem(file.string() + " is not a SETUP.NV (" + std::to_string(old->size()) +
              " bytes, version " + std::to_string(norvask::getLe16(*old, 0)) +
              "); name another FILE or remove it");
      return kFailed;
    }
    base = std::move(*old);
  }

  Bytes record;
  if (const auto error = norvask::configFromText(text, base, record)) {
    problem(textFile.string() + ":" + error->describe());
    return kFailed;
  }
  // A longer file keeps what follows the record.
  if (base.size() > record.size()) {
    record.insert(record.end(), base.begin() + static_cast<std::ptrdiff_t>(record.size()),
                  base.end());
  }
  if (const std::string failure = writeHostFile(file, record); !failure.empty()) {
    problem(failure);
    return kFailed;
  }
  std::printf("%s written\n", file.c_str());
  return 0;
}

int checkCommand(norvask::platform::Env& env, const Args&) {
  return norvask::checkSystem(env, stdout);
}
int pendingCommand(norvask::platform::Env& env, const Args&) {
  return norvask::listPending(env, stdout);
}
int newbaseCommand(norvask::platform::Env& env, const Args& args) {
  return norvask::makeNewBase(env, args[0], args[1], stdout, stderr);
}
int logCommand(norvask::platform::Env& env, const Args& args) {
  return norvask::showLog(env, args.empty() ? std::nullopt : std::optional<std::string>(args[0]),
                          stdout, stderr);
}

struct Command {
  const char* name;
  const char* arguments;
  std::size_t minArgs;
  std::size_t maxArgs;
  int (*run)(norvask::platform::Env&, const Args&);
  const char* help;
};

// One entry per command; the usage is made from this table.
constexpr Command kCommands[] = {
    {"sample", "DIR", 1, 1, sampleCommand,
     "write a small GEcho system with a *.MSG bad-echo board into DIR (made when\n"
     "missing); then run: cd DIR/NORVASK && NORVASK_DRIVES=C=DIR norvask SCAN"},
    {"show", "[FILE]", 0, 1, showCommand,
     "print FILE (default SETUP.NV in the working directory) as commented text"},
    {"make", "TEXT [FILE]", 1, 2, makeCommand,
     "write FILE (default SETUP.NV in the working directory) from the text TEXT;\n"
     "the bytes of an existing FILE that Norvask does not use are kept"},
    {"check", "", 0, 0, checkCommand,
     "look at the system as a SCAN would from here (files found, drives, the\n"
     "bad-echo board, the template, report, announce, log and AreaDef files) and\n"
     "say what is wrong; exit 0 when a SCAN would start, else its exit code"},
    {"pending", "", 0, 0, pendingCommand,
     "list every tag a SCAN would meet, its sender and what the SCAN would do;\n"
     "writes nothing; exit code as the SCAN's"},
    {"newbase", "TYPE LOCATION", 2, 2, newbaseCommand,
     "make an empty message base, for instance for an announce area: TYPE JAM\n"
     "(LOCATION the path and base name without extension, C:\\FIDO\\ANNOUNCE),\n"
     "MSG or Opus (LOCATION the *.MSG directory) or HUDSON (LOCATION the\n"
     "directory of MSGINFO.BBS and its files); LOCATION a DOS path or a host path\n"
     "(/...); new files and directories get upper-case names, as a SCAN makes\n"
     "them; an existing base is left alone (exit 1)"},
    {"log", "[FILE]", 0, 1, logCommand,
     "print the log (FILE, a DOS or host path, default the log SETUP.NV names)\n"
     "as UTF-8 text"},
};

std::string usageText() {
  std::string s = "Usage:\n";
  for (const Command& c : kCommands) {
    s += "  norvask-setup " + std::string(c.name) + (*c.arguments != '\0' ? " " : "") +
         c.arguments + "\n";
  }
  s += "  norvask-setup --help\n\n";
  for (const Command& c : kCommands) {
    std::string help = c.help;
    for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += 5) {
      help.replace(at, 1, "\n    ");
    }
    s += std::string(c.name) + (*c.arguments != '\0' ? " " : "") + c.arguments + "\n    " + help +
         "\n";
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const Args all(argv + 1, argv + argc);
  norvask::platform::LinuxSystemCalls calls;
  norvask::platform::Env env(calls);
  if (all.size() == 1 && (all[0] == "--help" || all[0] == "-h")) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (!all.empty()) {
    const Args rest(all.begin() + 1, all.end());
    const Command* named = nullptr;
    for (const Command& c : kCommands) {
      if (all[0] == c.name) named = &c;
    }
    if (named != nullptr && rest.size() >= named->minArgs && rest.size() <= named->maxArgs) {
      return named->run(env, rest);
    }
    // The word at fault is named first, then the usage.
    if (named == nullptr) {
      std::fprintf(stderr, "norvask-setup: unknown command '%s'\n", all[0].c_str());
    } else {
      std::fprintf(stderr, "norvask-setup: %s takes %s\n", named->name,
                   named->arguments[0] == '\0' ? "no arguments" : named->arguments);
    }
  }
  std::fputs(usageText().c_str(), stderr);
  return kBadArguments;
}
