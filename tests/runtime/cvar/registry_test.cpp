/*
 * Drives the flag registry and FlagRegistrar through their public calls, from registration and
 * setting by name to notifications, defaults, configuration text and scoped ownership. Every case
 * works on a local Registry, so the process-wide one stays out of it. The flags are bound to
 * variables the case owns, so a value set by name shows up in the variable, and the variable has
 * to outlive the flag's use. Refusals are judged by the return value and by what the flag still
 * holds, often also by the warnings of a FlagLogCapture, which has to exist before the call it
 * watches.
 */
#include "runtime/cvar/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/cvar/flag_registrar.h"
#include "runtime/cvar/flag_text.h"
#include "tests/runtime/cvar/cvar_test_support.h"

namespace {

using fwk::test::AnyLineContains;
using fwk::test::FlagLogCapture;
using fwk::test::TestFlags;
using loom::cvar::FlagEntry;
using loom::cvar::FlagRegistrar;
using loom::cvar::Registry;
using loom::cvar::StorageFlagEntry;

// Keeps the order ListFlags gives and does not sort, so comparing the whole vector checks
// membership, order and duplicates at once.
std::vector<std::string> FlagNames(const Registry& registry) {
  std::vector<std::string> names;
  for (const FlagEntry& entry : registry.ListFlags()) {
    names.push_back(entry.name);
  }
  return names;
}

TEST(CvarRegistry, RefusesMalformedAndDuplicateRegistrations) {
  Registry registry;
  std::string kept = "first";
  ASSERT_TRUE(registry.RegisterFlag(StorageFlagEntry("taken", "Group", "", kept)));

  // A different text from the first flag's: had the refused "taken" replaced the entry, the last
  // check would read "second" instead of "first".
  std::string storage = "second";
  struct Case {
    std::string name;
    std::string group;
    bool has_callables;
  };
  // Each row breaks one rule: six bad names in a good group, then group paths with an empty part
  // in the middle, at the front and at the end, then a missing callable. The last row repeats a
  // name under another group, so names are unique across the registry and not per group.
  const Case cases[] = {
      {"", "Group", true},           {"Upper", "Group", true},     {"1digit", "Group", true},
      {"has-dash", "Group", true},   {"has space", "Group", true}, {"dotted.name", "Group", true},
      {"fine_name", "a//b", true},   {"fine_name", "/a", true},    {"fine_name", "a/", true},
      {"fine_name", "Group", false}, {"taken", "Other", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in '" + c.group + "'");
    FlagEntry entry = StorageFlagEntry(c.name, c.group, "", storage);
    if (!c.has_callables) {
      entry.get_as_text = nullptr;
    }
    // Created inside the loop so the count starts at zero for each row; one capture around the
    // loop would hold two lines by the second row.
    FlagLogCapture log;
    EXPECT_FALSE(registry.RegisterFlag(std::move(entry)));
    EXPECT_EQ(log.Warnings().size(), 1u);
  }
  EXPECT_EQ(FlagNames(registry), std::vector<std::string>{"taken"});
  EXPECT_EQ(registry.GetFlagByName("taken"), "first");
}

TEST(CvarRegistry, ListsFlagsInRegistrationOrder) {
  Registry registry;
  TestFlags flags(registry);
  EXPECT_EQ(FlagNames(registry),
            (std::vector<std::string>{"toggle", "count", "size", "ratio", "label", "mode"}));

  // The second removal returns false because the name is already gone, and reading a removed flag
  // gives an empty string.
  EXPECT_TRUE(registry.UnregisterFlag("count"));
  EXPECT_FALSE(registry.UnregisterFlag("count"));
  EXPECT_EQ(registry.GetFlagByName("count"), "");
  int32_t again = 1;
  const auto first = registry.RegisterFlag(StorageFlagEntry("size_two", "", "", again));
  // A freed name can be taken again, but the flag joins the end of the list and does not return to
  // its old place after "toggle".
  const auto second = registry.RegisterFlag(StorageFlagEntry("count", "", "", again));
  ASSERT_TRUE(first && second);
  // The result is only dereferenced after the assertion above, since a refused registration has no
  // value. Later registrations get larger values, also for a name that was registered before.
  EXPECT_LT(*first, *second);
  EXPECT_EQ(FlagNames(registry), (std::vector<std::string>{"toggle", "size", "ratio", "label",
                                                           "mode", "size_two", "count"}));
}

// The test flags plus one with a range and one with a validator, each case on fresh ones.
struct CheckedFlags {
  // Has to be declared before `flags`, whose initializer registers into it: members are built in
  // declaration order. `bounded` and `even` are likewise ready before the constructor body binds
  // them.
  Registry registry;
  TestFlags flags{registry};
  int32_t bounded = 2;
  std::string even = "aa";

  CheckedFlags() {
    FlagEntry bounded_entry = StorageFlagEntry("bounded", "", "", bounded);
    // Limits are doubles even for an integer flag, and both ends belong to the range: 0 and 3 are
    // accepted, -1 and 4 refused.
    bounded_entry.minimum = 0.0;
    bounded_entry.maximum = 3.0;
    registry.RegisterFlag(std::move(bounded_entry));
    FlagEntry even_entry = StorageFlagEntry("even", "", "", even);
    // Accepts texts of even length: "abcd" has 4 characters and passes, "abc" has 3 and fails. The
    // starting "aa" satisfies the rule itself.
    even_entry.validate = [](std::string_view text) { return text.size() % 2 == 0; };
    registry.RegisterFlag(std::move(even_entry));
  }
};

// Values go through the registry's own checks (allowed values, range, the validator) and then the
// flag's parser; a refused value leaves the old one and says so.
TEST(CvarRegistry, SetChecksAllowedValuesRangeValidatorAndType) {
  struct Case {
    const char* flag;
    const char* text;
    bool accepted;
    // The text read back afterwards, formatted from the stored value and not echoed from the
    // input: "007" reads back as "7", "1e3" as "1000". For a refused row it is the starting value,
    // so "2147483648", one above the int32_t maximum, leaves "7".
    const char* after;
  };
  const Case cases[] = {
      {"toggle", "true", true, "true"},
      {"toggle", "1", true, "true"},
      {"toggle", "0", true, "false"},
      {"toggle", "yes", false, "false"},
      {"toggle", "", false, "false"},
      {"count", "-12", true, "-12"},
      {"count", "007", true, "7"},
      {"count", "12abc", false, "7"},
      {"count", "+3", false, "7"},
      {"count", " 3", false, "7"},
      {"count", "2147483647", true, "2147483647"},
      {"count", "2147483648", false, "7"},
      {"count", "-2147483648", true, "-2147483648"},
      {"size", "4294967295", true, "4294967295"},
      {"size", "-1", false, "64"},
      {"ratio", "0.25", true, "0.25"},
      {"ratio", "1e3", true, "1000"},
      {"ratio", "inf", false, "0.5"},
      {"ratio", "nan", false, "0.5"},
      {"label", "", true, ""},
      {"label", "any text \"quoted\"", true, "any text \"quoted\""},
      {"mode", "slow", true, "slow"},
      {"mode", "SLOW", false, "fast"},
      {"mode", "", false, "fast"},
      {"bounded", "0", true, "0"},
      {"bounded", "3", true, "3"},
      {"bounded", "4", false, "2"},
      {"bounded", "-1", false, "2"},
      {"bounded", "2.5", false, "2"},  // in range, but not an integer
      {"bounded", "two", false, "2"},
      {"even", "abcd", true, "abcd"},
      {"even", "abc", false, "aa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " = '" + c.text + "'");
    CheckedFlags checked;
    // Starts after the flags are registered, so the lines counted below come from the set and the
    // read alone.
    FlagLogCapture log;
    EXPECT_EQ(checked.registry.SetFlagByName(c.flag, c.text), c.accepted);
    EXPECT_EQ(checked.registry.GetFlagByName(c.flag), c.after);
    const std::vector<std::string> warnings = log.Warnings();
    if (c.accepted) {
      EXPECT_TRUE(warnings.empty());
    } else {
      // One refusal gives one line: two checks both reporting the same bad value would fail here.
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_TRUE(AnyLineContains(warnings, c.flag));
    }
  }
}

TEST(CvarRegistry, UnknownFlagsAreReportedNotCreated) {
  Registry registry;
  FlagLogCapture log;
  EXPECT_FALSE(registry.SetFlagByName("no_such_flag", "1"));
  EXPECT_TRUE(AnyLineContains(log.Warnings(), "no_such_flag"));
  // The line names the place that reported it, not the reporting helper.
  const std::vector<fwk::test::CapturedLine> lines = log.Lines();
  // Must hold before lines[0] is read, as indexing an empty vector is undefined.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].category, "core");
  EXPECT_NE(lines[0].file.find("registry.cpp"), std::string::npos) << lines[0].file;
  EXPECT_NE(lines[0].function.find("SetAndReport"), std::string::npos) << lines[0].function;
  // An empty string is also what an existing text flag set to "" returns; FindFlag is the call
  // that tells the two apart.
  EXPECT_EQ(registry.GetFlagByName("no_such_flag"), "");
  EXPECT_FALSE(registry.HasNonDefaultValue("no_such_flag"));
  EXPECT_FALSE(registry.FindFlag("no_such_flag"));
  EXPECT_FALSE(registry.ModifyFlag("no_such_flag", [](FlagEntry&) {}));
  EXPECT_FALSE(registry.SetChangeNotification("no_such_flag", [](std::string_view) {}));
}

// The current value is formatted back to text before it is compared: "07" is stored as 7 and gives
// "7", equal to the default, though the input differs.
TEST(CvarRegistry, NonDefaultValueComparesWithTheDefaultText) {
  Registry registry;
  TestFlags flags(registry);
  EXPECT_FALSE(registry.HasNonDefaultValue("count"));
  registry.SetFlagByName("count", "8");
  EXPECT_TRUE(registry.HasNonDefaultValue("count"));
  registry.SetFlagByName("count", "07");  // the same value as the default, written otherwise
  EXPECT_FALSE(registry.HasNonDefaultValue("count"));
}

// Notifications come after the registry is unlocked (so they may use it), once per change, never
// for a value that stays the same or is refused.
TEST(CvarRegistry, ChangeNotificationFollowsEachChange) {
  Registry registry;
  TestFlags flags(registry);
  std::vector<std::string> seen;
  // Each notification adds two entries, the new text and the value of "count" read from inside the
  // callback.
  ASSERT_TRUE(registry.SetChangeNotification("mode", [&](std::string_view text) {
    seen.emplace_back(text);
    seen.push_back(registry.GetFlagByName("count"));
  }));
  registry.SetFlagByName("mode", "slow");
  registry.SetFlagByName("mode", "slow");
  registry.SetFlagByName("mode", "medium");
  registry.SetFlagByName("mode", "fast");
  // Four sets leave two pairs: the second "slow" changes nothing and "medium" is not an allowed
  // value.
  EXPECT_EQ(seen, (std::vector<std::string>{"slow", "7", "fast", "7"}));
}

// The test main starts every case from the defaults; a value restored must not keep the rank of
// the source that set it.
TEST(CvarRegistry, RestoringDefaultsForgetsValuesAndTheirSources) {
  Registry registry;
  TestFlags flags(registry);
  const char* const argv[] = {"program", "--count=9", "--label=given"};
  registry.Init(3, argv);
  ASSERT_TRUE(registry.SetFlagByName("mode", "slow"));
  // Registered after Init, so the restore has to reach flags that were not there when the command
  // line was read.
  int32_t later = 4;
  ASSERT_TRUE(registry.RegisterFlag(StorageFlagEntry("later", "", "", later)));
  ASSERT_TRUE(registry.SetFlagByName("later", "5"));

  registry.RestoreDefaults();
  // Reads the bound variables directly, which shows that the restore writes through to the
  // storage.
  EXPECT_EQ(flags.count, 7);
  EXPECT_EQ(flags.label, "plain");
  EXPECT_EQ(flags.mode, "fast");
  EXPECT_EQ(later, 4);
  EXPECT_FALSE(registry.HasNonDefaultValue("count"));
  // A key before the first heading belongs to the top level, where "label" lives, and the dot in
  // [Test.Numbers] stands for the slash in "Test/Numbers". Had the command line's rank survived
  // the restore, these values could lose to it and the variables would stay at 7 and "plain".
  ASSERT_TRUE(
      registry.LoadConfigText("label = \"from the file\"\n[Test.Numbers]\ncount = 3\n", "test"));
  EXPECT_EQ(flags.count, 3);
  EXPECT_EQ(flags.label, "from the file");
}

TEST(CvarRegistry, ModifyKeepsTheName) {
  Registry registry;
  TestFlags flags(registry);
  // The callback edits the entry, yet only the description sticks. Flags are found by name, so the
  // registry holds on to the name it registered.
  ASSERT_TRUE(registry.ModifyFlag("count", [](FlagEntry& entry) {
    entry.name = "renamed";
    entry.description = "changed";
  }));
  EXPECT_EQ(registry.FindFlag("count")->description, "changed");
  EXPECT_FALSE(registry.FindFlag("renamed"));
}

TEST(CvarRegistrar, OptionsChangeTheRegisteredEntryAndTheEndUnregisters) {
  Registry registry;
  std::string storage = "a";
  {
    // The options act on the entry already in the registry, which is why the checks below look it
    // up there. The storage is declared outside this scope and so outlives the flag.
    FlagRegistrar registrar = FlagRegistrar(StorageFlagEntry("shaped", "", "", storage), registry)
                                  .allowed({"a", "b"})
                                  .lifecycle(2)
                                  .range(-1.0, 4.5)
                                  .apply_([](FlagEntry& entry) { entry.transient = true; });
    // The temporaries of the chain are gone: the flag must still be there.
    EXPECT_EQ(registrar.name(), "shaped");
    const std::optional<FlagEntry> entry = registry.FindFlag("shaped");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->allowed_values, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(entry->lifecycle, 2u);
    EXPECT_EQ(entry->minimum, -1.0);
    EXPECT_EQ(entry->maximum, 4.5);
    EXPECT_TRUE(entry->transient);
  }
  EXPECT_FALSE(registry.FindFlag("shaped"));
}

TEST(CvarRegistrar, RefusedRegistrationLeavesTheOtherFlagAlone) {
  Registry registry;
  std::string first = "first";
  std::string second = "second";
  FlagRegistrar owner(StorageFlagEntry("shared_name", "", "", first), registry);
  {
    FlagLogCapture log;
    // The options are chained onto a registrar that owns nothing. If they went by name, {"x"} and
    // lifecycle 0 would land on the first flag's entry.
    FlagRegistrar refused = FlagRegistrar(StorageFlagEntry("shared_name", "", "", second), registry)
                                .allowed({"x"})
                                .lifecycle(0);
    // An empty name marks a registrar whose registration was refused. The single warning comes
    // from that refusal; the options after it add none.
    EXPECT_EQ(refused.name(), "");
    EXPECT_EQ(log.Warnings().size(), 1u);
  }
  // Looked up after `refused` is destroyed: its end must not unregister a flag that belongs to
  // `owner`. The lifecycle of 1 is what an entry has when no option sets it.
  const std::optional<FlagEntry> entry = registry.FindFlag("shared_name");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->allowed_values.empty());
  EXPECT_EQ(entry->lifecycle, 1u);
  EXPECT_EQ(registry.GetFlagByName("shared_name"), "first");
}

}  // namespace
