#include "cli/csv_record.h"

#include "text/utf8.h"

namespace cli {
namespace {

bool needsQuotes(std::string_view v) {
  if (v.empty()) return false;
  if (v == "\\.") return true;
  if (v.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  const text::Rune first = text::DecodeRune(v, 0);
  return first.Valid && text::IsSpace(first.CodePoint);
}

// Splits `s` into lines the way a CSV file is read: each line keeps its
// line feed, "\r\n" becomes "\n", and a "\r" that ends the text is dropped.
std::vector<std::string> csvLines(std::string_view s) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t nl = s.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? s.size() : nl + 1;
    std::string line(s.substr(pos, end - pos));
    if (nl == std::string_view::npos && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
      line.erase(line.size() - 2, 1);
    }
    lines.push_back(std::move(line));
    pos = end;
  }
  return lines;
}

// The length of the line end at the end of `line`: 1 for "\n", else 0.
std::size_t lineEnd(std::string_view line) { return (!line.empty() && line.back() == '\n') ? 1 : 0; }

}  // namespace

std::string WriteCsvRecord(const std::vector<std::string>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& v = values[i];
    if (!needsQuotes(v)) {
      out += v;
      continue;
    }
    out += '"';
    for (const char c : v) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

base::Result<std::vector<std::string>> ReadCsvRecord(std::string_view s) {
  const std::vector<std::string> lines = csvLines(s);
  std::size_t next = 0;
  while (next < lines.size() && lines[next].size() == lineEnd(lines[next])) ++next;
  if (next == lines.size()) return {{}, base::Fail("no record")};

  std::vector<std::string> values;
  std::string_view line = lines[next++];
  for (;;) {
    if (line.empty() || line[0] != '"') {
      // A bare value runs to the next comma or the line end.
      const std::size_t comma = line.find(',');
      const std::string_view value =
          comma == std::string_view::npos ? line.substr(0, line.size() - lineEnd(line)) : line.substr(0, comma);
      if (value.find('"') != std::string_view::npos) return {{}, base::Fail("bare \" in non-quoted field")};
      values.emplace_back(value);
      if (comma == std::string_view::npos) return {values, std::nullopt};
      line.remove_prefix(comma + 1);
      continue;
    }
    // A quoted value may run over several lines; "" stands for one quote.
    line.remove_prefix(1);
    std::string value;
    for (;;) {
      const std::size_t quote = line.find('"');
      if (quote == std::string_view::npos) {
        value.append(line);
        if (next == lines.size()) return {{}, base::Fail("extraneous or missing \" in quoted field")};
        line = lines[next++];
        continue;
      }
      value.append(line.substr(0, quote));
      line.remove_prefix(quote + 1);
      if (!line.empty() && line[0] == '"') {
        value += '"';
        line.remove_prefix(1);
      } else if (!line.empty() && line[0] == ',') {
        line.remove_prefix(1);
        values.push_back(std::move(value));
        break;
      } else if (line.size() == lineEnd(line)) {
        values.push_back(std::move(value));
        return {values, std::nullopt};
      } else {
        return {{}, base::Fail("extraneous or missing \" in quoted field")};
      }
    }
  }
}

}  // namespace cli
