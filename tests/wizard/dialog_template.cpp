/*
 * Finds a dialog resource in the running executable and decodes its extended template into plain
 * structs. Reader keeps one position that moves forward with each field taken, so the calls must
 * follow the template's layout exactly, and fields that are not kept must still be read. The
 * header comes first, then the font if the style announces one, then the items.
 */
#include "tests/wizard/dialog_template.h"

#include <cstring>

namespace wizard_test {

namespace {

// Reads the template's fields in order; every field is little-endian and WORD-aligned.
class Reader {
 public:
  explicit Reader(const BYTE* data) : position_(data) {}

  template <typename T>
  T Take() {
    T value;
    // Copied rather than dereferenced, since a DWORD may stand at an address that is only
    // WORD-aligned.
    std::memcpy(&value, position_, sizeof value);
    position_ += sizeof value;
    return value;
  }
  // A zero-terminated UTF-16 string, here always ASCII.
  std::string String() {
    std::string text;
    for (WORD c = Take<WORD>(); c != 0; c = Take<WORD>()) text.push_back(static_cast<char>(c));
    return text;
  }
  // A name or an ordinal: 0 for none, 0xFFFF and an ordinal, or a string.
  WORD Ordinal(std::string* name) {
    WORD first;
    // Looks at the first WORD without moving on: for a string it is already the first character,
    // which String() must read again.
    std::memcpy(&first, position_, sizeof first);
    if (first == 0xFFFF) {
      Take<WORD>();
      return Take<WORD>();
    }
    if (first == 0) {
      Take<WORD>();
    } else if (name != nullptr) {
      *name = String();
    } else {
      String();
    }
    return 0;
  }
  void AlignTo(size_t bytes) {
    const auto address = reinterpret_cast<uintptr_t>(position_);
    // The outer remainder keeps an aligned position where it is: for 4 bytes, a remainder of 2
    // moves it by 2, and a remainder of 0 by 0 instead of 4.
    position_ += (bytes - address % bytes) % bytes;
  }

 private:
  const BYTE* position_;
};

}  // namespace

std::optional<DialogTemplate> LoadDialogTemplate(UINT id) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));  // RT_DIALOG
  if (resource == nullptr) return std::nullopt;
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, resource)));
  Reader in(data);
  const WORD version = in.Take<WORD>();
  const WORD signature = in.Take<WORD>();
  // A plain template begins with its style instead of these two values and has another layout.
  if (version != 1 || signature != 0xFFFF) return std::nullopt;

  DialogTemplate dialog;
  in.Take<DWORD>();  // help id
  dialog.exStyle = in.Take<DWORD>();
  dialog.style = in.Take<DWORD>();
  const WORD itemCount = in.Take<WORD>();
  dialog.x = in.Take<short>();
  dialog.y = in.Take<short>();
  dialog.width = in.Take<short>();
  dialog.height = in.Take<short>();
  std::string menuName;
  dialog.hasMenu = in.Ordinal(&menuName) != 0 || !menuName.empty();
  std::string className;
  dialog.standardClass = in.Ordinal(&className) == 0 && className.empty();
  dialog.caption = in.String();
  // Without these style bits the template has no font fields, and reading them would swallow the
  // start of the first item.
  if (dialog.style & (DS_SETFONT | DS_SHELLFONT)) {
    dialog.pointSize = in.Take<WORD>();
    dialog.weight = in.Take<WORD>();
    dialog.italic = in.Take<BYTE>();
    dialog.charSet = in.Take<BYTE>();
    dialog.face = in.String();
  }
  for (WORD i = 0; i < itemCount; ++i) {
    in.AlignTo(sizeof(DWORD));
    DialogTemplateItem item;
    in.Take<DWORD>();  // help id
    item.exStyle = in.Take<DWORD>();
    item.style = in.Take<DWORD>();
    item.x = in.Take<short>();
    item.y = in.Take<short>();
    item.width = in.Take<short>();
    item.height = in.Take<short>();
    item.id = in.Take<DWORD>();
    // A class given by name is read past and dropped, leaving 0.
    item.classAtom = in.Ordinal(nullptr);
    in.Ordinal(&item.text);
    // Creation data follows its byte count and has to be skipped to reach the next item.
    const WORD extraBytes = in.Take<WORD>();
    for (WORD skip = 0; skip < extraBytes; ++skip) in.Take<BYTE>();
    dialog.items.push_back(item);
  }
  return dialog;
}

}  // namespace wizard_test
