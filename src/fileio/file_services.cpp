#include "fileio/file_services.h"

#include <stdexcept>

namespace norvask {

namespace {

// The services of the run (one thread).
FileServices* installed = nullptr;

}  // namespace

FileServices::FileServices() : previous_(installed) { installed = this; }

FileServices::~FileServices() { installed = previous_; }

FileServices& fileServices() {
  if (installed == nullptr) throw std::logic_error("no file services are installed");
  return *installed;
}

}  // namespace norvask
