// auxlib_probe: runs the auxiliary library's encoders, float text and start-up records over the
// synthetic module's tables and prints what they produce, so the microcode can be checked by
// eye and by scripts. Words print as 8 upper-case hex digits separated by spaces, followed by one
// "report <line>" line per failed check.
//
//   auxlib_probe float V...
//   auxlib_probe fetch dst=S,S,S,S [op=N] [coord=M] [state=B] [pred=P]
//   auxlib_probe alu unit=vector|scalar src=SSSS[,SSSS[,SSSS]] [dst=S,S,S,S] [export] [pred=P]
//   auxlib_probe records
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/auxlib/compiler.h"
#include "game/auxlib/encoders.h"
#include "game/auxlib/host_chunks.h"
#include "game/auxlib/instruction.h"
#include "game/auxlib/static_records.h"
#include "game/auxlib/tables.h"
#include "game/auxlib/trace.h"
#include "game/module_data.h"

namespace {

using namespace game::auxlib;
namespace op = synthetic_opcode;

// Options rejects a name that is not in the list its command passes, so a new option has to go
// into that list as well as into this text.
constexpr const char* kUsage =
    "usage: auxlib_probe float V... | fetch dst=S,S,S,S [op=N] [coord=M] [state=B] [pred=P] | "
    "alu unit=vector|scalar src=SSSS[,SSSS[,SSSS]] [dst=S,S,S,S] [export] [pred=P] | records";

// Exits with status 2, which keeps bad arguments apart from the 1 that Fetch and Alu return when
// the compiler run does not end in kCompileOk. Callers rely on it not returning: several use the
// checked value right after the call.
[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr, "auxlib_probe: %s\n%s\n", why.c_str(), kUsage);
  std::exit(2);
}

// Decimal digits only, and the whole text has to be used up: "12" gives 12, while "12x", "-1",
// "0x10", an empty text and 4294967296, one past the range, all give nullopt.
std::optional<uint32_t> Number(std::string_view text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// name=value pairs and bare flags, each known to the command.
std::map<std::string, std::string> Options(int argc, char** argv,
                                           const std::vector<std::string>& known) {
  std::map<std::string, std::string> options;
  // argv[1] is the command, so its arguments start at 2.
  for (int k = 2; k < argc; ++k) {
    const std::string arg = argv[k];
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    bool ok = false;
    for (const std::string& n : known) ok = ok || n == name;
    if (!ok) Usage("unknown argument " + arg);
    // A bare flag is stored with an empty value, so "pred" without "=" is known here but fails
    // later in NumberOption. When a name is repeated, the last value wins.
    options[name] = eq == std::string::npos ? "" : arg.substr(eq + 1);
  }
  return options;
}

// The fallback covers only an absent option; one that is present but malformed ends the program
// instead of passing as the default.
uint32_t NumberOption(const std::map<std::string, std::string>& options, const std::string& name,
                      uint32_t fallback) {
  const auto it = options.find(name);
  if (it == options.end()) return fallback;
  const auto value = Number(it->second);
  if (!value) Usage("bad number for " + name + ": " + it->second);
  return *value;
}

// Four destination selectors, "S,S,S,S".
std::array<uint8_t, 4> DestinationSelectors(const std::string& text) {
  std::array<uint8_t, 4> selectors{};
  size_t at = 0;
  for (int k = 0; k < 4; ++k) {
    const size_t comma = text.find(',', at);
    // The first three selectors must be followed by a comma and the fourth must not: "1,2,3" stops
    // at k = 2 and "1,2,3,4,5" at k = 3.
    if ((k < 3) != (comma != std::string::npos)) Usage("dst needs four selectors: " + text);
    const auto value = Number(std::string_view(text).substr(at, comma - at));
    // The limit of 255 keeps the cast to a byte from dropping bits.
    if (!value || *value > 255) Usage("bad selector in " + text);
    selectors[k] = static_cast<uint8_t>(*value);
    at = comma + 1;
  }
  return selectors;
}

// Four source components, "xyzw" or "0123".
std::array<uint8_t, 4> SourceSelectors(std::string_view text) {
  if (text.size() != 4) Usage("a source takes four components: " + std::string(text));
  std::array<uint8_t, 4> selectors{};
  for (size_t k = 0; k < 4; ++k) {
    const char c = text[k];
    // The position in "xyzw" is the selector, so x is 0 and w is 3. Letters and digits may be
    // mixed: "x1z3" gives 0, 1, 2, 3.
    const size_t at = std::string_view("xyzw").find(c);
    if (at != std::string_view::npos) {
      selectors[k] = static_cast<uint8_t>(at);
    } else if (c >= '0' && c <= '3') {
      selectors[k] = static_cast<uint8_t>(c - '0');
    } else {
      Usage("bad component in " + std::string(text));
    }
  }
  return selectors;
}

// Filled by the print hook that main installs and printed by PrintWords. Nothing clears it, so it
// holds the lines of the whole run.
std::vector<int> g_lines;

void PrintWords(const uint8_t* words, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    std::printf(k == 0 ? "%08X" : " %08X", ReadWord(words, static_cast<uint32_t>(k)));
  }
  std::printf("\n");
  for (int line : g_lines) std::printf("report %d\n", line);
}

// Members are initialised in the order they are declared, and compiler is built from tables and
// chunks, so both must stay above it.
struct Probe {
  Tables tables = TablesFromModuleData(game::md::Synthetic());
  HostChunks chunks;
  ShaderCompiler compiler{tables, chunks.hook()};
  InstructionStream stream{1};

  // Makes an instruction whose only job is to name a source register for the one being encoded. It
  // needs the compiler, so Fetch and Alu call it inside Run, after PrepareContext.
  IrInstruction* Producer(int32_t reg) {
    IrInstruction* n = CreateInstruction(3, &compiler);
    n->registerNumbers[0] = reg;
    n->registerTypes[0] = 0;
    return n;
  }
};

int Fetch(int argc, char** argv) {
  const auto options = Options(argc, argv, {"dst", "op", "coord", "state", "pred"});
  if (!options.contains("dst")) Usage("fetch needs dst");
  Probe probe;
  std::vector<uint32_t> values(16, 0);
  const StateGroup groups[16] = {{}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {0, 1, 1}};
  values[0] = NumberOption(options, "state", 0);
  // The state block gets the vector's data pointer, so values must not be resized from here until
  // Run has returned.
  probe.compiler.stateBlock = {values.data(), static_cast<uint32_t>(values.size()), 16, groups};
  const uint32_t opcode = NumberOption(options, "op", op::kFirstSampledFetch);
  if (opcode < op::kFirstSampledFetch || opcode > op::kLastSampledFetch) {
    Usage("op must be a texture fetch opcode (" + std::to_string(op::kFirstSampledFetch) + " to " +
          std::to_string(op::kLastSampledFetch) + ")");
  }
  const int code = probe.compiler.Run([&] {
    probe.compiler.PrepareContext(1);
    IrInstruction* n = CreateInstruction(opcode, &probe.compiler);
    n->selectors[0] = DestinationSelectors(options.at("dst"));
    n->producers[1] = probe.Producer(1);
    n->registerNumbers[0] = 0;
    n->fetchConstantId = 0;
    n->coordinateMode = NumberOption(options, "coord", 0);
    n->predicate = NumberOption(options, "pred", 0);
    EncodeTextureFetch(n, probe.stream, probe.stream.Instruction(0), &probe.compiler);
  });
  // The words are printed even when the run failed; the exit status tells the two cases apart.
  PrintWords(probe.stream.Instruction(0), 3);
  return code == kCompileOk ? 0 : 1;
}

int Alu(int argc, char** argv) {
  const auto options = Options(argc, argv, {"unit", "src", "dst", "export", "pred"});
  const auto unit = options.find("unit");
  if (unit == options.end() || (unit->second != "vector" && unit->second != "scalar")) {
    Usage("alu needs unit=vector or unit=scalar");
  }
  if (!options.contains("src")) Usage("alu needs src");
  std::vector<std::array<uint8_t, 4>> sources;
  const std::string& src = options.at("src");
  // The bound is <= so that an empty src or a trailing comma still yields an empty piece, which
  // SourceSelectors rejects. For "xyzw,0000" the pieces start at 0 and 5, then at becomes 10 and
  // the loop ends. At least one source is therefore present, and size() - 1 below cannot wrap.
  for (size_t at = 0; at <= src.size();) {
    const size_t comma = std::min(src.find(',', at), src.size());
    sources.push_back(SourceSelectors(std::string_view(src).substr(at, comma - at)));
    at = comma + 1;
  }
  const bool scalar = unit->second == "scalar";
  if (sources.size() > (scalar ? 2u : 3u)) Usage("too many sources for the unit");
  // The synthetic table's unary, binary and ternary vector opcodes, and its scalar move and its
  // two-source neighbour.
  const uint32_t opcode = scalar ? op::kScalarMove + static_cast<uint32_t>(sources.size() - 1)
                                 : static_cast<uint32_t>(sources.size() - 1);
  Probe probe;
  const int code = probe.compiler.Run([&] {
    probe.compiler.PrepareContext(1);
    IrInstruction* n = CreateInstruction(opcode, &probe.compiler);
    n->registerNumbers[0] = 0;
    n->registerTypes[0] = 0;
    // Slot 0 belongs to the destination, so source k goes to slot k + 1 and reads register k + 1,
    // apart from destination register 0.
    for (size_t k = 0; k < sources.size(); ++k) {
      n->producers[k + 1] = probe.Producer(static_cast<int32_t>(k + 1));
      n->selectors[k + 1] = sources[k];
    }
    if (options.contains("dst")) n->selectors[0] = DestinationSelectors(options.at("dst"));
    // Only the presence of the option counts; a value given to it is ignored.
    if (options.contains("export")) n->flags |= kInstructionInCopyArray;
    n->predicate = NumberOption(options, "pred", 0);
    EncodeAluInstruction(n, probe.stream, probe.stream.Instruction(0));
  });
  PrintWords(probe.stream.Instruction(0), 3);
  return code == kCompileOk ? 0 : 1;
}

int Float(int argc, char** argv) {
  if (argc < 3) Usage("float needs a value");
  const Tables tables = TablesFromModuleData(game::md::Synthetic());
  for (int k = 2; k < argc; ++k) {
    char* end = nullptr;
    const float value = std::strtof(argv[k], &end);
    // The whole argument has to be a number. Values are handled one by one, so those before a bad
    // one have already been printed.
    if (end == argv[k] || *end != '\0') Usage(std::string("bad value ") + argv[k]);
    std::printf("%s\n", FloatToText(tables, value).data());
  }
  return 0;
}

int Records(int argc, char**) {
  if (argc != 2) Usage("records takes no arguments");
  // Both initialisers run before the records are read below.
  InitStaticEntry();
  InitStaticEntryList();
  const auto entry = StaticEntryWords(AuxStaticRecords());
  const auto list = StaticEntryListWords(AuxStaticRecords());
  // Room for ten 32-bit words, shared by both lists in turn; neither may be longer.
  uint8_t words[40];
  for (size_t k = 0; k < entry.size(); ++k) WriteWord(words, static_cast<uint32_t>(k), entry[k]);
  PrintWords(words, entry.size());
  for (size_t k = 0; k < list.size(); ++k) WriteWord(words, static_cast<uint32_t>(k), list[k]);
  PrintWords(words, list.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Usage("no command");
  TraceHooks& hooks = GetTraceHooks();
  hooks.printHook = [](void*, const char*, const char* text) {
    const std::string_view message(text);
    const size_t at = message.rfind("line ");
    if (at != std::string_view::npos) g_lines.push_back(std::atoi(text + at + 5));
  };
  const std::string command = argv[1];
  if (command == "float") return Float(argc, argv);
  if (command == "fetch") return Fetch(argc, argv);
  if (command == "alu") return Alu(argc, argv);
  if (command == "records") return Records(argc, argv);
  // Usage does not return, so main needs no return value here.
  Usage("unknown command " + command);
}
