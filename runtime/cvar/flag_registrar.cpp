/*
 * Ties a flag's registration to the lifetime of an object. Construction hands the entry to a
 * registry and keeps the name only if it was accepted; the chained options and the destructor test
 * that name, so a refused registrar does nothing. The registry is held by plain pointer and must
 * outlive the registrar.
 */
#include "runtime/cvar/flag_registrar.h"

#include <utility>
#include <vector>

#include "runtime/cvar/registry.h"

namespace loom::cvar {

FlagRegistrar::FlagRegistrar(FlagEntry entry)
    : FlagRegistrar(std::move(entry), Registry::Default()) {}

FlagRegistrar::FlagRegistrar(FlagEntry entry, Registry& registry) : registry_(&registry) {
  // Copied first, because the entry is moved into the registry before the result is known.
  std::string name = entry.name;
  if (registry.RegisterFlag(std::move(entry))) {
    name_ = std::move(name);
  }
}

FlagRegistrar::FlagRegistrar(FlagRegistrar&& other) noexcept
    : name_(std::move(other.name_)), registry_(other.registry_) {
  // A moved-from registrar owns nothing: its end must not unregister the flag.
  other.name_.clear();
}

FlagRegistrar::~FlagRegistrar() {
  if (!name_.empty()) {
    registry_->UnregisterFlag(name_);
  }
}

FlagRegistrar&& FlagRegistrar::allowed(std::initializer_list<std::string_view> values) && {
  std::vector<std::string> list(values.begin(), values.end());
  return std::move(*this).apply_(
      [&list](FlagEntry& entry) { entry.allowed_values = std::move(list); });
}

FlagRegistrar&& FlagRegistrar::lifecycle(Lifecycle value) && {
  return std::move(*this).apply_([value](FlagEntry& entry) { entry.lifecycle = value; });
}

FlagRegistrar&& FlagRegistrar::range(double minimum, double maximum) && {
  return std::move(*this).apply_([minimum, maximum](FlagEntry& entry) {
    entry.minimum = minimum;
    entry.maximum = maximum;
  });
}

FlagRegistrar&& FlagRegistrar::apply_(const std::function<void(FlagEntry&)>& modify) && {
  if (!name_.empty()) {
    registry_->ModifyFlag(name_, modify);
  }
  // This is the same object, not a new one, so a chain on a temporary has to end in a move into a
  // lasting registrar.
  return std::move(*this);
}

}  // namespace loom::cvar
