// The program's entry. The main window comes with the next step of the build; until then the
// program says so instead of pretending to work.

#include <cstdio>

int main() {
  std::puts("Pictoweave: the bitmap library is built; the main window is not there yet.");
  return 0;
}
