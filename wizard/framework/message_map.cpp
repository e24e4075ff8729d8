/*
 * Finds a message's entry by walking from the given table through its bases; the first match wins,
 * so a derived class's entry hides its base's.
 */
#include "wizard/framework/message_map.h"

namespace fw {

namespace {

bool Matches(const MessageMapEntry& entry, UINT message, WPARAM wParam) {
  if (entry.message != message) return false;
  // Other messages match by number alone, whatever wParam holds.
  if (message != WM_COMMAND) return true;
  return entry.code == HIWORD(wParam) && entry.id == LOWORD(wParam);
}

}  // namespace

const MessageMapEntry* FindEntry(const MessageMap& map, UINT message, WPARAM wParam) {
  for (const MessageMap* level = &map; level != nullptr; level = level->base) {
    for (const MessageMapEntry& entry : level->entries) {
      if (Matches(entry, message, wParam)) return &entry;
    }
  }
  return nullptr;
}

}  // namespace fw
