// Environment variables and the directory lists they hold, read through
// the system calls of the run's Env (env.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvask::platform {
class Env;
}

namespace norvask::platform {

// The variable's value, empty when it is not set.
std::string environmentValue(Env& env, const char* name);

// A directory list from GE or PATH, split into its entries. Entries are
// separated by ';' and, on Linux, also by ':' unless that ':' is the second
// character of an entry beginning with a drive letter ("C:\FIDO;/srv/x:D:\Y"
// gives "C:\FIDO", "/srv/x", "D:\Y"). Empty entries are dropped. An
// entry that begins with one '/' is a host directory and comes back in its
// DOS form (dosFormOfHostDirectory: "C:\X" on a mapped drive, else "//srv/x").
std::vector<std::string> splitDirectoryList(Env& env, std::string_view list);

// The system's directory for temporary files (TMPDIR, else /tmp) in its DOS
// form, with a closing separator: "C:\TMP\" on a mapped drive, else the
// host-root form "//tmp/".
std::string temporaryDirectory(Env& env);

}  // namespace norvask::platform
