// The sysop's tools of norvask-setup that work on the system's files:
// `newbase` makes an empty message base (for an announce area, say) with the
// message base layer's own creation, `log` shows a log as UTF-8 text.
//
// Both take a place as a sysop writes it: a DOS path, mapped through the
// drives as every path of the system is, or a host path beginning with '/',
// which stands for its DOS form (the drive form on a mapped drive, else the
// host-root form "//srv/x"). They write their result to `out` and one line
// per problem, beginning "norvask-setup: ", to `err`.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "platform/env.h"

namespace norvask {

// Exit codes of the tools: done; refused or failed (the line says why); a
// TYPE or LOCATION that names no base (the line names it).
inline constexpr int kToolDone = 0;
inline constexpr int kToolFailed = 1;
inline constexpr int kToolBadArguments = 2;

// norvask-setup newbase TYPE LOCATION. TYPE is JAM, MSG (also Opus or
// Fido) or HUDSON, in any case. LOCATION is the JAM base's path and name
// without extension, the *.MSG base's directory, or the directory of the
// Hudson base's files. An existing base (any of its files there, or a *.MSG
// directory that holds *.MSG files) is left alone with kToolFailed; what is
// made is said with its DOS and host path.
int makeNewBase(platform::Env& env, const std::string& type, const std::string& location,
                std::FILE* out, std::FILE* err);

// norvask-setup log [FILE]. Copies the log (FILE, else the log SETUP.NV
// names, SETUP.NV found as a SCAN finds it) to `out` in blocks: code page
// 437 as UTF-8, CR LF as LF, a last line without its end ended. A missing
// log, or none named, is kToolFailed.
int showLog(platform::Env& env, const std::optional<std::string>& file, std::FILE* out,
            std::FILE* err);

}  // namespace norvask
