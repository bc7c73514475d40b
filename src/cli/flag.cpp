#include "cli/flag.h"

#include <utility>

#include "cli/csv_record.h"
#include "cli/values.h"

namespace cli {
namespace {

class BoolValue final : public Value {
 public:
  BoolValue(bool initial, bool* target) : target_(target ? target : &own_) { *target_ = initial; }
  [[nodiscard]] base::MaybeError Set(std::string_view word) override {
    const base::Result<bool> r = ParseBool(word);
    if (r.Error) return r.Error;
    *target_ = r.Value;
    return std::nullopt;
  }
  std::string String() const override { return *target_ ? "true" : "false"; }
  std::string_view Type() const override { return "bool"; }
  std::string_view NoValueDefault() const override { return "true"; }
  std::string_view ZeroText() const override { return "false"; }

 private:
  bool own_ = false;
  bool* target_;
};

class IntValue final : public Value {
 public:
  explicit IntValue(int64_t initial) : value_(initial) {}
  [[nodiscard]] base::MaybeError Set(std::string_view word) override {
    const base::Result<int64_t> r = ParseInt64(word);
    if (r.Error) return r.Error;
    value_ = r.Value;
    return std::nullopt;
  }
  std::string String() const override { return std::to_string(value_); }
  std::string_view Type() const override { return "int"; }
  std::string_view ZeroText() const override { return "0"; }

 private:
  int64_t value_;
};

class StringArrayValue final : public Value {
 public:
  explicit StringArrayValue(std::vector<std::string> initial) : values_(std::move(initial)) {}
  [[nodiscard]] base::MaybeError Set(std::string_view word) override {
    if (!given_) {
      values_.clear();
      given_ = true;
    }
    values_.emplace_back(word);
    return std::nullopt;
  }
  std::string String() const override {
    std::string out = "[";
    out += WriteCsvRecord(values_);
    out += ']';
    return out;
  }
  std::string_view Type() const override { return "stringArray"; }
  bool Repeatable() const override { return true; }
  std::string_view ZeroText() const override { return "[]"; }

 private:
  std::vector<std::string> values_;
  bool given_ = false;
};

}  // namespace

std::unique_ptr<Value> NewBoolValue(bool initial, bool* target) { return std::make_unique<BoolValue>(initial, target); }
std::unique_ptr<Value> NewBoolValue(bool initial) { return std::make_unique<BoolValue>(initial, nullptr); }
std::unique_ptr<Value> NewIntValue(int64_t initial) { return std::make_unique<IntValue>(initial); }
std::unique_ptr<Value> NewStringArrayValue(std::vector<std::string> initial) {
  return std::make_unique<StringArrayValue>(std::move(initial));
}

std::string Flag::DisplayName() const {
  if (Shorthand.empty()) return "--" + Name;
  return "-" + Shorthand + ", --" + Name;
}

}  // namespace cli
