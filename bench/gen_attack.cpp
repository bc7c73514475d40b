// gen_attack: writes a ledger export of about a given size whose bytes are
// chosen against the reader, the grouping or the netting: keys that collide
// in a hash table, lines that hold no separator, descriptions that name one
// reference millions of times, lines of millions of cells. Every file is a
// valid export (every line has the first line's cell count), so the program
// must read it to the end; the same attack, size and seed give the same bytes.
//
// Usage: gen-attack --attack NAME [--size SIZE] [--seed N] [-o FILE]
//        gen-attack --list

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gen_tools.h"

namespace {

using bench::Rng;

// Buffered output to a file descriptor, counting what it wrote.
class Out {
 public:
  explicit Out(int fd) : fd_(fd) { buf_.reserve(kSize); }
  ~Out() { Flush(); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  void Put(std::string_view s) {
    while (!s.empty()) {
      if (buf_.size() == kSize) Flush();
      const std::size_t n = std::min(s.size(), kSize - buf_.size());
      buf_.append(s.data(), n);
      s.remove_prefix(n);
    }
  }
  void Put(char c) {
    if (buf_.size() == kSize) Flush();
    buf_.push_back(c);
  }
  void PutUint(uint64_t v) {
    char tmp[24];
    int n = 0;
    do {
      tmp[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) Put(tmp[--n]);
  }
  void PutRepeated(char c, uint64_t count) {
    for (; count > 0; --count) Put(c);
  }
  uint64_t Written() const { return written_ + buf_.size(); }

  void Flush() {
    bench::WriteAll(fd_, buf_, "gen-attack");
    written_ += buf_.size();
    buf_.clear();
  }

 private:
  static constexpr std::size_t kSize = std::size_t{4} << 20;
  int fd_;
  std::string buf_;
  uint64_t written_ = 0;
};

constexpr int kCells = 14;  // cells on every line, as the real export has them
constexpr std::string_view kOutlayAccount = "2820 Kortfristiga skulder till anställda";

// The frame of an export with one block of the outlay account: title and
// heading lines, the account line and its opening balance, then the
// attack's transaction lines, the closing balance and a footer. `extra`
// empty cells are added to every line (for lines of many cells).
class Frame {
 public:
  Frame(Out& out, uint64_t extra) : out_(out), extra_(extra) {}

  void Begin() {
    line("Huvudbok;;;Sida 1");
    line(
        "Konto;Ver.nr;Datum;Text;Reg.datum;Period;Kvantitet;Projekt;Kostnadsställe;Motpart;"
        "Debet;Kredit;Saldo;Sign");
    line(kOutlayAccount);
    line(";;;Ingående balans;;;;;;;;;0,00");
  }
  // About the bytes End() writes, so that attacks can aim at a total size.
  uint64_t EndBytes() const { return 2 * (extra_ + 32); }
  void End() {
    line(";;;Utgående balans;;;;;;;;;0,00");
    line("Summa huvudbok");
  }

  // A transaction line: verification, description (written by `desc`, which
  // must write no ';', '"' or line end, or quote itself), unit, debit, credit.
  void Row(char series, uint64_t number, const std::function<void(Out&)>& desc, std::string_view unit,
           std::string_view debet, std::string_view kredit) {
    out_.Put(';');
    out_.Put(series);
    out_.PutUint(number);
    out_.Put(";2026-03-14;");
    desc(out_);
    out_.Put(";2026-03-14;2026-03;;;");
    out_.Put(unit);
    out_.Put(";;");
    out_.Put(debet);
    out_.Put(';');
    out_.Put(kredit);
    out_.Put(";;AN");
    out_.PutRepeated(';', extra_);
    out_.Put('\n');
  }
  void Row(char series, uint64_t number, std::string_view desc, std::string_view unit, std::string_view debet,
           std::string_view kredit) {
    Row(
        series, number, [desc](Out& o) { o.Put(desc); }, unit, debet, kredit);
  }
  // About the bytes of a row besides its description, with a long
  // verification number and a short unit.
  uint64_t RowBytes() const { return extra_ + 80; }

 private:
  // A line of the given cells, padded with empty cells to the line's width.
  void line(std::string_view cells) {
    out_.Put(cells);
    int semis = 0;
    for (char c : cells) semis += c == ';';
    out_.PutRepeated(';', static_cast<uint64_t>(kCells - 1 - semis) + extra_);
    out_.Put('\n');
  }

  Out& out_;
  uint64_t extra_;
};

// ---- Verification keys that collide under splitmix64 placement ------------
//
// A table that places the key (series, number) at
// splitmix64_finaliser(number ^ series << 56) & mask, with linear probing,
// puts every key whose finalised value has zero low bits into one slot
// chain. The finaliser is a bijection (xor-shifts and odd multipliers), so
// such keys are made by running it backwards from the values j << 32.

uint64_t inverseOdd(uint64_t a) {
  uint64_t x = a;  // right to 3 bits for odd a; each step doubles them
  for (int i = 0; i < 5; ++i) x *= 2 - a * x;
  return x;
}

uint64_t unXorShift(uint64_t y, int s) {
  uint64_t x = y;
  for (int k = 0; k < 64; k += s) x = y ^ (x >> s);
  return x;
}

uint64_t finalise(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

uint64_t unfinalise(uint64_t h) {
  static const uint64_t inv1 = inverseOdd(0xbf58476d1ce4e5b9ULL);
  static const uint64_t inv2 = inverseOdd(0x94d049bb133111ebULL);
  uint64_t x = unXorShift(h, 31) * inv2;
  x = unXorShift(x, 27) * inv1;
  return unXorShift(x, 30);
}

// Verification numbers of `series` that all land in slot 0 of any table of
// up to 2^32 slots, taken in order from a seeded start.
class CollidingNumbers {
 public:
  CollidingNumbers(char series, uint64_t seed) : series_(static_cast<unsigned char>(series)), j_(seed << 24) {}
  uint64_t Next() {
    for (;;) {
      const uint64_t h = (++j_ & 0xffffffffULL) << 32;
      const uint64_t number = unfinalise(h) ^ (uint64_t{series_} << 56);
      if (number >> 63 != 0) continue;  // past the signed 64-bit range
      if ((finalise(number ^ (uint64_t{series_} << 56)) & 0xffffffffULL) != 0) {
        std::fprintf(stderr, "gen-attack: the finaliser's inverse is wrong\n");
        std::exit(1);
      }
      return number;
    }
  }

 private:
  unsigned char series_;
  uint64_t j_;
};

// ---- Unit texts with one std::hash value ------------------------------------
//
// libstdc++ hashes a string 8 bytes at a time: the state starts at
// seed ^ (length * m) and each word w turns it into (state ^ g(w)) * m, with
// g(w) = shift_mix(w * m) * m a bijection. For a fixed length, a pair of
// words (w1, w2) with w2 = g^-1(((state ^ g(w1)) * m) ^ state * m^-1) brings
// the state back to where it started, so every text made of such pairs
// has the same hash. w1 is drawn from the allowed bytes until w2 consists
// of allowed bytes too.

constexpr uint64_t kMurmurMul = 0xc6a4a7935bd1e995ULL;
constexpr uint64_t kHashSeed = 0xc70f6907ULL;

uint64_t shiftMix(uint64_t v) { return v ^ (v >> 47); }
uint64_t wordMix(uint64_t w) { return shiftMix(w * kMurmurMul) * kMurmurMul; }
uint64_t wordUnmix(uint64_t y) {
  static const uint64_t inv = inverseOdd(kMurmurMul);
  return shiftMix(y * inv) * inv;  // shift_mix is its own inverse
}

// Bytes a unit text may hold and stay its own unit key: printable ASCII
// without capitals, the separator or the quote.
bool unitByte(unsigned char c) { return c >= 0x20 && c < 0x7f && !(c >= 'A' && c <= 'Z') && c != ';' && c != '"'; }

void putWord(std::string& s, uint64_t w) {
  for (int k = 0; k < 8; ++k) s.push_back(static_cast<char>((w >> (8 * k)) & 0xff));
}

constexpr int kUnitPairs = 4;  // 16-byte pairs per unit text
constexpr uint64_t kUnitLength = uint64_t{16} * kUnitPairs;
constexpr int kPairChoices = 64;  // 64^4 distinct texts

// kPairChoices 16-byte pairs that leave the state of a kUnitLength-byte
// text unchanged.
std::vector<std::string> neutralPairs(Rng& rng) {
  const uint64_t start = kHashSeed ^ (kUnitLength * kMurmurMul);
  const uint64_t back = start * inverseOdd(kMurmurMul);
  std::vector<std::string> pairs;
  std::string allowed;
  for (int c = 0; c < 256; ++c)
    if (unitByte(static_cast<unsigned char>(c))) allowed.push_back(static_cast<char>(c));
  while (pairs.size() < kPairChoices) {
    uint64_t w1 = 0;
    for (int k = 0; k < 8; ++k)
      w1 |= uint64_t{static_cast<unsigned char>(allowed[rng.Below(allowed.size())])} << (8 * k);
    const uint64_t state = (start ^ wordMix(w1)) * kMurmurMul;
    const uint64_t w2 = wordUnmix(state ^ back);
    bool ok = true;
    for (int k = 0; k < 8 && ok; ++k) ok = unitByte(static_cast<unsigned char>((w2 >> (8 * k)) & 0xff));
    if (!ok) continue;
    std::string pair;
    putWord(pair, w1);
    putWord(pair, w2);
    pairs.push_back(pair);
  }
  return pairs;
}

// ---- The attacks -------------------------------------------------------------

struct Attack {
  const char* Name;
  const char* What;
  void (*Write)(Out&, uint64_t size, Rng&);
};

// Outlays with ordinary distinct numbers, none settled: the linear
// reference, and a file that needs memory in proportion to its size.
void distinctRows(Out& out, uint64_t size, Rng& rng) {
  Frame f(out, 0);
  f.Begin();
  static const char* const kUnits[] = {"Ekonomi", "Marknad", "Inköp", "Lager Malmö"};
  for (uint64_t n = 1; out.Written() + f.EndBytes() < size; ++n) {
    std::string amount = std::to_string(rng.Below(5000) + 1) + ",00";
    f.Row('A', n, "Utlägg taxi", kUnits[rng.Below(4)], "", amount);
  }
  f.End();
}

// One line per colliding key: outlays and the settlements that name them,
// in pairs that net to zero.
void verificationRows(Out& out, uint64_t size, Rng& rng) {
  Frame f(out, 0);
  f.Begin();
  CollidingNumbers keys('A', rng.Next() & 0xff);
  std::string desc;
  while (out.Written() + f.EndBytes() < size) {
    const uint64_t outlay = keys.Next();
    const uint64_t settle = keys.Next();
    const std::string amount = std::to_string(rng.Below(5000) + 1) + ",00";
    f.Row('A', outlay, "Utlägg taxi", "Ekonomi", "", amount);
    desc = "Återbetalning A" + std::to_string(outlay);
    f.Row('A', settle, desc, "Ekonomi", amount, "");
  }
  f.End();
}

// One settlement line whose description names colliding keys, each once:
// every one of them becomes an entry of the table.
void verificationRefs(Out& out, uint64_t size, Rng& rng) {
  Frame f(out, 0);
  f.Begin();
  CollidingNumbers keys('A', rng.Next() & 0xff);
  const uint64_t budget = size > out.Written() + f.EndBytes() + f.RowBytes() + 40
                              ? size - out.Written() - f.EndBytes() - f.RowBytes() - 40
                              : 0;
  f.Row(
      'B', 1,
      [&](Out& o) {
        const uint64_t start = o.Written();
        o.Put("Återbetalning");
        while (o.Written() - start + 21 < budget) {
          o.Put(" A");
          o.PutUint(keys.Next());
        }
      },
      "Ekonomi", "100,00", "");
  f.End();
}

// One outlay per distinct unit text, all texts of one std::hash value.
void unitHash(Out& out, uint64_t size, Rng& rng) {
  const std::vector<std::string> pairs = neutralPairs(rng);
  auto unit = [&pairs](uint64_t i) {
    std::string s;
    for (int k = 0; k < kUnitPairs; ++k, i /= kPairChoices) s += pairs[i % kPairChoices];
    return s;
  };
  const bool collide = std::hash<std::string>{}(unit(0)) == std::hash<std::string>{}(unit(12345));
  if (!collide) {
    std::fprintf(stderr,
                 "gen-attack: this standard library hashes strings differently; "
                 "writing distinct long unit texts without shared hashes\n");
  }
  Frame f(out, 0);
  f.Begin();
  std::string text;
  for (uint64_t i = 0; out.Written() + f.EndBytes() < size; ++i) {
    if (collide) {
      text = unit(i);
    } else {
      text.clear();
      for (uint64_t k = 0; k < kUnitLength; ++k) text.push_back(static_cast<char>('a' + rng.Below(26)));
    }
    f.Row('A', i + 1, "Utlägg taxi", text, "", "100,00");
  }
  f.End();
}

// One outlay per unit, each unit a short distinct text: the lines are as
// short as an export writes them, so what a unit costs beyond its line
// shows against the file's size.
void manyUnits(Out& out, uint64_t size, Rng&) {
  Frame f(out, 0);
  f.Begin();
  std::string text;
  for (uint64_t i = 0; out.Written() + f.EndBytes() < size; ++i) {
    text.clear();
    for (uint64_t n = i;; n /= 26) {
      text.push_back(static_cast<char>('a' + n % 26));
      if (n < 26) break;
    }
    f.Row('A', i + 1, "Taxi", text, "", "100,00");
  }
  f.End();
}

// Every line of the file is one cell: no separator anywhere. Account lines
// of the outlay account, each followed by lines of one empty quoted cell
// (not account lines, and too short to be transaction lines).
void oneCellLines(Out& out, uint64_t size, Rng& rng) {
  out.Put("Huvudbok\nKonto\n");
  while (out.Written() + 20 < size) {
    out.Put("2820 Kortfristiga skulder till anställda\n");
    // At least two lines after the account line, so that every block is
    // one that can be read.
    const uint64_t run = rng.Below(2000) + 3;
    for (uint64_t k = 0; k < run; ++k) out.Put("\"\"\n");
  }
  out.Put("Summa huvudbok\n");
}

// The lines of a quoted cell that holds `bytes` bytes of short text lines,
// without a separator, a quote or a digit.
void quotedBreaks(Out& o, uint64_t bytes) {
  static constexpr std::string_view kLine = "kvitto saknas\n";
  const uint64_t start = o.Written();
  o.Put('"');
  o.Put("Utlägg");
  while (o.Written() - start + kLine.size() + 1 < bytes) o.Put(kLine);
  o.Put('"');
}

// One outlay whose quoted description runs over the rest of the file in
// short physical lines that hold no separator.
void quotedDescriptionBreaks(Out& out, uint64_t size, Rng&) {
  Frame f(out, 0);
  f.Begin();
  const uint64_t used = out.Written() + f.EndBytes() + f.RowBytes() + 16;
  f.Row(
      'A', 1, [&](Out& o) { quotedBreaks(o, size > used ? size - used : 0); }, "Ekonomi", "", "100,00");
  f.End();
}

// The first title line, before the heading line, is a quoted cell of short
// lines without a separator that fills the file; a small block follows.
void titleBreaks(Out& out, uint64_t size, Rng&) {
  const uint64_t tail = 600;
  quotedBreaks(out, size > tail ? size - tail : 0);
  out.Put(";;;;;;;;;;;;;\n");
  Frame f(out, 0);
  f.Begin();
  f.Row('A', 1, "Utlägg taxi", "Ekonomi", "", "100,00");
  f.Row('B', 1, "Återbetalning A1", "Ekonomi", "100,00", "");
  f.End();
}

// An outlay A1 and one settlement whose description names A1 over and over,
// with `sep` between the names.
void repeatedReference(Out& out, uint64_t size, std::string_view sep) {
  Frame f(out, 0);
  f.Begin();
  f.Row('A', 1, "Utlägg taxi", "Ekonomi", "", "100,00");
  const uint64_t used = out.Written() + f.EndBytes() + f.RowBytes() + 16;
  const uint64_t budget = size > used ? size - used : 0;
  f.Row(
      'B', 1,
      [&](Out& o) {
        const uint64_t start = o.Written();
        o.Put("A1");
        while (o.Written() - start + sep.size() + 2 <= budget) {
          o.Put(sep);
          o.Put("A1");
        }
      },
      "Ekonomi", "100,00", "");
  f.End();
}

void spacedA1(Out& out, uint64_t size, Rng&) { repeatedReference(out, size, " "); }
void packedA1(Out& out, uint64_t size, Rng&) { repeatedReference(out, size, ""); }

// One unsettled outlay whose description, without a reference, fills the file.
void hugeDescription(Out& out, uint64_t size, Rng& rng) {
  static const char* const kWords[] = {"utlägg", "enligt", "kvitto", "resa", "hotell", "middag", "och", "taxi"};
  Frame f(out, 0);
  f.Begin();
  const uint64_t used = out.Written() + f.EndBytes() + f.RowBytes() + 16;
  const uint64_t budget = size > used ? size - used : 0;
  f.Row(
      'A', 1,
      [&](Out& o) {
        const uint64_t start = o.Written();
        o.Put("Utlägg");
        while (o.Written() - start + 8 < budget) {
          o.Put(' ');
          o.Put(kWords[rng.Below(8)]);
        }
      },
      "Ekonomi", "", "100,00");
  f.End();
}

// Eight lines of the same huge number of cells: titles, heading, the
// account and its balances, an outlay and its settlement, the footer.
void manyCells(Out& out, uint64_t size, Rng&) {
  const uint64_t extra = size / 8 > 200 ? size / 8 - 200 : 0;
  Frame f(out, extra);
  f.Begin();
  f.Row('A', 1, "Utlägg taxi", "Ekonomi", "", "100,00");
  f.Row('B', 1, "Återbetalning A1", "Ekonomi", "100,00", "");
  f.End();
}

const Attack kAttacks[] = {
    {"distinct-rows", "outlays with distinct ordinary numbers, none settled (the linear reference)", distinctRows},
    {"verification-rows", "one line per verification key, all keys in one slot of splitmix64 placement",
     verificationRows},
    {"verification-refs", "one line naming distinct references, all in one slot of splitmix64 placement",
     verificationRefs},
    {"unit-hash", "one outlay per distinct unit text, all texts of one std::hash<std::string> value", unitHash},
    {"many-units", "one outlay per unit, each unit a short distinct text", manyUnits},
    {"one-cell-lines", "every line a single cell: no separator in the file", oneCellLines},
    {"quoted-breaks", "one description: a quoted cell of short lines without a separator", quotedDescriptionBreaks},
    {"title-breaks", "a title line before the heading: a quoted cell of short lines without a separator", titleBreaks},
    {"a1-spaced", "one description \"A1 A1 A1 ...\" naming one outlay", spacedA1},
    {"a1-packed", "one description \"A1A1A1...\" naming one outlay", packedA1},
    {"huge-description", "one unsettled outlay whose description holds no reference", hugeDescription},
    {"many-cells", "eight lines of millions of cells each", manyCells},
};

const char kUsage[] =
    "usage: gen-attack --attack NAME [--size SIZE] [--seed N] [-o FILE]\n"
    "       gen-attack --list\n"
    "Writes a valid ledger export of about SIZE bytes (default 1M; k, M, G are powers\n"
    "of 1000, KiB, MiB, GiB powers of 1024) built against one part of the program,\n"
    "to FILE or standard output. --list names the attacks.\n";

}  // namespace

int main(int argc, char** argv) {
  const Attack* attack = nullptr;
  uint64_t size = 1000000;
  uint64_t seed = 1;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "gen-attack: %s needs a value\n%s", argv[i], kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    bool ok = true;
    if (a == "--attack") {
      const std::string_view name = value();
      attack = nullptr;
      for (const Attack& k : kAttacks)
        if (name == k.Name) attack = &k;
      ok = attack != nullptr;
    } else if (a == "--size") {
      ok = bench::ParseSize(value(), size);
    } else if (a == "--seed") {
      ok = bench::ParseUint(value(), seed);
    } else if (a == "-o" || a == "--output") {
      output = value();
    } else if (a == "--list") {
      for (const Attack& k : kAttacks) std::printf("%-18s %s\n", k.Name, k.What);
      return 0;
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "gen-attack: unknown argument %s\n%s", argv[i], kUsage);
      return 2;
    }
    if (!ok) {
      std::fprintf(stderr, "gen-attack: bad value for %s\n%s", argv[i - 1], kUsage);
      return 2;
    }
  }
  if (attack == nullptr) {
    std::fprintf(stderr, "gen-attack: --attack is needed\n%s", kUsage);
    return 2;
  }

  int fd = 1;
  if (output != nullptr) {
    fd = ::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "gen-attack: open %s: %s\n", output, std::strerror(errno));
      return 1;
    }
  }
  {
    Rng rng(seed);
    Out out(fd);
    attack->Write(out, size, rng);
  }
  if (output != nullptr && ::close(fd) != 0) {
    std::fprintf(stderr, "gen-attack: close %s: %s\n", output, std::strerror(errno));
    return 1;
  }
  return 0;
}
