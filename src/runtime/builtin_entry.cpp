#include "runtime/builtin_entry.hpp"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace tildefmt {

namespace {

// Built-in procedure objects live as long as the process and are shared by
// every environment; the table owns them.
struct BuiltinObjects {
  std::mutex mutex;
  std::unordered_map<const BuiltinEntry*, std::unique_ptr<detail::Procedure>> objects;
};

BuiltinObjects& builtin_objects() {
  static BuiltinObjects table;
  return table;
}

}  // namespace

Value builtin_procedure(const BuiltinEntry& entry) {
  BuiltinObjects& table = builtin_objects();
  std::lock_guard lock(table.mutex);
  auto& slot = table.objects[&entry];
  if (!slot) {
    slot = std::make_unique<detail::Procedure>(detail::Procedure::Form::builtin, entry.name);
    slot->builtin = entry.fn;
    slot->min_args = entry.min_args;
    slot->max_args = entry.max_args;
    slot->immortal = true;
  }
  return Value::share(slot.get());
}

}  // namespace tildefmt
