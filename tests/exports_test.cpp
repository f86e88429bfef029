// Each built shared library exports exactly the names of its export list:
// its dynamic symbol table holds no kernel routine, no C++ runtime symbol and
// no data, and every listed name is found by dlsym.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Library {
  const char* name;
  const char* path;
  std::vector<std::string> exports;
};

const std::vector<Library>& Libraries() {
  static const std::vector<Library> libraries = {
#include "exports_manifest.inc"
  };
  return libraries;
}

// Dynamic symbols as "type name" pairs, read with nm: the defined ones, or
// with `which` = "--undefined-only" the ones the library imports.
std::vector<std::pair<char, std::string>> DynamicSymbols(const std::string& path,
                                                         const char* which = "--defined-only") {
  std::vector<std::pair<char, std::string>> symbols;
  const std::string command = std::string(NM_PROGRAM) + " -D " + which + " '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return symbols;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    std::string address, type, name;
    if (which[2] == 'u') {
      if (in >> type >> name) symbols.emplace_back(type[0], name);  // no address
    } else if (in >> address >> type >> name) {
      symbols.emplace_back(type[0], name);
    }
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return symbols;
}

class ExportTable : public ::testing::TestWithParam<Library> {};

TEST_P(ExportTable, DynamicSymbolsAreExactlyTheList) {
  const Library& lib = GetParam();
  const std::set<std::string> expected(lib.exports.begin(), lib.exports.end());
  ASSERT_EQ(expected.size(), lib.exports.size()) << "duplicate name in the export list";
  std::set<std::string> found;
  for (const auto& [type, name] : DynamicSymbols(lib.path)) {
    EXPECT_EQ(type, 'T') << name << " is exported but is not a function";
    found.insert(name);
  }
  EXPECT_EQ(found, expected);
}

TEST_P(ExportTable, EveryListedNameResolvesAtRunTime) {
  const Library& lib = GetParam();
  void* handle = dlopen(lib.path, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  for (const std::string& name : lib.exports) {
    EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
  }
  EXPECT_EQ(dlsym(handle, "_ZN6kernel8LogGammaEd"), nullptr);
  dlclose(handle);
}

// The libraries need only the C library and libm at run time: no C++ runtime
// (static-initialisation guards, operator new, exceptions) may creep in.
TEST_P(ExportTable, ImportsNothingFromTheCppRuntime) {
  const Library& lib = GetParam();
  const auto imports = DynamicSymbols(lib.path, "--undefined-only");
  EXPECT_FALSE(imports.empty());
  for (const auto& entry : imports) {
    const std::string& name = entry.second;
    EXPECT_EQ(name.find("GLIBCXX"), std::string::npos) << name;
    EXPECT_EQ(name.find("CXXABI"), std::string::npos) << name;
    EXPECT_NE(name.rfind("_Z", 0), 0u) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Suite, ExportTable, ::testing::ValuesIn(Libraries()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
