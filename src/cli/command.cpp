#include "cli/command.h"

#include <algorithm>
#include <utility>

namespace cli {

Command::Command(std::string use, std::string short_desc, std::string long_desc)
    : Use(std::move(use)), Short(std::move(short_desc)), Long(std::move(long_desc)) {}

std::string Command::Name() const { return Use.substr(0, Use.find(' ')); }

bool Command::HasAlias(std::string_view word) const {
  return std::find(Aliases.begin(), Aliases.end(), word) != Aliases.end();
}

std::string Command::CommandPath() const {
  if (parent_ == nullptr) return Name();
  return parent_->CommandPath() + " " + Name();
}

Command& Command::AddCommand(std::unique_ptr<Command> sub) {
  sub->parent_ = this;
  commands_.push_back(std::move(sub));
  return *commands_.back();
}

std::unique_ptr<Command> Command::RemoveCommand(const Command* sub) {
  for (auto it = commands_.begin(); it != commands_.end(); ++it) {
    if (it->get() == sub) {
      std::unique_ptr<Command> out = std::move(*it);
      commands_.erase(it);
      out->parent_ = nullptr;
      return out;
    }
  }
  return nullptr;
}

std::vector<const Command*> Command::SortedCommands() const {
  std::vector<const Command*> out;
  out.reserve(commands_.size());
  for (const auto& c : commands_) out.push_back(c.get());
  std::stable_sort(out.begin(), out.end(), [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  return out;
}

Command* Command::FindNext(std::string_view word) const {
  for (const auto& c : commands_) {
    if (c->Name() == word || c->HasAlias(word)) return c.get();
  }
  return nullptr;
}

bool Command::IsAvailable() const {
  if (Hidden || IsHelpCommand) return false;
  return Runnable() || HasAvailableSubCommands();
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(commands_.begin(), commands_.end(), [](const auto& c) { return c->IsAvailable(); });
}

}  // namespace cli
