// One #TRANS of its #VER to one row: the mapping from SIE to the records,
// in one place for the reader on one thread and on several.
#ifndef TALLYFOX_SIE_TRANSACTION_H_
#define TALLYFOX_SIE_TRANSACTION_H_

#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sheet/buffer.h"
#include "sie/fields.h"
#include "types/types.h"

namespace sie {

inline constexpr std::size_t kNoUnit = std::numeric_limits<std::size_t>::max();

// The #VER a transaction belongs to, its texts decoded.
struct Ver {
  base::Result<types::Verification> Reference;
  std::string Date;  // verdatum as written
  std::string Text;  // vertext in UTF-8
};

// serie, vernr, verdatum and vertext from the fields after "#VER".
Ver ReadVer(std::string_view fields);

// One row before its account is done: its unit id's index, whose name is
// known only once the whole file is read.
struct PendingRow {
  std::size_t Unit = kNoUnit;
};

// Rows of one account in file order, with the texts they point at.
struct RowSet {
  types::LedgerAccountRows Rows;
  std::vector<PendingRow> Pending;
  std::unique_ptr<types::AccountTexts> Texts = std::make_unique<types::AccountTexts>();
  sheet::RawArray<types::Verification> Refs;  // one row's, reused
  // The distinct unit ids, as the file writes them, and their index.
  std::vector<std::string> UnitIds;
  std::map<std::string, std::size_t, std::less<>> UnitIndex;

  // Appends `later`, the rows that follow these in the file.
  void Join(RowSet&& later);
};

// Maps transactions; holds the buffers one mapping reuses.
class Mapper {
 public:
  // The row of the #TRANS whose fields after kontonr are `fields`, in
  // `ver`, appended to `rows`: the verification from serie and vernr, the
  // date from transdat or else verdatum, the text from transtext or else
  // vertext with the references it names, the unit from dimension 1 and
  // the project from dimension 6 of the object list, and belopp as a
  // debit when above 0 and a credit when below. On an error nothing is
  // appended.
  [[nodiscard]] base::MaybeError Map(const Ver& ver, std::string_view fields, RowSet& rows);

 private:
  std::vector<Field> fields_;
  std::string scratch_;
  std::string list_scratch_;
  std::string description_;
};

}  // namespace sie

#endif  // TALLYFOX_SIE_TRANSACTION_H_
