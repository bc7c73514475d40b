#include "cmd/print.h"

namespace cmd {

void AppendAmount(std::string& out, int64_t hundredths) {
  // The magnitude in unsigned arithmetic, so INT64_MIN has one too.
  uint64_t magnitude = static_cast<uint64_t>(hundredths);
  if (hundredths < 0) {
    out += '-';
    magnitude = 0 - magnitude;
  }
  out += std::to_string(magnitude / 100);
  out += '.';
  const auto cents = static_cast<char>(magnitude % 100);
  out += static_cast<char>('0' + cents / 10);
  out += static_cast<char>('0' + cents % 10);
}

void AppendUnitBlock(std::string& out, std::string_view unit,
                     const std::vector<process::FaultyOutlay>& faults) {
  out += "----- Faulty verifications in ";
  out += unit;
  out += " -----\n";
  for (const process::FaultyOutlay& f : faults) {
    out += f.Row.Verification.String();
    out += " - ";
    out += f.Row.Description;
    out += "\ndebet left: ";
    AppendAmount(out, f.Row.Debet);
    out += "\nkredit left: ";
    AppendAmount(out, f.Row.Kredit);
    out += '\n';
    if (!f.ContributingVerifications.empty()) {
      out += "contributing verifications: [";
      for (std::size_t i = 0; i < f.ContributingVerifications.size(); ++i) {
        if (i > 0) out += ' ';
        out += f.ContributingVerifications[i].String();
      }
      out += "]\n";
    }
    out += '\n';
  }
  out += '\n';
}

}  // namespace cmd
