#include "vismaparse/load.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "sheet/dialect.h"
#include "sheet/file.h"
#include "sheet/reader.h"
#include "vismaparse/blocks.h"
#include "vismaparse/heading.h"
#include "vismaparse/integer.h"

namespace vismaparse {
namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The physical line numbers of line starts in one window, asked for in
// file order. The line feeds between one start and the next are counted
// once, so numbering every refused line costs at most one pass over the
// window's bytes, and nothing when no line is refused.
class LineNumbers {
 public:
  explicit LineNumbers(const sheet::Window& window) : b_(window.Lines.Bytes.data()), line_(window.FirstLine) {}

  // The line that begins at byte `offset`, not before the last one asked.
  uint64_t at(std::size_t offset) {
    line_ += static_cast<uint64_t>(std::count(b_ + counted_, b_ + offset, '\n'));
    counted_ = offset;
    return line_;
  }

 private:
  const char* b_;
  std::size_t counted_ = 0;
  uint64_t line_;
};

// What the load tells once the read is over and its bytes are known to be
// the file's, in this order.
struct Told {
  bool NoHeading = false;
  std::vector<std::string_view> HeadingMissing;
  std::vector<base::Error> BlockErrors;
};

// The block a walk is in.
struct OpenBlock {
  uint64_t Low = 0;  // body position of its account line
  std::optional<base::Error> NumberError;
  bool Build = false;  // its rows are wanted, in the walk's last account
};

// The last line of a window that may be a row of the open block, read
// again by itself.
struct Waiting {
  sheet::Sheet Line;
  uint64_t Physical = 0;  // the physical line it begins on
};

// The body lines, window after window, through the account blocks.
//
// An account line (one with text in its first cell) opens a block, which
// the line directly before the next account line closes, or the last line
// of the body; an account line that is the body's last line is a footer
// and opens none. So a line's part is known once the line after it is: a
// transaction line of an open block is a row when the next line is no
// account line. Each window's rows are built once the window is walked,
// all its blocks' at once. Its last line waits for the next window,
// copied, when it may be a row. The account of a block whose rows are
// wanted is added when the block opens, and taken out again when the
// block turns out to have no place for rows.
class BlockWalk {
 public:
  BlockWalk(const LoadOptions& options, Told& told) : options_(options), told_(told) {
    // The rows are built while the reader reads the next window, on the
    // threads the read leaves idle or is done with.
    build_.Threads = options.Threads;
    build_.MinSliceLines = options.MinSliceLines;
  }

  void setColumns(const Columns& cols) { build_.Cols = cols; }

  // The body lines of one window; `last` when the text ends with them.
  void walk(const sheet::Lines& body, const sheet::Window& window, LineNumbers& numbers) {
    const bool last = window.Last;
    const std::size_t n = body.size();
    if (n == 0) return;
    if (waiting_) {
      // Room for the line that waited and the rows of its block in this
      // window at once, so that the block's rows are not moved once for
      // the one line and again for the window.
      std::size_t open_lines = 0;
      while (open_lines < n && !body.firstCellHasText(open_lines)) ++open_lines;
      if (open_lines > 0) roomForRows(org_.Accounts.back(), open_lines + 1, window);
      settleWaiting(open_lines > 0);
    }
    const uint64_t base = next_;  // body position of body[0]
    for (std::size_t k = 0; k < n; ++k) {
      if (!body.firstCellHasText(k)) continue;
      // The line before closes the open block: body[k - 1], or for k = 0
      // the line that waited, which settleWaiting left out.
      if (open_) {
        rows(body, base, k == 0 ? 0 : k - 1, numbers);
        close(base + k - 1);
      }
      open(body, k, base + k);
    }
    if (open_) rows(body, base, n - 1, numbers);
    next_ = base + n;
    if (!stretches_.empty()) {
      for (std::size_t i = 0; i < stretches_.size(); ++i) {
        stretches_[i].Account = &org_.Accounts[stretch_accounts_[i]];
        roomForRows(*stretches_[i].Account, stretches_[i].Input.size(), window);
      }
      appendRowStretches(stretches_, build_);
      stretches_.clear();
      stretch_accounts_.clear();
    }
    if (!last && open_ && open_->Build && next_ - 1 >= open_->Low + 2) {
      const std::string_view line = body.raw(n - 1);
      auto sheet = sheet::readSheet(sheet::bufferOf(line));
      if (!sheet.ok()) throw std::logic_error("a line read again reads otherwise");
      Waiting& waiting = waiting_.emplace();
      waiting.Line = std::move(sheet.Value);
      // Counted back from where the next window starts: the line ends
      // between are the line's own and those of the empty lines after it.
      const char* const b = window.Lines.Bytes.data();
      waiting.Physical =
          window.NextLine - static_cast<uint64_t>(std::count(b + body.offset(n - 1), b + window.NextAt, '\n'));
    }
  }

  // The body ended: its last line closes the open block.
  void end() {
    waiting_.reset();
    if (open_ && open_->Low + 1 < next_) {
      close(next_ - 1);
    } else if (open_ && open_->Build) {
      org_.Accounts.pop_back();  // a footer opens no block
    }
    open_.reset();
  }

  types::Organization take() { return std::move(org_); }

  // Forgets every line walked, as if none had come.
  void reset() {
    next_ = 0;
    open_.reset();
    waiting_.reset();
    org_ = {};
  }

 private:
  void open(const sheet::Lines& body, std::size_t k, uint64_t position) {
    std::string scratch;
    const SplitAccount split = splitAccountString(body.cell(k, ACCOUNT_INDEX, scratch));
    OpenBlock& block = open_.emplace();
    block.Low = position;
    auto number = parseInteger(split.Number);
    if (!number.ok()) {
      block.NumberError = std::move(number.Error);
      return;
    }
    block.Build = !options_.OnlyAccount || *options_.OnlyAccount == number.Value;
    if (!block.Build) return;
    types::LedgerAccount& account = org_.Accounts.emplace_back();
    account.Name.assign(split.Name);
    account.AccountNumber = number.Value;
    account.Texts = std::make_shared<types::AccountTexts>();
  }

  // Room for `more` rows of a block that goes on from an earlier window,
  // which may be a large one: by what is left of the file at this window's
  // lines per byte, up to eight times the rows so far, so that the rows of
  // an account as long as the file grow a few times instead of at every
  // doubling.
  static void roomForRows(types::LedgerAccount& account, std::size_t more, const sheet::Window& window) {
    constexpr std::size_t kMostRows = SIZE_MAX / sizeof(types::LedgerAccountRow);
    types::LedgerAccountRows& rows = account.Rows;
    const std::size_t need = rows.size() + more;
    if (rows.empty() || need <= rows.capacity()) return;
    const std::size_t lines = std::max<std::size_t>(window.Lines.Lines.size(), 1);
    const std::size_t bytes_per_line = std::max<std::size_t>(window.Lines.TextSize / lines, 1);
    const uint64_t left_lines = window.BytesLeft / bytes_per_line;
    const std::size_t most = need > kMostRows / 8 ? kMostRows : 8 * need;
    const std::size_t want = left_lines < most - need ? need + static_cast<std::size_t>(left_lines) : most;
    const std::size_t room = std::max({want, need, 2 * rows.capacity()});
    rows.reserve(std::min(room, kMostRows));
  }

  // The line that waited is a row when the line after it is no account line.
  void settleWaiting(bool is_row) {
    if (is_row) {
      OpenBlock& block = *open_;
      RefusedRowSink on_refused;
      if (options_.Refused) {
        on_refused = [this](std::size_t, const base::Error& err) {
          options_.Refused->push_back({waiting_->Physical, err.Message});
        };
      }
      appendRows(sheet::Lines(waiting_->Line), static_cast<std::size_t>(next_ - 1 - block.Low), org_.Accounts.back(),
                 on_refused, build_);
    }
    waiting_.reset();
  }

  // The open block's rows among body[0, end): from its third line on,
  // built with the window's others once it is walked.
  void rows(const sheet::Lines& body, uint64_t base, std::size_t end, LineNumbers& numbers) {
    const OpenBlock& block = *open_;
    if (!block.Build) return;
    const uint64_t first_row = block.Low + 2;
    const std::size_t from = first_row > base ? static_cast<std::size_t>(first_row - base) : 0;
    if (from >= end) return;
    RowStretch& stretch = stretches_.emplace_back();
    stretch.Input = body.sub(from, end - from);
    stretch.FirstLine = static_cast<std::size_t>(base + from - block.Low);
    // The account by its place until the stretches are built, as accounts
    // are added to org_ while the window is walked.
    stretch_accounts_.push_back(org_.Accounts.size() - 1);
    if (options_.Refused) {
      stretch.OnRefused = [this, &numbers, body, low = block.Low, base](std::size_t line, const base::Error& err) {
        options_.Refused->push_back(
            {numbers.at(body.offset(static_cast<std::size_t>(low + line - base))), err.Message});
      };
    }
  }

  // The open block ends before body position `high`.
  void close(uint64_t high) {
    OpenBlock& block = *open_;
    if (high - block.Low < 2) {
      told_.BlockErrors.push_back(base::Error{"invalid input table"});
      if (block.Build) org_.Accounts.pop_back();
    } else if (block.NumberError) {
      told_.BlockErrors.push_back(std::move(*block.NumberError));
    }
    open_.reset();
  }

  const LoadOptions& options_;
  Told& told_;
  RowBuild build_;
  uint64_t next_ = 0;  // body position of the next line not walked yet
  std::optional<OpenBlock> open_;
  std::optional<Waiting> waiting_;
  std::vector<RowStretch> stretches_;          // the window's rows, to be built
  std::vector<std::size_t> stretch_accounts_;  // each one's account in org_
  types::Organization org_;
};

// The load of one text, as its windows come.
//
// The heading line names the columns; the lines below it that repeat it,
// or a title line above it, are page breaks and take no position. A text
// without one is the body from its first line: until the heading line
// turns up, the lines are walked as that body, by the fixed columns, and
// the lines with text in their first cell are kept as the top; once it
// does, what the walk found is forgotten and the body starts below it.
class Loader {
 public:
  Loader(const LoadOptions& options, Told& told) : options_(options), walk_(options, told), told_(told) {}

  // Runs before each window is looked at; an error it returns ends the read.
  std::function<base::MaybeError()> Check;
  std::optional<base::Error> Stopped;

  bool window(sheet::Window& w) {
    if (options_.GiveUp && options_.GiveUp()) return stop(base::Error{"load given up"});
    if (Check) {
      if (auto err = Check()) return stop(std::move(*err));
    }
    sheet::Sheet& sheet = w.Lines;
    std::size_t first = 0;
    if (!top_done_) {
      const sheet::Lines all(sheet);
      if (const std::optional<std::size_t> heading = findHeading(all)) {
        top_done_ = true;
        has_heading_ = true;
        first = *heading + 1;
        walk_.reset();
        told_.BlockErrors.clear();
        if (options_.Refused) options_.Refused->clear();
        std::string scratch;
        std::vector<std::string_view> cells;
        all.cells(*heading, cells, scratch);
        Heading named = readHeading(cells);
        told_.HeadingMissing = std::move(named.Missing);
        walk_.setColumns(named.Cols);
        top_.addLines(all, 0, first);
      } else if (w.Last) {
        top_done_ = true;
        told_.NoHeading = true;
      } else {
        top_.addLines(all, 0, all.size());
      }
    }
    if (has_heading_) {
      // Only lines with text in their first cell may repeat the top. They
      // lie apart in the window, and the threads that read it have its
      // bytes in their caches, not in this one's: each is asked for some
      // lines ahead.
      constexpr std::size_t kAhead = 8;
      const sheet::Lines all(sheet);
      account_lines_.clear();
      for (std::size_t i = first; i < all.size(); ++i) {
        if (all.firstCellHasText(i)) account_lines_.push_back(i);
      }
      std::vector<std::size_t> repeats;
      for (std::size_t k = 0; k < account_lines_.size(); ++k) {
        if (k + kAhead < account_lines_.size()) all.prefetch(account_lines_[k + kAhead]);
        if (top_.repeats(all, account_lines_[k])) repeats.push_back(account_lines_[k]);
      }
      sheet::dropLines(sheet, repeats);
    }
    const sheet::Lines body = sheet::Lines(sheet).from(first);
    LineNumbers numbers(w);
    walk_.walk(body, w, numbers);
    return true;
  }

  types::Organization finish() {
    walk_.end();
    return walk_.take();
  }

 private:
  bool stop(base::Error err) {
    Stopped = std::move(err);
    return false;
  }

  const LoadOptions& options_;
  BlockWalk walk_;
  Told& told_;
  bool top_done_ = false;     // the heading line was found, or the text ended
  bool has_heading_ = false;  // it was found
  RepeatedTop top_;
  std::vector<std::size_t> account_lines_;  // a window's lines with first cells, reused
};

base::Error wrongCountError(uint64_t line) {
  return base::Error{"record on line " + std::to_string(line) + ": wrong number of fields"};
}

// The load of `source`. `check`, when set, runs before each window and
// once the read is over: its error ends the load, and then nothing else
// is told. The accounts hold copies of what they need, so nothing views
// the text once it returns.
base::Result<types::Organization> load(const sheet::ReadSource& source, const LoadOptions& options,
                                       const LoadDiagnostics& diagnostics,
                                       const std::function<base::MaybeError()>& check) {
  auto failed = [&options](base::Error err) {
    if (options.Refused) options.Refused->clear();
    return base::Result<types::Organization>{{}, std::move(err)};
  };
  if (options.Refused) options.Refused->clear();
  Told told;
  Loader loader(options, told);
  loader.Check = check;
  sheet::ReadSettings settings;
  settings.Threads = options.Threads;
  settings.MinSlice = options.MinReadSlice;
  settings.Window = options.Window;
  const sheet::ReadEnd end =
      sheet::readWindows(source, settings, [&loader](sheet::Window& w) { return loader.window(w); });
  if (end.Error) return failed(*end.Error);
  if (loader.Stopped) return failed(std::move(*loader.Stopped));
  if (check) {
    if (auto err = check()) return failed(std::move(*err));
  }
  if (end.Wrong) {
    if (diagnostics.WrongCellCount) diagnostics.WrongCellCount(end.Wrong->Line, end.Wrong->Cells, end.Wrong->Want);
    return failed(wrongCountError(end.Wrong->Line));
  }
  types::Organization org = loader.finish();
  if (told.NoHeading && diagnostics.NoHeading) diagnostics.NoHeading();
  if (!told.HeadingMissing.empty() && diagnostics.HeadingMissing) diagnostics.HeadingMissing(told.HeadingMissing);
  if (diagnostics.BlockError) {
    for (const base::Error& err : told.BlockErrors) diagnostics.BlockError(err);
  }
  return {std::move(org), {}};
}

}  // namespace

base::Result<types::Organization> loadBuffer(std::string_view text, const LoadOptions& options,
                                             const LoadDiagnostics& diagnostics) {
  sheet::ReadSource source;
  source.Head = text;
  return load(source, options, diagnostics, {});
}

base::Result<types::Organization> loadFile(int fd, const std::string& path, std::string_view head,
                                           const LoadOptions& options, const LoadDiagnostics& diagnostics,
                                           const std::function<void()>& before_window) {
  sheet::ReadSource source;
  source.Head = head;
  source.Fd = fd;
  source.Path = path;
  // What was read is the file only if the file stayed as it was: asked
  // before each window and at the end, so that a file rewritten during the
  // read ends the load before the next window looks at what the writer
  // left. Pipes and terminals cannot tell.
  struct stat before {};
  const bool regular = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  std::function<base::MaybeError()> check;
  if (regular || before_window) {
    check = [&]() -> base::MaybeError {
      if (before_window) before_window();
      struct stat after {};
      if (regular && (::fstat(fd, &after) != 0 || !sameFile(before, after))) {
        return base::Error{"read " + path + ": file changed while it was being read"};
      }
      return {};
    };
  }
  return load(source, options, diagnostics, check);
}

base::Result<types::Organization> LoadSheetFrom(int fd, const std::string& path, std::string_view head,
                                                const LoadOptions& options, const LoadDiagnostics& diagnostics) {
  return loadFile(fd, path, head, options, diagnostics);
}

base::Result<types::Organization> LoadSheet(const std::string& path) { return LoadSheet(path, LoadOptions{}); }

base::Result<types::Organization> LoadSheet(const std::string& path, const LoadOptions& options) {
  return LoadSheet(path, options, LoadDiagnostics{});
}

base::Result<types::Organization> LoadSheet(const std::string& path, const LoadOptions& options,
                                            const LoadDiagnostics& diagnostics) {
  return sheet::readOpenFile<types::Organization>(
      path, [&](int fd) { return loadFile(fd, path, {}, options, diagnostics); }, diagnostics.CloseError);
}

}  // namespace vismaparse
