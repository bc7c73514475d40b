#include "cli/flagset.h"

#include <stdexcept>
#include <utility>

#include "cli/csv_record.h"
#include "cli/values.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace cli {

Flag& FlagSet::Add(std::string name, std::string shorthand, std::unique_ptr<Value> value, std::string usage) {
  if (find(name) != nullptr) throw std::logic_error("flag redefined: " + name);
  if (!shorthand.empty() && findShorthand(shorthand) != nullptr) {
    throw std::logic_error("shorthand redefined: " + shorthand);
  }
  auto flag = std::make_unique<Flag>();
  flag->Name = std::move(name);
  flag->Shorthand = std::move(shorthand);
  flag->Usage = std::move(usage);
  flag->DefValue = value->String();
  flag->Value = std::move(value);
  flags_.push_back(std::move(flag));
  return *flags_.back();
}

Flag& FlagSet::BoolVarP(bool* target, std::string name, std::string shorthand, bool initial, std::string usage) {
  return Add(std::move(name), std::move(shorthand), NewBoolValue(initial, target), std::move(usage));
}

Flag& FlagSet::BoolP(std::string name, std::string shorthand, bool initial, std::string usage) {
  return Add(std::move(name), std::move(shorthand), NewBoolValue(initial), std::move(usage));
}

Flag& FlagSet::Int(std::string name, int64_t initial, std::string usage) {
  return Add(std::move(name), "", NewIntValue(initial), std::move(usage));
}

Flag& FlagSet::StringArray(std::string name, std::vector<std::string> initial, std::string usage) {
  return Add(std::move(name), "", NewStringArrayValue(std::move(initial)), std::move(usage));
}

Flag* FlagSet::find(std::string_view name) const {
  for (const auto& f : flags_) {
    if (f->Name == name) return f.get();
  }
  return nullptr;
}

Flag* FlagSet::findShorthand(std::string_view letter) const {
  for (const auto& f : flags_) {
    if (!f->Shorthand.empty() && f->Shorthand == letter) return f.get();
  }
  return nullptr;
}

const Flag* FlagSet::Lookup(std::string_view name) const { return find(name); }

const Flag* FlagSet::LookupShorthand(std::string_view letter) const { return findShorthand(letter); }

base::MaybeError FlagSet::set(Flag& flag, std::string_view value) {
  if (base::MaybeError err = flag.Value->Set(value)) {
    return base::Fail("invalid argument " + text::Quote(value) + " for " + text::Quote(flag.DisplayName()) +
                      " flag: " + err->Message);
  }
  flag.Changed = true;
  return std::nullopt;
}

// "--name", "--name=value" or "--name value"; `next` indexes the word after.
base::MaybeError FlagSet::parseLong(std::string_view word, const Words& args, std::size_t& next) {
  std::string_view name = word.substr(2);
  if (name.empty() || name[0] == '-' || name[0] == '=') return base::Fail("bad flag syntax: " + std::string(word));
  const std::size_t eq = name.find('=');
  const bool inline_value = eq != std::string_view::npos;
  if (inline_value) name = name.substr(0, eq);
  Flag* flag = find(name);
  if (flag == nullptr) return base::Fail("unknown flag: --" + std::string(name));
  std::string_view value;
  if (inline_value) {
    value = word.substr(2 + eq + 1);
  } else if (!flag->Value->NoValueDefault().empty()) {
    value = flag->Value->NoValueDefault();
  } else if (next < args.size()) {
    value = args[next++];
  } else {
    return base::Fail("flag needs an argument: " + std::string(word));
  }
  return set(*flag, value);
}

// "-x", "-xyz" (several flags), "-xvalue", "-x=value" or "-x value".
base::MaybeError FlagSet::parseShort(std::string_view word, const Words& args, std::size_t& next) {
  std::string_view letters = word.substr(1);
  while (!letters.empty()) {
    const auto width = static_cast<std::size_t>(text::DecodeRune(letters, 0).Width);
    const std::string_view letter = letters.substr(0, width);
    const std::string_view rest = letters.substr(width);
    Flag* flag = findShorthand(letter);
    if (flag == nullptr) {
      return base::Fail("unknown shorthand flag: " + text::QuoteRune(letter) + " in -" + std::string(letters));
    }
    std::string_view value;
    std::string_view after;                 // the letters still to read
    if (!rest.empty() && rest[0] == '=') {  // "-x=" sets the empty value
      value = rest.substr(1);
    } else if (!flag->Value->NoValueDefault().empty()) {
      value = flag->Value->NoValueDefault();
      after = rest;
    } else if (!rest.empty()) {
      value = rest;
    } else if (next < args.size()) {
      value = args[next++];
    } else {
      return base::Fail("flag needs an argument: " + text::QuoteRune(letter) + " in -" + std::string(letters));
    }
    if (base::MaybeError err = set(*flag, value)) return err;
    letters = after;
  }
  return std::nullopt;
}

base::Result<Words> FlagSet::Parse(const Words& args) {
  Words positional;
  std::size_t next = 0;
  while (next < args.size()) {
    const std::string& word = args[next++];
    if (word.size() < 2 || word[0] != '-') {
      positional.push_back(word);
      continue;
    }
    base::MaybeError err;
    if (word[1] == '-') {
      if (word.size() == 2) {  // "--" ends the options
        positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
        break;
      }
      err = parseLong(word, args, next);
    } else {
      err = parseShort(word, args, next);
    }
    if (err) return {{}, err};
  }
  return {std::move(positional), std::nullopt};
}

base::Result<std::string> FlagSet::textOf(std::string_view name, std::string_view type) const {
  const Flag* flag = Lookup(name);
  if (flag == nullptr) return {{}, base::Fail("flag accessed but not defined: " + std::string(name))};
  if (flag->Value->Type() != type) {
    return {{},
            base::Fail("trying to get " + std::string(type) + " value of flag of type " +
                       std::string(flag->Value->Type()))};
  }
  return {flag->Value->String(), std::nullopt};
}

base::Result<bool> FlagSet::GetBool(std::string_view name) const {
  const base::Result<std::string> t = textOf(name, "bool");
  if (t.Error) return {false, t.Error};
  base::Result<bool> r = ParseBool(t.Value);
  if (r.Error) return {false, r.Error};
  return r;
}

base::Result<int64_t> FlagSet::GetInt(std::string_view name) const {
  const base::Result<std::string> t = textOf(name, "int");
  if (t.Error) return {0, t.Error};
  base::Result<int64_t> r = ParseInt64(t.Value);
  if (r.Error) return {0, r.Error};
  return r;
}

// The list is read back from "[" record "]": "[]" is the empty list, so a
// list holding one empty text reads back empty, and the record's line-end
// rules turn "\r\n" inside a value into "\n".
base::Result<std::vector<std::string>> FlagSet::GetStringArray(std::string_view name) const {
  const base::Result<std::string> t = textOf(name, "stringArray");
  if (t.Error) return {{}, t.Error};
  if (t.Value.size() < 2) return {{}, std::nullopt};
  const std::string_view inner = std::string_view(t.Value).substr(1, t.Value.size() - 2);
  if (inner.empty()) return {{}, std::nullopt};
  base::Result<std::vector<std::string>> r = ReadCsvRecord(inner);
  if (r.Error) return {{}, r.Error};
  return r;
}

}  // namespace cli
