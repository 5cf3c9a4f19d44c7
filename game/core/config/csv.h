#pragma once
// A small CSV reader for the spreadsheet export.
//
// Cells are separated by ","; records end at LF or CRLF. A cell that starts with '"' is quoted:
// it ends at the next lone '"', a doubled '""' stands for one quote, and commas and line breaks
// inside belong to the cell. A leading UTF-8 byte-order mark is dropped. Lines that are wholly
// empty are skipped. Text after a closing quote, or a quote that is never closed, is an error
// naming the line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

struct CsvRecord {
  int line = 0;  // 1-based line on which the record starts
  std::vector<std::string> cells;
};

// The records of `text`, or nullopt with `error` set.
std::optional<std::vector<CsvRecord>> ParseCsv(std::string_view text, std::string& error);

// One cell as written in CSV: quoted when it holds a comma, a quote, a line break or leading or
// trailing white space, or starts with a byte-order mark.
std::string CsvQuote(std::string_view cell);

}  // namespace game
