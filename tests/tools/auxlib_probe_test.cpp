// auxlib_probe as CI runs it: the words the Parts give for a few nodes, the start-up records, and
// a usage error for a bad argument.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ProbeRun {
  int status = -1;
  std::string out;
};

ProbeRun RunProbe(const std::string& arguments) {
  ProbeRun run;
  const std::string command = std::string(FWK_BINARY_DIR) + "/auxlib_probe " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) run.out += buffer;
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

TEST(AuxlibProbe, PrintsTheWordsAndReports) {
  struct Case {
    std::string arguments;
    std::string out;
  };
  const Case cases[] = {
      {"float 1.5 -1.5 0.1 3.14159265", "+1.500000000\n-1.500000000\n+0.100000000\n+3.141592741\n"},
      {"records",
       "00000000 822EDC7C 00403880 00000000 00000000 00000000 00000000 00000000 00000000 "
       "00000000\n80000000 00000000 00000000 00000000 822EDC54\n"},
      // Destination codes 0xE88 and the sampler defaults in word 1.
      {"fetch dst=0,0,0,1", "9000002C 1FFFFE88 00000002\n"},
      {"fetch dst=0,0,0,0 pred=1", "9000002C 1FFFF688 80000002\nreport 3099\n"},
      {"alu unit=scalar src=zzzz", "9CF00000 000000C0 E0000001\n"},
  };
  for (const Case& c : cases) {
    const ProbeRun run = RunProbe(c.arguments);
    EXPECT_EQ(run.status, 0) << c.arguments;
    EXPECT_EQ(run.out, c.out) << c.arguments;
  }
  for (const char* bad : {"", "fetch", "alu unit=vector src=xyz", "fetch dst=1,2 op=5", "dance"}) {
    const ProbeRun run = RunProbe(bad);
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_NE(run.out.find("usage: auxlib_probe"), std::string::npos) << bad;
  }
}

}  // namespace
