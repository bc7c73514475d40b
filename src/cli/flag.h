// Option records and the three kinds of option value.
#ifndef TALLYFOX_CLI_FLAG_H_
#define TALLYFOX_CLI_FLAG_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace cli {

// The value behind an option: parses the words given for it and shows
// itself as text.
class Value {
 public:
  Value() = default;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  virtual ~Value() = default;
  // Applies one value word from the command line.
  [[nodiscard]] virtual base::MaybeError Set(std::string_view word) = 0;
  // The current value as text; list options read back through it.
  virtual std::string String() const = 0;
  // The kind's name: "bool", "int" or "stringArray".
  virtual std::string_view Type() const = 0;
  // The value a bare option word stands for ("true" for flags), or empty
  // when the option needs a value.
  virtual std::string_view NoValueDefault() const { return {}; }
  // Whether giving the option again adds a value rather than replacing it.
  virtual bool Repeatable() const { return false; }
  // The text form of the kind's empty value, which help texts do not show
  // as a default.
  virtual std::string_view ZeroText() const = 0;
};

// A flag, stored in *target (owned by the caller, who keeps it alive as long
// as the option exists).
std::unique_ptr<Value> NewBoolValue(bool initial, bool* target);
// A flag that keeps its value itself.
std::unique_ptr<Value> NewBoolValue(bool initial);
// A signed 64-bit integer read by ParseInt64.
std::unique_ptr<Value> NewIntValue(int64_t initial);
// A list of texts: the first word given replaces the initial list, later
// ones append. Its text form is "[" WriteCsvRecord(list) "]".
std::unique_ptr<Value> NewStringArrayValue(std::vector<std::string> initial);

// One declared option.
struct Flag {
  std::string Name;       // the long name, without dashes
  std::string Shorthand;  // one character, or empty
  std::string Usage;
  std::string DefValue;  // text form of the default, taken at declaration
  bool Changed = false;  // set by the command line
  bool Hidden = false;   // left out of help texts
  std::unique_ptr<cli::Value> Value;

  // "-t, --toggle" with a shorthand, "--account" without: how error
  // messages name the option.
  std::string DisplayName() const;
};

}  // namespace cli

#endif  // TALLYFOX_CLI_FLAG_H_
