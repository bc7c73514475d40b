#include "sie/transaction.h"

#include <limits>

#include "sie/cp437.h"
#include "sie/values.h"
#include "text/quote.h"
#include "vismaparse/cells.h"
#include "vismaparse/integer.h"

namespace sie {
namespace {

std::string decoded(std::string_view bytes) {
  std::string out;
  AppendCp437AsUtf8(bytes, out);
  return out;
}

base::Error fieldError(const char* name, std::string_view value, const base::Error& err) {
  return base::Error{std::string(name) + " " + text::Quote(value) + ": " + err.Message};
}

// serie A and vernr 101 give A101.
base::Result<types::Verification> verReference(std::string_view serie, std::string_view vernr) {
  const std::string series = decoded(serie);
  if (series.size() > types::ShortText::kCapacity) {
    return {{},
            base::Error{"serie " + text::Quote(series) + ": longer than " +
                        std::to_string(types::ShortText::kCapacity) + " bytes"}};
  }
  auto number = vismaparse::parseInteger(vernr);
  if (!number.ok()) return {{}, fieldError("vernr", vernr, *number.Error)};
  return {types::Verification{series, number.Value}, {}};
}

// The error of an object list, its text quoted with the braces it has.
base::Error listError(std::string_view list, bool closed, std::string_view why) {
  std::string text;
  text.reserve(list.size() + 2);
  text.push_back('{');
  text.append(list);
  if (closed) text.push_back('}');
  std::string message = "objektlista ";
  message.append(text::Quote(text));
  message.append(": ");
  message.append(why);
  return base::Error{std::move(message)};
}

}  // namespace

Ver ReadVer(std::string_view fields) {
  std::string scratch;
  scratch.reserve(fields.size());
  Field f[4];
  std::size_t n = 0;
  while (n < 4 && NextField(fields, f[n], scratch)) ++n;
  Ver ver;
  ver.Reference = verReference(n > 0 ? f[0].Text : std::string_view(), n > 1 ? f[1].Text : std::string_view());
  ver.Date = n > 2 ? std::string(f[2].Text) : std::string();
  ver.Text = n > 3 ? decoded(f[3].Text) : std::string();
  return ver;
}

void RowSet::Join(RowSet&& later) {
  std::vector<std::size_t> unit_of(later.UnitIds.size());
  for (std::size_t u = 0; u < later.UnitIds.size(); ++u) {
    const auto [it, added] = UnitIndex.try_emplace(later.UnitIds[u], UnitIds.size());
    if (added) UnitIds.push_back(later.UnitIds[u]);
    unit_of[u] = it->second;
  }
  Rows.append(later.Rows.begin(), later.Rows.end());
  for (PendingRow p : later.Pending) {
    if (p.Unit != kNoUnit) p.Unit = unit_of[p.Unit];
    Pending.push_back(p);
  }
  // The rows keep pointing at their texts, which move here whole; the
  // units are named when the account is done.
  static_cast<void>(Texts->Adopt(std::move(*later.Texts)));
}

base::MaybeError Mapper::Map(const Ver& ver, std::string_view fields, RowSet& rows) {
  if (!ver.Reference.ok()) return ver.Reference.Error;
  fields_.clear();
  scratch_.clear();
  scratch_.reserve(fields.size());
  Field f;
  while (NextField(fields, f, scratch_)) fields_.push_back(f);

  constexpr const char* kWant = "#TRANS: want kontonr, objektlista and belopp";
  if (fields_.empty()) return base::Error{kWant};
  const Field& list = fields_[0];
  if (!list.List) return base::Error{"objektlista " + text::Quote(list.Text) + ": want {dimension object ...}"};
  if (list.Unclosed) return listError(list.Text, false, "no closing }");
  if (fields_.size() < 2) return base::Error{kWant};
  list_scratch_.clear();
  list_scratch_.reserve(list.Text.size());
  auto objects = ParseObjects(list.Text, list_scratch_);
  if (!objects.ok()) return listError(list.Text, true, objects.Error->Message);
  const std::string_view belopp = fields_[1].Text;
  auto amount = ParseAmount(belopp);
  if (!amount.ok()) return fieldError("belopp", belopp, *amount.Error);
  // A credit is the negated amount, which the least 64-bit amount has not.
  if (amount.Value == std::numeric_limits<int64_t>::min()) {
    return fieldError("belopp", belopp, base::Error{"parse amount: value out of range"});
  }
  const bool own_date = fields_.size() > 2 && !fields_[2].Text.empty();
  const std::string_view date_text = own_date ? fields_[2].Text : std::string_view(ver.Date);
  auto date = ParseDate(date_text);
  if (!date.ok()) return fieldError(own_date ? "transdat" : "verdatum", date_text, *date.Error);
  const bool own_text = fields_.size() > 3 && !fields_[3].Text.empty();
  description_.clear();
  if (own_text) {
    AppendCp437AsUtf8(fields_[3].Text, description_);
  } else {
    description_.append(ver.Text);
  }
  rows.Refs.Resize(0);
  if (auto err = vismaparse::appendLinkedVerifications(description_, rows.Refs)) {
    return fieldError(own_text ? "transtext" : "vertext", description_, *err);
  }

  PendingRow pending{kNoUnit};
  if (objects.Value.Unit) {
    const std::string_view id = *objects.Value.Unit;
    auto it = rows.UnitIndex.find(id);
    if (it == rows.UnitIndex.end()) {
      it = rows.UnitIndex.emplace(std::string(id), rows.UnitIds.size()).first;
      rows.UnitIds.emplace_back(id);
    }
    pending.Unit = it->second;
  }
  types::LedgerAccountRow row;
  row.Verification = ver.Reference.Value;
  row.Date = date.Value;
  const std::string project = objects.Value.Project ? decoded(*objects.Value.Project) : std::string();
  row.Texts = rows.Texts->Add(description_, project, {rows.Refs.data(), rows.Refs.size()});
  row.Debet = amount.Value > 0 ? amount.Value : 0;
  row.Kredit = amount.Value < 0 ? -amount.Value : 0;
  rows.Rows.push_back(row);
  rows.Pending.push_back(pending);
  return {};
}

}  // namespace sie
