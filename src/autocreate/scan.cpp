#include "autocreate/scan.h"

#include <memory>
#include <string>

#include "autocreate/area_creation.h"
#include "autocreate/area_defs.h"
#include "autocreate/report.h"
#include "run/exit_code.h"
#include "run/log.h"
#include "fileio/file_helpers.h"
#include "host/area_records.h"
#include "msgbase/base_factory.h"
#include "util/net_address.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

constexpr std::string_view kAreaPrefix = "AREA:";

// The sender of a *.MSG or JAM message: the line after its "AREA:" line,
// from its sixth character on, read as an address; what it leaves out comes
// from the main address.
NetAddress senderFromLine(const Text& line, const NetAddress& mainAddress) {
  NetAddress sender;
  parseAddress(trimLeft(line.substr(5), ' '), mainAddress, sender);
  return sender;
}

}  // namespace

Text badEchoBasePath(const RunContext& ctx) {
  const HostSetup& host = ctx.hostSetup;
  switch (ctx.badEchoKind) {
    case 1:
      return padZero(ctx.badBoardNumber, 3) + host.hudsonDirectory;
    case 2:
      if (host.hasExtension()) return ctx.badEchoArea.path;
      if (!host.legacyBadEchoDirectory.empty()) return host.legacyBadEchoDirectory;
      return host.netmailDirectory;
    default:
      return ctx.badEchoArea.path;
  }
}

void scanBadEcho(RunContext& ctx) {
  ctx.console.consoleLine("Processing BADBOARD...");
  if (ctx.badEchoKind == 0) {
    fatalExit(ExitCode::kConfig, "the bad-echo board (board " + std::to_string(ctx.badBoardNumber) +
                                     ") is a pass-through area in AREAFILE.GE");
  }
  if (ctx.badEchoKind > 3) {
    fatalExit(ExitCode::kConfig, "the bad-echo board's record in AREAFILE.GE has the unknown base type " +
                                     std::to_string(ctx.badEchoKind));
  }

  const NetAddress mainAddress = ctx.config.addresses[0];
  const Text path = badEchoBasePath(ctx);
  std::unique_ptr<MessageBase> base = makeMessageBase(ctx.badEchoKind, mainAddress.zone);
  const std::string kind(baseTypeName(ctx.badEchoKind));
  if (!base) {
    fatalExit(ExitCode::kBaseOpen, "cannot open the bad-echo board " + path.str() + ": the " + kind +
                                       " format is not available in this build");
  }
  base->setPath(path);
  if (const uint16_t status = base->open(); status != 0) {
    const std::string why = explainPathProblem(path);
    fatalExit(ExitCode::kBaseOpen, "cannot open the " + kind + " bad-echo board " + path.str() +
                                       " (status " + std::to_string(status) + ")" +
                                       (why.empty() ? "" : ": " + why));
  }

  const uint16_t width = ctx.config.lineWidth;
  base->seekFirst(1);
  while (base->seekFound()) {
    base->readHeader();
    base->startText();
    while (!base->endOfText()) {
      const Text line = base->readLine(width);
      if (!line.startsWith(kAreaPrefix)) continue;
      const Text tag = tagFromAreaLine(line);
      const NetAddress sender = ctx.badEchoKind == 1
                                    ? base->origAddress()
                                    : senderFromLine(base->readLine(width), mainAddress);
      ctx.config.exportList[0].address = sender;
      ctx.config.exportList[0].flags = 8;
      createArea(ctx, tag);
      break;
    }
    base->seekNext();
  }
  base->close();
  base.reset();
  ctx.knownTags.clear();

  writeAreaDefs(ctx);
  writeReport(ctx);
}

}  // namespace norvask
