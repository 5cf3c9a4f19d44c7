#include "game/core/config/csv.h"

namespace game {

std::optional<std::vector<CsvRecord>> ParseCsv(std::string_view text, std::string& error) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<CsvRecord> records;
  CsvRecord current;
  std::string cell;
  int line = 1;
  current.line = 1;
  bool recordHasContent = false;  // anything at all on the record's lines (a comma counts)
  size_t i = 0;
  const size_t n = text.size();

  auto endRecord = [&](int nextLine) {
    current.cells.push_back(std::move(cell));
    cell.clear();
    if (recordHasContent) records.push_back(std::move(current));
    current = CsvRecord{};
    current.line = nextLine;
    recordHasContent = false;
  };

  while (i < n) {
    char c = text[i];
    if (c == '"' && cell.empty()) {
      // A quoted cell, starting at the beginning of the cell.
      recordHasContent = true;
      int startLine = line;
      ++i;
      bool closed = false;
      while (i < n) {
        char q = text[i];
        if (q == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            cell.push_back('"');
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        if (q == '\n') ++line;
        cell.push_back(q);
        ++i;
      }
      if (!closed) {
        error = "line " + std::to_string(startLine) + ": a quoted cell is never closed";
        return std::nullopt;
      }
      // After the closing quote: a separator, a line end or the end of the text.
      if (i < n && text[i] != ',' && text[i] != '\n' && !(text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') &&
          !(text[i] == '\r' && i + 1 == n)) {
        error = "line " + std::to_string(line) + ": text after a closing quote";
        return std::nullopt;
      }
      if (i < n && text[i] == ',') {
        current.cells.push_back(std::move(cell));
        cell.clear();
        ++i;
      }
      continue;
    }
    if (c == ',') {
      recordHasContent = true;
      current.cells.push_back(std::move(cell));
      cell.clear();
      ++i;
      continue;
    }
    if (c == '\r' && i + 1 < n && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (c == '\r' && i + 1 == n) {
      ++i;
      continue;
    }
    if (c == '\n') {
      ++line;
      endRecord(line);
      ++i;
      continue;
    }
    recordHasContent = true;
    cell.push_back(c);
    ++i;
  }
  endRecord(line);
  return records;
}

std::string CsvQuote(std::string_view cell) {
  // A cell that starts with a byte-order mark is quoted too: as a file's first cell the reader
  // would drop its mark as the file's own.
  bool quote =
      cell.find_first_of(",\"\r\n") != std::string_view::npos || cell.substr(0, 3) == "\xEF\xBB\xBF" ||
      (!cell.empty() && (cell.front() == ' ' || cell.back() == ' ' || cell.front() == '\t' || cell.back() == '\t'));
  if (!quote) return std::string(cell);
  std::string out = "\"";
  for (char c : cell) {
    if (c == '"')
      out += "\"\"";
    else
      out.push_back(c);
  }
  out += "\"";
  return out;
}

}  // namespace game
