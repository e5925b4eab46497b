// runtime/cvar/flag_registrar.h: registration of a flag by an object that lives as long as the
// flag: constructed from the entry, refined by chained options, unregistering at its end.
//
//   static loom::cvar::FlagRegistrar aspect =
//       loom::cvar::FlagRegistrar(MakeEntry()).allowed({"16:9", "4:3"}).lifecycle(1);
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "runtime/cvar/flag_entry.h"

namespace loom::cvar {

class Registry;

class FlagRegistrar {
 public:
  // Registers the entry. When the registry refuses it, name() stays empty, the options do
  // nothing and nothing is unregistered at the end.
  explicit FlagRegistrar(FlagEntry entry);
  FlagRegistrar(FlagEntry entry, Registry& registry);
  FlagRegistrar(FlagRegistrar&& other) noexcept;
  FlagRegistrar(const FlagRegistrar&) = delete;
  FlagRegistrar& operator=(const FlagRegistrar&) = delete;
  FlagRegistrar& operator=(FlagRegistrar&&) = delete;
  // Unregisters the flag. A failure here ends the process.
  ~FlagRegistrar();

  // Options: each changes the registered entry and hands the registrar on.
  FlagRegistrar&& allowed(std::initializer_list<std::string_view> values) &&;
  FlagRegistrar&& lifecycle(Lifecycle value) &&;
  FlagRegistrar&& range(double minimum, double maximum) &&;
  FlagRegistrar&& apply_(const std::function<void(FlagEntry&)>& modify) &&;

  // The registered name; empty when registration was refused.
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  Registry* registry_;
};

}  // namespace loom::cvar
