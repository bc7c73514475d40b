#include "vismaparse/load.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "vismaparse/blocks.h"
#include "vismaparse/dialect.h"
#include "vismaparse/file.h"
#include "vismaparse/heading.h"
#include "vismaparse/mapped.h"

namespace vismaparse {
namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The physical line numbers of line starts asked for in file order. The
// line feeds between one start and the next are counted once, so numbering
// every refused line of an export costs at most one pass over its bytes,
// and nothing on the way when no line is refused.
class LineNumbers {
 public:
  explicit LineNumbers(const Sheet& sheet) : sheet_(sheet) {}

  // The line that begins at byte `offset`, not before the last one asked.
  uint64_t at(std::size_t offset) {
    const char* const b = sheet_.Bytes.data();
    line_ += static_cast<uint64_t>(std::count(b + counted_, b + offset, '\n'));
    counted_ = offset;
    return line_;
  }

 private:
  const Sheet& sheet_;
  std::size_t counted_ = 0;
  uint64_t line_ = 1;
};

// The load of `bytes`. The accounts hold copies of what they need, so
// nothing views `bytes` once it returns. A read that ends on a line's cell
// count fills `wrong`, for the caller to tell once it knows that the bytes
// were the file's.
base::Result<types::Organization> load(Bytes bytes, const LoadOptions& options, const LoadDiagnostics& diagnostics,
                                       const PassCheck& check, WrongCellCount& wrong) {
  auto failed = [&check, &options](LoadPass pass) -> base::MaybeError {
    if (options.GiveUp && options.GiveUp()) return base::Error{"load given up"};
    return check ? check(pass) : base::MaybeError();
  };
  auto sheet = readSheet(std::move(bytes), options.Threads, options.MinReadSlice, &wrong);
  if (!sheet.ok()) {
    if (auto err = failed(LoadPass::kRead)) {
      wrong = {};
      return {{}, std::move(err)};
    }
    return {{}, std::move(sheet.Error)};
  }
  if (auto err = failed(LoadPass::kRead)) return {{}, std::move(err)};

  // The heading line names the columns; the lines below it that repeat
  // it, or a title line above it, are page breaks and take no position.
  RowBuild build{options.Threads, options.MinSliceLines, {}};
  std::size_t body_start = 0;
  if (const std::optional<std::size_t> heading = findHeading(Lines(sheet.Value))) {
    std::string scratch;
    std::vector<std::string_view> cells;
    Lines(sheet.Value).cells(*heading, cells, scratch);
    const Heading named = readHeading(cells);
    if (!named.Missing.empty() && diagnostics.HeadingMissing) diagnostics.HeadingMissing(named.Missing);
    build.Cols = named.Cols;
    dropLines(sheet.Value, repeatedTop(Lines(sheet.Value), *heading));
    body_start = *heading + 1;
  } else if (diagnostics.NoHeading) {
    diagnostics.NoHeading();
  }
  const Lines body = Lines(sheet.Value).from(body_start);
  if (auto err = failed(LoadPass::kHeading)) return {{}, std::move(err)};
  const std::vector<accountRange> ranges = accountRanges(body);
  if (auto err = failed(LoadPass::kBlockBounds)) return {{}, std::move(err)};
  types::Organization org;
  LineNumbers numbers(sheet.Value);
  std::size_t block_start = 0;  // body position of the block being built
  RefusedRowSink on_refused;
  if (options.Refused) {
    on_refused = [&](std::size_t i, const base::Error& err) {
      options.Refused->push_back({numbers.at(body.offset(block_start + i)), err.Message});
    };
  }
  for (const accountRange& r : ranges) {
    const auto low = static_cast<std::size_t>(r.Low);
    const auto high = static_cast<std::size_t>(r.High);
    block_start = low;
    auto account = constructLedgerAccount(body.sub(low, high - low), options.OnlyAccount, on_refused, build);
    if (!account.ok()) {
      if (diagnostics.BlockError) diagnostics.BlockError(*account.Error);
      continue;
    }
    if (options.OnlyAccount && account.Value.AccountNumber != *options.OnlyAccount) continue;
    org.Accounts.push_back(std::move(account.Value));
  }
  if (auto err = failed(LoadPass::kBlocks)) {
    if (options.Refused) options.Refused->clear();
    return {{}, std::move(err)};
  }
  return {std::move(org), {}};
}

// Tells the line that ended the read by its cell count, if one did.
void tellWrongCount(const WrongCellCount& wrong, const LoadDiagnostics& diagnostics) {
  if (wrong.Line != 0 && diagnostics.WrongCellCount) diagnostics.WrongCellCount(wrong.Line, wrong.Cells, wrong.Want);
}

}  // namespace

base::Result<types::Organization> loadBuffer(Bytes bytes, const LoadOptions& options,
                                             const LoadDiagnostics& diagnostics, const PassCheck& check) {
  WrongCellCount wrong;
  auto org = load(std::move(bytes), options, diagnostics, check, wrong);
  tellWrongCount(wrong, diagnostics);
  return org;
}

base::Result<types::Organization> loadFile(int fd, const std::string& path, const LoadOptions& options,
                                           const LoadDiagnostics& diagnostics, const std::function<void()>& after_map,
                                           const std::function<void(LoadPass)>& after_pass) {
  // Mapped from its start, so only a file read from its start is mapped
  // (standard input may have been read part of the way already).
  struct stat before {};
  if (::fstat(fd, &before) == 0 && S_ISREG(before.st_mode) && before.st_size > 0 && ::lseek(fd, 0, SEEK_CUR) == 0 &&
      static_cast<unsigned long long>(before.st_size) <= std::numeric_limits<std::size_t>::max()) {
    auto map = std::make_unique<MappedFile>();
    if (map->Map(fd, static_cast<std::size_t>(before.st_size))) {
      if (after_map) after_map();
      const MappedFile* mapped = map.get();
      // What was read is the file only if the file stayed as it was. Asked
      // after every pass, so that a file rewritten during the read ends the
      // load before the next pass looks at what the writer left.
      auto changed = [&]() -> base::MaybeError {
        struct stat after {};
        if (mapped->LostPages() || ::fstat(fd, &after) != 0 || !sameFile(before, after)) {
          return base::Error{"read " + path + ": file changed while it was being read"};
        }
        return {};
      };
      // The block errors wait for the last check: none is told from bytes
      // that changed.
      std::vector<base::Error> block_errors;
      LoadDiagnostics deferred = diagnostics;
      deferred.BlockError = [&block_errors](const base::Error& err) { block_errors.push_back(err); };
      WrongCellCount wrong;
      auto org = load(
          Bytes::Mapped(mapped->data(), mapped->size()), options, deferred,
          [&](LoadPass pass) {
            if (after_pass) after_pass(pass);
            return changed();
          },
          wrong);
      // Nothing views the mapping once the load has returned.
      if (auto err = changed()) {
        if (options.Refused) options.Refused->clear();
        return {{}, std::move(err)};
      }
      if (diagnostics.BlockError) {
        for (const base::Error& err : block_errors) diagnostics.BlockError(err);
      }
      tellWrongCount(wrong, diagnostics);
      return org;
    }
  }
  auto bytes = readAll(fd, path);
  if (!bytes.ok()) return {{}, std::move(bytes.Error)};
  return loadBuffer(std::move(bytes.Value), options, diagnostics);
}

base::Result<types::Organization> LoadSheetFrom(int fd, const std::string& path, std::string_view head,
                                                const LoadOptions& options, const LoadDiagnostics& diagnostics) {
  if (head.empty()) return loadFile(fd, path, options, diagnostics);
  auto bytes = readAll(fd, path, head);
  if (!bytes.ok()) return {{}, std::move(bytes.Error)};
  return loadBuffer(std::move(bytes.Value), options, diagnostics);
}

base::Result<types::Organization> LoadSheet(const std::string& path) { return LoadSheet(path, LoadOptions{}); }

base::Result<types::Organization> LoadSheet(const std::string& path, const LoadOptions& options) {
  return LoadSheet(path, options, LoadDiagnostics{});
}

base::Result<types::Organization> LoadSheet(const std::string& path, const LoadOptions& options,
                                            const LoadDiagnostics& diagnostics) {
  return readOpenFile<types::Organization>(
      path, [&](int fd) { return loadFile(fd, path, options, diagnostics); }, diagnostics.CloseError);
}

}  // namespace vismaparse
