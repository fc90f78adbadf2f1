/*
 * Keeps settings as text in a per-user INI file through one shared QSettings, and turns stored
 * text into booleans and whole numbers. Both conversions share a parser that takes only plain
 * decimal numbers and raises Type mismatch for anything else.
 */
#include "SettingsStore.h"

#include <QSettings>
#include <QString>
#include <cctype>
#include <charconv>

#include "Rounding.h"
#include "RuntimeError.h"

namespace app {

namespace {

// Built on first use and shared by every QtSettingsStore, so all instances read and write the same
// file.
QSettings& Store() {
  static QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Marnwick");
  return settings;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<double> NumberFrom(const std::string& text) {
  std::string trimmed = Trimmed(text);
  if (!trimmed.empty() && trimmed[0] == '+') trimmed.erase(0, 1);
  // A leading '+' is dropped because from_chars refuses it. The first-character test keeps out
  // words such as "inf" or "nan", which from_chars would accept. Example: " +2.5 " gives 2.5;
  // "1.5x" gives nothing, since the parse stops before the end.
  if (trimmed.empty() || !(std::isdigit(static_cast<unsigned char>(trimmed[0])) || trimmed[0] == '-' || trimmed[0] == '.')) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (error != std::errc() || end != trimmed.data() + trimmed.size()) return std::nullopt;
  return value;
}

}  // namespace

QtSettingsStore::QtSettingsStore() = default;

std::optional<std::string> QtSettingsStore::Get(const std::string& key) const {
  const QString name = "Pictoweave/" + QString::fromStdString(key);
  // The contains test keeps an absent key apart from one stored as empty text.
  if (!Store().contains(name)) return std::nullopt;
  // Text is kept as Latin-1 bytes so that any byte value survives a round trip.
  return Store().value(name).toString().toLatin1().toStdString();
}

void QtSettingsStore::Set(const std::string& key, const std::string& value) {
  Store().setValue("Pictoweave/" + QString::fromStdString(key),
                   QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size())));
  Store().sync();  // written at once: the program may end without a chance to write later
}

std::string QtSettingsStore::FileName() const { return Store().fileName().toStdString(); }

std::string BooleanText(bool value) { return value ? "True" : "False"; }

bool BooleanFromText(const std::string& text) {
  std::string lower = Trimmed(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "true") return true;
  if (lower == "false") return false;
  // Text other than true or false, in any case, must be a number: "0" is false, "2" is true, and
  // "yes" raises.
  const auto number = NumberFrom(text);
  if (!number) imaging::Raise(imaging::ErrTypeMismatch);
  return *number != 0;
}

int32_t WholeNumberFromText(const std::string& text) {
  const auto number = NumberFrom(text);
  if (!number) imaging::Raise(imaging::ErrTypeMismatch);
  return imaging::RoundToLong(*number);
}

}  // namespace app
