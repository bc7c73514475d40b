#include "cmd/print.h"

#include <charconv>
#include <iterator>

namespace cmd {

namespace {

// A piece goes out once it holds this much. Between two looks at its size
// at most kSlack bytes other than texts are added (a verification of 27
// bytes, an amount of 22, the labels), so its room never grows.
constexpr std::size_t kPiece = std::size_t{64} << 10;
constexpr std::size_t kSlack = 256;

// The faults' descriptions lie apart, in the order of their lines: the
// one of a fault this far ahead is asked for while a fault is written.
constexpr std::size_t kAhead = 8;

void prefetchDescriptionAhead(std::span<const process::FaultyOutlay> faults, std::size_t i) {
  if (i + kAhead < faults.size()) types::PrefetchTexts(faults[i + kAhead].Row);
}

}  // namespace

void AppendAmount(std::string& out, int64_t hundredths) {
  // The magnitude in unsigned arithmetic, so INT64_MIN has one too.
  uint64_t magnitude = static_cast<uint64_t>(hundredths);
  if (hundredths < 0) {
    out += '-';
    magnitude = 0 - magnitude;
  }
  char whole[20];  // UINT64_MAX / 100 has 18 digits
  const std::to_chars_result r = std::to_chars(std::begin(whole), std::end(whole), magnitude / 100);
  out.append(std::begin(whole), r.ptr);
  out += '.';
  const auto cents = static_cast<char>(magnitude % 100);
  out += static_cast<char>('0' + cents / 10);
  out += static_cast<char>('0' + cents % 10);
}

std::string UnitBlockBuffer() {
  std::string buffer;
  buffer.reserve(kPiece + kSlack);
  return buffer;
}

void WriteUnitBlock(std::string_view unit, std::span<const process::FaultyOutlay> faults,
                    const std::function<void(std::string_view)>& write) {
  std::string buffer = UnitBlockBuffer();
  WriteUnitBlock(unit, faults, buffer, write);
}

void WriteUnitBlock(std::string_view unit, std::span<const process::FaultyOutlay> faults, std::string& out,
                    const std::function<void(std::string_view)>& write) {
  out.clear();
  auto flush = [&] {
    if (!out.empty()) write(out);
    out.clear();
  };
  // Room for kSlack more bytes.
  auto room = [&] {
    if (out.size() >= kPiece) flush();
  };
  // A text that does not fit goes out as it is, after what came before it.
  auto text = [&](std::string_view s) {
    if (out.size() + s.size() <= kPiece) {
      out += s;
      return;
    }
    flush();
    write(s);
  };
  text("----- Faulty verifications in ");
  text(unit);
  text(" -----\n");
  for (std::size_t i = 0; i < faults.size(); ++i) {
    prefetchDescriptionAhead(faults, i);
    const process::FaultyOutlay& f = faults[i];
    room();
    f.Row.Verification.AppendTo(out);
    out += " - ";
    text(f.Row.Description());
    room();
    out += "\ndebet left: ";
    AppendAmount(out, f.Row.Debet);
    out += "\nkredit left: ";
    AppendAmount(out, f.Row.Kredit);
    out += '\n';
    if (!f.ContributingVerifications.empty()) {
      out += "contributing verifications: [";
      bool first = true;
      for (const types::Verification& v : f.ContributingVerifications) {
        room();
        if (!first) out += ' ';
        first = false;
        v.AppendTo(out);
      }
      room();
      out += "]\n";
    }
    out += '\n';
  }
  room();
  out += '\n';
  flush();
}

void AppendUnitBlock(std::string& out, std::string_view unit, const std::vector<process::FaultyOutlay>& faults) {
  WriteUnitBlock(unit, faults, [&out](std::string_view piece) { out += piece; });
}

}  // namespace cmd
