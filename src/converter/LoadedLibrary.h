#pragma once
// A shared library opened by its soname when a picture first needs it, not at start-up: the
// converter starts once per picture, and libraries such as libheif pull in a dozen others that a
// join of JPEGs would pay for on every start. The library stays loaded until the process ends.

#include <string>

namespace converter {

class LoadedLibrary {
 public:
  // Throws DecodeError("<pictures> cannot be read here: <name> is not installed") when the library
  // cannot be opened.
  LoadedLibrary(const char* soname, const std::string& name, const std::string& pictures);
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // The function `symbol` typed as `Function` (a pointer type); throws DecodeError when the library
  // lacks it.
  template <typename Function>
  Function Resolve(const char* symbol) const {
    return reinterpret_cast<Function>(Address(symbol));
  }

 private:
  void* Address(const char* symbol) const;

  void* handle_;
  std::string name_;
};

}  // namespace converter

// Resolves a function by its name, typed from its declaration in the library's own header.
#define PW_RESOLVE(library, function) (library).Resolve<decltype(&function)>(#function)
