/*
 * Keeps a name-to-bytes table. Registering stores only a view of the caller's data, so that data
 * must outlive every lookup, and a second registration under the same name replaces the first.
 */
#include "platform/Resources.h"

#include <map>

namespace vcl {

namespace {
std::map<String, std::span<const uint8_t>>& Table() {
  static std::map<String, std::span<const uint8_t>> table;
  return table;
}
}  // namespace

void RegisterResource(const String& name, const unsigned char* data, size_t size) {
  Table()[name] = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), size);
}

std::span<const uint8_t> FindResource(const String& name) {
  auto it = Table().find(name);
  return it == Table().end() ? std::span<const uint8_t>() : it->second;
}

}  // namespace vcl
