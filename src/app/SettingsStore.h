#pragma once
// The per-user settings store: text values by key, in the program's section. Every change is
// written at once. QSettings in the program (Marnwick.ini in the user's config folder, group
// "Pictoweave"), a map in tests.

#include <map>
#include <optional>
#include <string>

namespace app {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The stored text, or nothing when the key is absent.
  virtual std::optional<std::string> Get(const std::string& key) const = 0;
  virtual void Set(const std::string& key, const std::string& value) = 0;

  std::string Get(const std::string& key, const std::string& fallback) const { return Get(key).value_or(fallback); }
};

class MemorySettingsStore : public SettingsStore {
 public:
  using SettingsStore::Get;
  std::map<std::string, std::string> values;
  std::optional<std::string> Get(const std::string& key) const override {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  void Set(const std::string& key, const std::string& value) override { values[key] = value; }
};

// Application "Marnwick", section "Pictoweave", as an INI file of the user's config folder.
class QtSettingsStore : public SettingsStore {
 public:
  QtSettingsStore();
  using SettingsStore::Get;
  std::optional<std::string> Get(const std::string& key) const override;
  void Set(const std::string& key, const std::string& value) override;
  std::string FileName() const;
};

// Booleans as the store keeps them: written "True" / "False"; read from "True", "False" (any case)
// or a number (0 is false). Anything else is Type mismatch (13).
std::string BooleanText(bool value);
bool BooleanFromText(const std::string& text);
// A whole number from its text, rounded to even; Type mismatch for text that is not a number,
// Overflow outside 32 bits.
int32_t WholeNumberFromText(const std::string& text);

}  // namespace app
