// The shared library exports exactly one function and serves a host that
// loads it with dlopen, as a real host does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/host.h"
#include "kov/module.h"

namespace {

std::vector<std::string> definedFunctions(const std::string &library) {
  std::vector<std::string> names;
  std::string command = "nm -D --defined-only '" + library + "'";
  FILE *pipe = popen(command.c_str(), "r");
  // An empty list cannot equal the expected one, so a failed popen fails the test.
  if (pipe == nullptr) return names;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    char type = 0;
    char name[400] = {0};
    unsigned long long address;
    // T marks a global function and W a weak symbol; lines of other types are passed over. The
    // width 399 leaves room for the zero byte in `name`.
    if (sscanf(line, "%llx %c %399s", &address, &type, name) == 3 && (type == 'T' || type == 'W')) {
      names.push_back(name);
    }
  }
  pclose(pipe);
  return names;
}

TEST(ExportedSymbolsTest, OnlyTheEntryPoint) {
  EXPECT_EQ(definedFunctions(KOV_LIBRARY_PATH), std::vector<std::string>{"ProcessKOVRequest"});
}

TEST(ExportedSymbolsTest, LoadedLibraryRegisters) {
  // RTLD_NOW resolves every symbol during loading, so a missing one fails here and not at a later
  // call.
  void *library = dlopen(KOV_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto entry = reinterpret_cast<kovhost::Host::ModuleEntry>(dlsym(library, "ProcessKOVRequest"));
  ASSERT_NE(entry, nullptr);
  {
    // The inner scope destroys the host before dlclose unmaps the code its entry pointer refers
    // to.
    kovhost::Host host(entry);
    EXPECT_EQ(host.initialize(), 0u);
    EXPECT_EQ(host.registration().snapshot().tags.size(), 5u);
    EXPECT_EQ(host.terminate(), 0u);
  }
  dlclose(library);
}

}  // namespace
