// Reading back what a run wrote, for the tests that compare runs: files as bytes or lines, the
// cells of a change-list row, and the rows without what depends on the clock.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/ChangeSummary.h"

namespace ctb::testing {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of a text file without their line ends (LF or CRLF).
inline std::vector<std::string> TextLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadBytes(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The cells of one change-list row.
inline std::vector<std::string> Split(const std::string& row) {
  const std::vector<std::vector<std::string>> rows = CsvRows(row);
  return rows.empty() ? std::vector<std::string>{""} : rows.front();
}

// The rows of a change list without the values of the control records (table 88), whose
// stamps carry the time of the run, and without the rows of the last transfer's time (field
// 63), which changes or not depending on the second a run ends in.
inline std::vector<std::string> WithoutStampTime(std::vector<std::string> rows) {
  std::erase_if(rows, [](const std::string& row) {
    const std::vector<std::string> c = Split(row);
    return c.size() > 5 && c[3] == "88" && c[5] == "63";
  });
  for (std::string& row : rows) {
    const std::vector<std::string> c = Split(row);
    if (c.size() > 5 && c[3] == "88") row = c[0] + ";" + c[1] + ";" + c[2] + ";88;" + c[4] + ";" + c[5];
  }
  return rows;
}

}  // namespace ctb::testing
