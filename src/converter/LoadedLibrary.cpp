/*
 * Opens a shared library by soname with dlopen and looks up symbols with dlsym; either failure
 * becomes a DecodeError naming the library and what it was needed for.
 */
#include "LoadedLibrary.h"

#include <dlfcn.h>

#include "Codecs.h"

namespace converter {

LoadedLibrary::LoadedLibrary(const char* soname, const std::string& name, const std::string& pictures)
    : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)), name_(name) {
  if (!handle_) throw DecodeError(pictures + " cannot be read here: " + name + " is not installed");
}

void* LoadedLibrary::Address(const char* symbol) const {
  void* address = dlsym(handle_, symbol);
  if (!address) throw DecodeError("the installed " + name_ + " is too old: it lacks " + symbol);
  return address;
}

}  // namespace converter
