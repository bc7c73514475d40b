// The options of one command: declaring, parsing the command line, and
// reading values back by name.
#ifndef TALLYFOX_CLI_FLAGSET_H_
#define TALLYFOX_CLI_FLAGSET_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/flag.h"

namespace cli {

using Words = std::vector<std::string>;

class FlagSet {
 public:
  // Declaring. A long name or shorthand declared twice is a programming
  // fault and throws std::logic_error. The default's text form is taken now.
  Flag& Add(std::string name, std::string shorthand, std::unique_ptr<Value> value, std::string usage);
  // A flag stored in *target, which the caller owns and keeps alive.
  Flag& BoolVarP(bool* target, std::string name, std::string shorthand, bool initial, std::string usage);
  Flag& BoolP(std::string name, std::string shorthand, bool initial, std::string usage);
  Flag& Int(std::string name, int64_t initial, std::string usage);
  Flag& StringArray(std::string name, std::vector<std::string> initial, std::string usage);

  const Flag* Lookup(std::string_view name) const;
  const Flag* LookupShorthand(std::string_view letter) const;
  // In declaration order; callers that show options sort them.
  const std::vector<std::unique_ptr<Flag>>& All() const { return flags_; }

  // Applies the option words of `args` and returns the other words, in
  // order, every word after "--" included; or the first error.
  base::Result<Words> Parse(const Words& args);

  // Reading back by name, through the option's text form. A name that was
  // not declared, or was declared with another kind, is an error; the
  // result then holds false, 0 or an empty list.
  base::Result<bool> GetBool(std::string_view name) const;
  base::Result<int64_t> GetInt(std::string_view name) const;
  base::Result<std::vector<std::string>> GetStringArray(std::string_view name) const;

 private:
  // const, yet the flags found may change: the set owns them by pointer.
  Flag* find(std::string_view name) const;
  Flag* findShorthand(std::string_view letter) const;
  [[nodiscard]] base::MaybeError set(Flag& flag, std::string_view value);
  [[nodiscard]] base::MaybeError parseLong(std::string_view word, const Words& args, std::size_t& next);
  [[nodiscard]] base::MaybeError parseShort(std::string_view word, const Words& args, std::size_t& next);
  // Looks `name` up and checks its kind; the text form of its value.
  base::Result<std::string> textOf(std::string_view name, std::string_view type) const;

  std::vector<std::unique_ptr<Flag>> flags_;
};

}  // namespace cli

#endif  // TALLYFOX_CLI_FLAGSET_H_
