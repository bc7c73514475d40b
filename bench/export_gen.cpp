// The synthetic export: see export_gen.h.
//
// Speed: one 4 MiB output buffer handed to the sink whole, numbers
// formatted by hand, a splitmix64 generator; no stdio on the hot path.

#include "export_gen.h"

#include "gen_tools.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

namespace {

constexpr int kCells = 14;  // cells on every line of the file
constexpr int64_t kOutlayAccount = 2820;
constexpr uint64_t kChunkBytes = 2500000;  // largest 2820 chunk, about 30 000 lines

// Buffered writer. Owns its buffer; Flush() hands the filled part to the
// sink in one piece.
class Out {
 public:
  explicit Out(const Sink& sink) : sink_(sink), buf_(kSize) {}

  // Makes room for n more bytes; every line is far below kSize.
  void Reserve(size_t n) {
    if (kSize - len_ < n) Flush();
  }
  void Put(char c) { buf_[len_++] = c; }
  void Put(std::string_view s) {
    Reserve(s.size());
    std::memcpy(buf_.data() + len_, s.data(), s.size());
    len_ += s.size();
  }
  void PutUint(uint64_t v, int min_digits = 1) {
    char tmp[24];
    int n = 0;
    do {
      tmp[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0 || n < min_digits);
    while (n > 0) buf_[len_++] = tmp[--n];
  }
  // Hundredths as the export writes them: "1234,50", "-7,05".
  void PutAmount(int64_t cents) {
    uint64_t mag = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
    if (cents < 0) Put('-');
    PutUint(mag / 100);
    Put(',');
    PutUint(mag % 100, 2);
  }
  // Blank lines in bulk, for the line-number checks.
  void PutRepeated(char c, uint64_t count) {
    while (count > 0) {
      if (len_ == kSize) Flush();
      size_t n = kSize - len_;
      if (n > count) n = static_cast<size_t>(count);
      std::memset(buf_.data() + len_, c, n);
      len_ += n;
      count -= n;
    }
  }
  void Flush() {
    if (len_ > 0) sink_(std::string_view(buf_.data(), len_));
    written_ += len_;
    len_ = 0;
  }
  uint64_t Written() const { return written_ + len_; }

 private:
  static constexpr size_t kSize = 4 << 20;
  const Sink& sink_;
  std::vector<char> buf_;
  size_t len_ = 0;
  uint64_t written_ = 0;
};

// Writes one line cell by cell and pads it to kCells cells.
class Line {
 public:
  Line(Out& out, bool crlf) : out_(out), crlf_(crlf) { out_.Reserve(1024); }
  Out& Next() {
    if (cells_++ > 0) out_.Put(';');
    return out_;
  }
  Line& Cell(std::string_view s) {
    Next().Put(s);
    return *this;
  }
  Line& Skip(int n) {
    for (int i = 0; i < n; ++i) Next();
    return *this;
  }
  // Ends the line with `cells` cells in all (kCells unless a bad line is wanted).
  void End(int cells = kCells) {
    while (cells_ < cells) Next();
    if (crlf_) out_.Put('\r');
    out_.Put('\n');
  }

 private:
  Out& out_;
  bool crlf_;
  int cells_ = 0;
};

// An organisation unit as the cost-centre cell may spell it.
struct Unit {
  const char* Normal;
  const char* Upper;
  const char* Lower;
};

const std::vector<Unit> kUnits = {
    {"Försäljning", "FÖRSÄLJNING", "försäljning"},
    {"Ekonomi", "EKONOMI", "ekonomi"},
    {"Ledning", "LEDNING", "ledning"},
    {"Marknad", "MARKNAD", "marknad"},
    {"Kundtjänst", "KUNDTJÄNST", "kundtjänst"},
    {"Utveckling", "UTVECKLING", "utveckling"},
    {"IT-drift", "IT-DRIFT", "it-drift"},
    {"Inköp", "INKÖP", "inköp"},
    {"Personal", "PERSONAL", "personal"},
    {"Lager Malmö", "LAGER MALMÖ", "lager malmö"},
    {"Produktion Göteborg", "PRODUKTION GÖTEBORG", "produktion göteborg"},
    {"Logistik", "LOGISTIK", "logistik"},
    {"Kvalitet", "KVALITET", "kvalitet"},
    {"Juridik", "JURIDIK", "juridik"},
    {"Säkerhet", "SÄKERHET", "säkerhet"},
    {"Växjö", "VÄXJÖ", "växjö"},
    {"Örebro", "ÖREBRO", "örebro"},
    {"Umeå", "UMEÅ", "umeå"},
    {"Luleå", "LULEÅ", "luleå"},
    {"Östersund", "ÖSTERSUND", "östersund"},
    {"Ängelholm", "ÄNGELHOLM", "ängelholm"},
    {"Åre fjällstation", "ÅRE FJÄLLSTATION", "åre fjällstation"},
    {"Söderhamn", "SÖDERHAMN", "söderhamn"},
    {"Kiruna gruvkontor", "KIRUNA GRUVKONTOR", "kiruna gruvkontor"},
};

// What an outlay was for. A few carry a receipt number, which the reader
// takes for a reference, as it does in real exports.
const std::vector<std::string_view> kOutlayItems = {
    "taxi",
    "taxi Arlanda",
    "hotell Göteborg",
    "hotell två nätter",
    "tåg Stockholm–Malmö",
    "flyg Luleå",
    "parkering",
    "parkering kvitto 471",
    "lunch med kund",
    "middag kundmöte",
    "kontorsmaterial",
    "programvara",
    "mobiltelefon",
    "bensin",
    "förtäring konferens",
    "porto",
    "böcker",
    "friskvård",
    "utbildning",
    "kaffe och fika",
};

const std::vector<std::string_view> kTexts = {
    "Inbetalning kund",
    "Leverantörsbetalning",
    "Lön",
    "Arbetsgivaravgifter",
    "Momsredovisning",
    "Hyra lokal",
    "El och värme",
    "Telefoni",
    "Försäkringspremie",
    "Bankavgift",
    "Ränta",
    "Avskrivning inventarier",
    "Periodisering",
    "Försäljning tjänster",
    "Kassaförsäljning",
    "Kreditfaktura",
    "Inköp varor",
    "Frakt",
    "Reklam",
    "Konsultarvode",
    "Representation",
    "Korrigering",
    "Omföring",
    "Licensavgift",
    "Städning",
    "Bilkostnader",
    "Resekostnader",
};

const std::vector<std::string_view> kCounterparts = {
    "",      "",           "",
    "Telia", "Vattenfall", "Fastighets AB Norrgård",
    "Ica",   "Postnord",   "Skatteverket",
    "Volvo", "Åhléns",     "Kontorsgiganten",
};

const std::vector<std::string_view> kSigns = {"AN", "BE", "KL", "MÖ", "SV", "ÅK", "LH"};

// The chart of accounts: a few dozen well-known accounts, widened to a few
// hundred with regional and currency sub-accounts. 2820 stands alone.
std::map<int64_t, std::string> chartOfAccounts() {
  const std::vector<std::pair<int64_t, const char*>> base = {
      {1010, "Utvecklingsutgifter"},
      {1210, "Maskiner och andra tekniska anläggningar"},
      {1220, "Inventarier och verktyg"},
      {1229, "Ackumulerade avskrivningar inventarier"},
      {1250, "Datorer"},
      {1310, "Andelar i koncernföretag"},
      {1380, "Andra långfristiga fordringar"},
      {1410, "Lager av råvaror"},
      {1460, "Lager av handelsvaror"},
      {1510, "Kundfordringar"},
      {1610, "Kortfristiga fordringar hos anställda"},
      {1630, "Avräkning för skatter och avgifter"},
      {1710, "Förutbetalda hyreskostnader"},
      {1790, "Övriga förutbetalda kostnader"},
      {1910, "Kassa"},
      {1930, "Företagskonto"},
      {1940, "Övriga bankkonton"},
      {2010, "Eget kapital"},
      {2081, "Aktiekapital"},
      {2091, "Balanserad vinst eller förlust"},
      {2099, "Årets resultat"},
      {2350, "Andra långfristiga skulder till kreditinstitut"},
      {2440, "Leverantörsskulder"},
      {2510, "Skatteskulder"},
      {2610, "Utgående moms 25 %"},
      {2620, "Utgående moms 12 %"},
      {2630, "Utgående moms 6 %"},
      {2640, "Ingående moms"},
      {2650, "Redovisningskonto för moms"},
      {2710, "Personalskatt"},
      {2730, "Lagstadgade sociala avgifter"},
      {2890, "Övriga kortfristiga skulder"},
      {2920, "Upplupna semesterlöner"},
      {2990, "Övriga upplupna kostnader"},
      {3010, "Försäljning varor 25 %"},
      {3040, "Försäljning tjänster 25 %"},
      {3105, "Försäljning varor till land utanför EU"},
      {3740, "Öres- och kronutjämning"},
      {4010, "Inköp material och varor"},
      {4531, "Import tjänster utanför EU"},
      {5010, "Lokalhyra"},
      {5060, "Städning och renhållning"},
      {5410, "Förbrukningsinventarier"},
      {5460, "Förbrukningsmaterial"},
      {5611, "Drivmedel för personbilar"},
      {5800, "Resekostnader"},
      {5910, "Annonsering"},
      {6071, "Representation, avdragsgill"},
      {6110, "Kontorsmateriel"},
      {6212, "Mobiltelefon"},
      {6250, "Postbefordran"},
      {6310, "Företagsförsäkringar"},
      {6540, "IT-tjänster"},
      {6570, "Bankkostnader"},
      {7010, "Löner till kollektivanställda"},
      {7210, "Löner till tjänstemän"},
      {7510, "Arbetsgivaravgifter 31,42 %"},
      {7610, "Utbildning"},
      {7690, "Övriga personalkostnader"},
      {7832, "Avskrivningar på inventarier"},
      {8310, "Ränteintäkter från omsättningstillgångar"},
      {8410, "Räntekostnader för skulder"},
      {8910, "Skatt som belastar årets resultat"},
      {8999, "Årets resultat"},
  };
  const std::vector<const char*> suffix = {" Stockholm", " Göteborg", " Malmö",   " EUR",
                                           " USD",       " Norrland", " projekt", " övrigt"};
  std::map<int64_t, std::string> chart;
  for (const auto& [number, name] : base) chart[number] = name;
  for (const auto& [number, name] : base) {
    for (size_t k = 0; k < suffix.size(); ++k) {
      int64_t sub = number + 1 + static_cast<int64_t>(k);
      if (sub == kOutlayAccount || chart.count(sub) != 0) break;
      chart[sub] = std::string(name) + suffix[k];
    }
  }
  chart[kOutlayAccount] = "Kortfristiga skulder till anställda";
  return chart;
}

// The calendar of 2026, for dates that advance through each block.
struct Calendar {
  static constexpr int kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int Month[365];
  int Day[365];
  Calendar() {
    int d = 0;
    for (int m = 0; m < 12; ++m)
      for (int k = 1; k <= kDaysIn[m]; ++k, ++d) {
        Month[d] = m + 1;
        Day[d] = k;
      }
  }
};

class Generator {
 public:
  Generator(const ExportOptions& opt, Out& out) : opt_(opt), out_(out), rng_(opt.Seed) {}

  void Run() {
    const auto chart = chartOfAccounts();
    accounts_.assign(chart.begin(), chart.end());
    // Heavy-tailed activity per account: a bank account sees far more lines
    // than an equity account. Fixed for the whole file.
    double total_weight = 0;
    for (const auto& a : accounts_) {
      double w = a.first == kOutlayAccount ? 0 : std::exp(rng_.Unit() * 4.0);
      if (a.first == 1930 || a.first == 2440 || a.first == 1510 || a.first == 2640) w *= 8;
      weights_.push_back(w);
      total_weight += w;
    }

    titles();
    const uint64_t footer_reserve = 64;
    const uint64_t start = out_.Written();
    const uint64_t body = opt_.Size > start + footer_reserve ? opt_.Size - start - footer_reserve : 0;
    const uint64_t outlay_bytes = body / 100 * static_cast<uint64_t>(opt_.OutlayPercent);
    const uint64_t passes = outlay_bytes / kChunkBytes + 1;
    const double pass_bytes = static_cast<double>(body) / static_cast<double>(passes);
    const double chunk_bytes = static_cast<double>(outlay_bytes) / static_cast<double>(passes);
    const double other_bytes = pass_bytes - chunk_bytes;

    if (opt_.OutlayPercent == 100) {
      // An export of the outlay account alone: one block, its chunks one
      // after another.
      for (size_t i = 0; i < accounts_.size(); ++i) {
        if (accounts_[i].first == kOutlayAccount) block(i, start + body, true, passes);
      }
    } else {
      for (uint64_t p = 0; p < passes; ++p) {
        double target = static_cast<double>(start) + pass_bytes * static_cast<double>(p);
        for (size_t i = 0; i < accounts_.size(); ++i) {
          bool outlays = accounts_[i].first == kOutlayAccount;
          target += outlays ? chunk_bytes : other_bytes * weights_[i] / total_weight;
          block(i, static_cast<uint64_t>(target), outlays);
        }
      }
    }
    if (opt_.BlankLines > 0) out_.PutRepeated('\n', opt_.BlankLines);
    footer();
  }

 private:
  void titles() {
    Line(out_, opt_.Crlf).Cell("Huvudbok").Skip(2).Cell("Sida 1").End();
    Line(out_, opt_.Crlf).Cell("Fjällräv & Söner Handelsbolag").Cell("Org.nr 969612-3456").End();
    Line(out_, opt_.Crlf).Cell("Räkenskapsår 2026-01-01 - 2026-12-31").Skip(2).Cell("Utskrivet 2027-01-15 09:12").End();
    Line(out_, opt_.Crlf)
        .Cell("Konto")
        .Cell("Ver.nr")
        .Cell("Datum")
        .Cell("Text")
        .Cell("Reg.datum")
        .Cell("Period")
        .Cell("Kvantitet")
        .Cell("Projekt")
        .Cell("Kostnadsställe")
        .Cell("Motpart")
        .Cell("Debet")
        .Cell("Kredit")
        .Cell("Saldo")
        .Cell("Sign")
        .End();
  }

  void footer() {
    Line(out_, opt_.Crlf).Cell("Summa huvudbok").Skip(9).Next().PutAmount(total_debet_);
    // The footer line is built by hand so that --bad-last-line can drop a cell.
    out_.Put(';');
    out_.PutAmount(total_kredit_);
    int cells = 12;
    int want = opt_.BadLastLine ? kCells - 1 : kCells;
    for (; cells < want; ++cells) out_.Put(';');
    if (opt_.Crlf) out_.Put('\r');
    out_.Put('\n');
  }

  void date(Out& o, int day_of_year) {
    o.Put("2026-");
    o.PutUint(static_cast<uint64_t>(cal_.Month[day_of_year]), 2);
    o.Put('-');
    o.PutUint(static_cast<uint64_t>(cal_.Day[day_of_year]), 2);
  }

  void verification(Out& o, char series, uint64_t number) {
    o.Put(series);
    o.PutUint(number);
  }

  // A line of the block that the reader never interprets: the opening or
  // the closing balance.
  void balance(std::string_view text, int64_t saldo) {
    Line l(out_, opt_.Crlf);
    l.Skip(3).Cell(text).Skip(8).Next().PutAmount(saldo);
    l.End();
  }

  // An account block ending at about `target`; the outlay account's block
  // holds `chunks` chunks that each net on their own.
  void block(size_t index, uint64_t target, bool outlays, uint64_t chunks = 1) {
    const auto& [number, name] = accounts_[index];
    {
      Line l(out_, opt_.Crlf);
      Out& o = l.Next();
      o.PutUint(static_cast<uint64_t>(number));
      o.Put(' ');
      o.Put(name);
      l.End();
    }
    int64_t saldo = static_cast<int64_t>(rng_.Below(5000000)) - 1000000;
    balance("Ingående balans", saldo);
    const uint64_t begin = out_.Written();
    const double span = target > begin ? static_cast<double>(target - begin) : 1.0;
    if (outlays) {
      for (uint64_t c = 1; c <= chunks; ++c) {
        const double end = static_cast<double>(begin) + span * static_cast<double>(c) / static_cast<double>(chunks);
        outlayChunk(begin, span, c == chunks ? target : static_cast<uint64_t>(end), saldo);
      }
    } else {
      while (out_.Written() < target) {
        int doy = static_cast<int>(static_cast<double>(out_.Written() - begin) / span * 364.0);
        transaction(doy, saldo);
      }
    }
    balance("Utgående balans", saldo);
  }

  void amounts(Line& l, int64_t debet, int64_t kredit, int64_t& saldo) {
    if (debet != 0)
      l.Next().PutAmount(debet);
    else
      l.Next();
    if (kredit != 0)
      l.Next().PutAmount(kredit);
    else
      l.Next();
    saldo += debet - kredit;
    total_debet_ += debet;
    total_kredit_ += kredit;
    l.Next().PutAmount(saldo);
  }

  void transaction(int doy, int64_t& saldo) {
    static const char kSeries[] = "AABBBCCDLMK";
    Line l(out_, opt_.Crlf);
    l.Next();
    verification(l.Next(), kSeries[rng_.Below(sizeof kSeries - 1)], rng_.Between(1, 24000));
    date(l.Next(), doy);
    Out& text = l.Next();
    uint64_t kind = rng_.Below(10000);
    if (kind < 60) {
      // A quoted description holding the separator and doubled quotes.
      text.Put("\"Middag; kund \"\"Nordbygg AB\"\" och ");
      text.Put(rng_.Pick(kSigns));
      text.Put('"');
    } else if (kind < 62) {
      // A quoted description running onto a second physical line.
      text.Put("\"Hyra lokal\nkvartal ");
      text.PutUint(rng_.Below(4) + 1);
      text.Put('"');
    } else if (opt_.QuotedBreaks) {
      // 4 to 12 short lines, every other one holding a separator.
      const uint64_t lines = rng_.Between(4, 12);
      text.Put('"');
      text.Put(rng_.Pick(kTexts));
      for (uint64_t k = 1; k < lines; ++k) {
        if (opt_.Crlf) text.Put('\r');
        text.Put(k % 2 == 0 ? "\nrad; " : "\nrad ");
        text.PutUint(k);
      }
      text.Put('"');
    } else {
      text.Put(rng_.Pick(kTexts));
      if (kind < 3000) {
        text.Put(" faktura ");
        text.PutUint(rng_.Between(10000, 99999));
      }
    }
    date(l.Next(), doy);
    Out& period = l.Next();
    period.Put("2026-");
    period.PutUint(static_cast<uint64_t>(cal_.Month[doy]), 2);
    if (rng_.Chance(0.05))
      l.Next().PutUint(rng_.Between(1, 40));
    else
      l.Next();
    if (rng_.Chance(0.3)) {
      Out& p = l.Next();
      p.Put('P');
      p.PutUint(rng_.Between(100, 140));
    } else {
      l.Next();
    }
    if (rng_.Chance(0.4))
      l.Cell(rng_.Pick(kUnits).Normal);
    else
      l.Next();
    l.Cell(rng_.Pick(kCounterparts));
    int64_t amount = static_cast<int64_t>(rng_.Below(rng_.Chance(0.9) ? 2000000 : 50000000)) + 1;
    if (rng_.Chance(0.5))
      amounts(l, amount, 0, saldo);
    else
      amounts(l, 0, amount, saldo);
    l.Cell(rng_.Pick(kSigns));
    l.End();
  }

  // Outlays are booked on the credit side in series A; settlements repay
  // them on the debit side, mostly in series B (the bank), naming the outlay
  // in their text. Each chunk nets on its own: settlements only name
  // outlays of the same chunk and the same unit.
  struct Open {
    uint64_t Number;
    int64_t Amount;
    size_t Unit;
  };

  const char* unitSpelling(size_t unit) {
    uint64_t r = rng_.Below(100);
    const Unit& u = kUnits[unit];
    return r < 80 ? u.Normal : r < 92 ? u.Upper : u.Lower;
  }

  void outlayChunk(uint64_t begin, double span, uint64_t target, int64_t& saldo) {
    std::vector<Open> open;
    while (out_.Written() < target) {
      int doy = static_cast<int>(static_cast<double>(out_.Written() - begin) / span * 364.0);
      bool settle = open.size() > 40 && rng_.Chance(0.5 + static_cast<double>(open.size()) / 4000.0);
      if (!settle) {
        outlay(doy, open, saldo);
      } else {
        settlement(doy, open, saldo);
      }
    }
  }

  void outlay(int doy, std::vector<Open>& open, int64_t& saldo) {
    Line l(out_, opt_.Crlf);
    l.Next();
    uint64_t number = ++series_a_;
    verification(l.Next(), 'A', number);
    date(l.Next(), doy);
    size_t unit = rng_.Below(kUnits.size());
    int64_t amount = static_cast<int64_t>(rng_.Below(rng_.Chance(0.95) ? 250000 : 2500000)) + 2000;
    std::string_view item = rng_.Pick(kOutlayItems);
    Out& text = l.Next();
    if (rng_.Chance(0.02)) {
      text.Put("\"Utlägg ");
      text.Put(item);
      text.Put("; enligt kvitto\"");
    } else {
      text.Put("Utlägg ");
      text.Put(item);
    }
    date(l.Next(), doy);
    l.Skip(2);
    if (rng_.Chance(0.2))
      l.Cell("P120");
    else
      l.Next();
    bool no_unit = rng_.Chance(0.01);
    l.Cell(no_unit ? "" : unitSpelling(unit));
    l.Next();
    amounts(l, 0, amount, saldo);
    l.Cell(rng_.Pick(kSigns));
    l.End();
    // About one outlay in twenty-five is never repaid; outlays without a
    // unit are left open too, as are those the bookkeeper forgot.
    if (!no_unit && !rng_.Chance(0.04)) open.push_back({number, amount, unit});
  }

  Open takeOpen(std::vector<Open>& open) {
    // Mostly an old outlay: repayments come in roughly date order.
    size_t i = rng_.Chance(0.7) ? rng_.Below(open.size() < 20 ? open.size() : 20) : rng_.Below(open.size());
    Open o = open[i];
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
    return o;
  }

  void settlement(int doy, std::vector<Open>& open, int64_t& saldo) {
    Open first = takeOpen(open);
    std::vector<Open> named = {first};
    // Sometimes one repayment covers two outlays of the same unit.
    if (rng_.Chance(0.08)) {
      for (size_t i = 0; i < open.size() && i < 30; ++i) {
        if (open[i].Unit == first.Unit) {
          named.push_back(open[i]);
          open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
    }
    int64_t amount = 0;
    for (const Open& o : named) amount += o.Amount;
    uint64_t r = rng_.Below(1000);
    const char* verb = "Återbetalning ";
    if (r < 30) {
      amount -= amount / 3;  // part payment: the rest stays on the outlay
      verb = "Delbetalning utlägg ";
    } else if (r < 40) {
      amount += 5000;  // paid too much: the excess stays on the settlement
    } else if (r < 300) {
      verb = "Återbetalt utlägg ";
    }

    Line l(out_, opt_.Crlf);
    l.Next();
    char series = rng_.Chance(0.8) ? 'B' : 'A';
    verification(l.Next(), series, series == 'B' ? ++series_b_ : ++series_a_);
    date(l.Next(), doy);
    Out& text = l.Next();
    bool quoted = rng_.Chance(0.02);
    if (quoted) text.Put('"');
    text.Put(verb);
    for (size_t k = 0; k < named.size(); ++k) {
      if (k > 0) text.Put(", ");
      if (quoted) text.Put("\"\"");
      // A missing verification now and then: the reference settles nothing.
      verification(text, 'A', rng_.Chance(0.003) ? named[k].Number + 90000000 : named[k].Number);
      if (quoted) text.Put("\"\"");
    }
    if (quoted) text.Put('"');
    date(l.Next(), doy);
    l.Skip(3);
    l.Cell(unitSpelling(first.Unit));
    l.Cell("Personalkonto");
    amounts(l, amount, 0, saldo);
    l.Cell(rng_.Pick(kSigns));
    l.End();
  }

  const ExportOptions& opt_;
  Out& out_;
  Rng rng_;
  Calendar cal_;
  std::vector<std::pair<int64_t, std::string>> accounts_;
  std::vector<double> weights_;
  uint64_t series_a_ = 1000;
  uint64_t series_b_ = 0;
  int64_t total_debet_ = 0;
  int64_t total_kredit_ = 0;
};

}  // namespace

void WriteExport(const ExportOptions& options, const Sink& sink) {
  Out out(sink);
  Generator(options, out).Run();
  out.Flush();
}

std::string ExportText(const ExportOptions& options) {
  std::string text;
  text.reserve(options.Size + 4096);
  WriteExport(options, [&text](std::string_view piece) { text.append(piece); });
  return text;
}

}  // namespace bench
