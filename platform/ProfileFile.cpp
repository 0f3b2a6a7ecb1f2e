/*
 * Reads and edits INI-style profile text. Keys and section names compare case-insensitively
 * through the Windows-1252 upper-case table, blanks around names are ignored, and values lose one
 * pair of matching quotes. Every query splits the whole text into lines afresh, finds the first
 * section with the name and searches only its body, up to the next header. Set edits the bytes in
 * place, keeping the file's line ending and every other line as it was. The file functions read
 * the whole file, apply one change and replace the file through a temporary file and a rename; the
 * PathMap variants first turn a Windows path into a host path.
 */
#include "platform/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Cp1252.h"
#include "platform/TextTrim.h"

namespace ctb {
namespace {

// One line of the text: [begin, end) is its content, next the start of the following line.
struct Line {
  size_t begin, end, next;
};

std::vector<Line> SplitLines(const std::string& s) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t nl = s.find('\n', pos);
    size_t next = nl == std::string::npos ? s.size() : nl + 1;
    size_t end = nl == std::string::npos ? s.size() : nl;
    // A CRLF ending leaves its CR outside the content, so "a=1\r\n" gives content "a=1".
    if (end > pos && s[end - 1] == '\r') --end;
    lines.push_back({pos, end, next});
    pos = next;
  }
  return lines;
}

constexpr std::string_view kSpaceOrTab = " \t";  // the blanks of a profile line

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperCp1252(a[i]) != UpperCp1252(b[i])) return false;
  return true;
}

std::string_view Content(const std::string& s, const Line& line) {
  return std::string_view(s).substr(line.begin, line.end - line.begin);
}

// Section name of a "[name]" line; nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view content) {
  // A header may be indented; text after "]" is ignored, and a "[" without "]" takes the rest of
  // the line as the name.
  std::string_view t = TrimView(content, kSpaceOrTab);
  if (t.empty() || t.front() != '[') return std::nullopt;
  t.remove_prefix(1);
  size_t close = t.find(']');
  if (close != std::string_view::npos) t = t.substr(0, close);
  return TrimView(t, kSpaceOrTab);
}

// Key of a "key=value" line, and the offset of its "=" within the line; nullopt otherwise.
std::optional<std::pair<std::string_view, size_t>> KeyOf(std::string_view content) {
  // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c"; a line without "=" is
  // no entry.
  size_t eq = content.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return std::make_pair(TrimView(content.substr(0, eq), kSpaceOrTab), eq);
}

std::string Unquote(std::string_view v) {
  v = TrimView(v, kSpaceOrTab);
  // Only quotes that match at both ends go: "x" in double quotes gives x, while a value opened by
  // one kind of quote and closed by the other stays as it is.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v.remove_prefix(1);
    v.remove_suffix(1);
  }
  return std::string(v);
}

// Index range [first, last) of the body lines of the first section named `section`; the
// header line is first-1. nullopt when there is no such section.
std::optional<std::pair<size_t, size_t>> FindSection(const std::string& s,
                                                     const std::vector<Line>& lines,
                                                     std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    auto name = SectionName(Content(s, lines[i]));
    // Only the first section with the name counts; a later section of the same name is never read
    // or written.
    if (!name || !SameName(*name, TrimView(section, kSpaceOrTab))) continue;
    size_t j = i + 1;
    while (j < lines.size() && !SectionName(Content(s, lines[j]))) ++j;
    return std::make_pair(i + 1, j);
  }
  return std::nullopt;
}

std::string LineEnding(const std::string& s) {
  size_t nl = s.find('\n');
  if (nl == std::string::npos) return "\r\n";  // the Windows convention for a new file
  // The first line break decides the ending of every line added.
  return nl > 0 && s[nl - 1] == '\r' ? "\r\n" : "\n";
}

bool HasLineBreak(std::string_view s) {
  return s.find('\n') != std::string_view::npos || s.find('\r') != std::string_view::npos;
}

std::string Cut(std::string s, size_t bufferSize) {
  // One byte of the buffer is kept for a terminator: size 5 keeps 4 characters, size 0 none.
  size_t room = bufferSize == 0 ? 0 : bufferSize - 1;
  if (s.size() > room) s.resize(room);
  return s;
}

}  // namespace

std::optional<std::string> ProfileText::Value(std::string_view section, std::string_view key) const {
  std::vector<Line> lines = SplitLines(bytes_);
  auto range = FindSection(bytes_, lines, section);
  if (!range) return std::nullopt;
  for (size_t i = range->first; i < range->second; ++i) {
    std::string_view content = Content(bytes_, lines[i]);
    auto k = KeyOf(content);
    // The first key with the name wins; the value is everything after its "=", trimmed and
    // unquoted.
    if (k && SameName(k->first, TrimView(key, kSpaceOrTab))) return Unquote(content.substr(k->second + 1));
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> ProfileText::Entries(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<Line> lines = SplitLines(bytes_);
  auto range = FindSection(bytes_, lines, section);
  if (!range) return out;
  for (size_t i = range->first; i < range->second; ++i) {
    std::string_view content = Content(bytes_, lines[i]);
    auto k = KeyOf(content);
    // Lines with an empty key, such as "=x", are skipped, as are lines without "=".
    if (k && !k->first.empty())
      out.emplace_back(std::string(k->first), Unquote(content.substr(k->second + 1)));
  }
  return out;
}

bool ProfileText::HasSection(std::string_view section) const {
  return FindSection(bytes_, SplitLines(bytes_), section).has_value();
}

bool ProfileText::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = TrimView(section, kSpaceOrTab);
  key = TrimView(key, kSpaceOrTab);
  // Text that would break the line structure is refused: a line break anywhere, "]" in the
  // section, "=" in the key, or a key starting with "[", which would read back as a header.
  if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) ||
      HasLineBreak(value) || section.find(']') != std::string_view::npos ||
      key.find('=') != std::string_view::npos || key.front() == '[')
    return false;
  const std::string eol = LineEnding(bytes_);
  const std::string entry = std::string(key) + "=" + std::string(value);
  std::vector<Line> lines = SplitLines(bytes_);
  auto range = FindSection(bytes_, lines, section);
  if (!range) {
    // A new section goes at the end, after a line break when the text lacks a final one.
    if (!bytes_.empty() && bytes_.back() != '\n') bytes_ += eol;
    bytes_ += "[" + std::string(section) + "]" + eol + entry + eol;
    return true;
  }
  size_t lastContent = range->first - 1;  // the header when the section is empty
  for (size_t i = range->first; i < range->second; ++i) {
    std::string_view content = Content(bytes_, lines[i]);
    auto k = KeyOf(content);
    if (k && SameName(k->first, key)) {
      // Only the text after "=" is replaced; the key's own spelling and everything before "=" stay
      // as they were.
      size_t from = lines[i].begin + k->second + 1;
      bytes_.replace(from, lines[i].end - from, value);
      return true;
    }
    // Blank lines are not tracked, so a new entry goes right after the section's last non-blank
    // line, ahead of the blank lines before the next section.
    if (!TrimView(content, kSpaceOrTab).empty()) lastContent = i;
  }
  const Line& after = lines[lastContent];
  std::string insert = entry + eol;
  if (after.next == after.end) insert = eol + insert;  // last line of a file without a final break
  bytes_.insert(after.next, insert);
  return true;
}

bool ReadWholeFile(const std::string& hostFile, std::string& bytes) {
  std::error_code ec;
  // Only a regular file is read; a folder, a missing file and an empty path all count as
  // unreadable.
  if (hostFile.empty() || !std::filesystem::is_regular_file(hostFile, ec)) return false;
  std::ifstream in(hostFile, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  bytes = buffer.str();
  return true;
}

std::string ReadProfileString(const std::string& hostFile, std::string_view section,
                              std::string_view key, std::string_view defaultValue,
                              size_t bufferSize) {
  std::string bytes;
  if (ReadWholeFile(hostFile, bytes)) {
    // A key that is present returns its value even when empty; only a missing file, section or key
    // falls back on the default.
    if (auto v = ProfileText(std::move(bytes)).Value(section, key)) return Cut(*v, bufferSize);
  }
  return Cut(TrimRightBlanks(defaultValue, kSpaceOrTab), bufferSize);
}

bool WriteProfileString(const std::string& hostFile, std::string_view section,
                        std::string_view key, std::string_view value) {
  namespace fs = std::filesystem;
  if (hostFile.empty()) return false;
  std::error_code ec;
  fs::path target = hostFile;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    target = fs::canonical(target, ec);  // the link stays, its file is written
    if (ec) return false;
  }
  std::string bytes;
  mode_t mode = 0666;
  bool exists = fs::exists(target, ec);
  if (exists) {
    struct stat st {};
    // An existing target must be a regular file the process may write; its permission bits carry
    // over to the new file.
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::access(target.c_str(), W_OK) != 0) return false;  // a read-only file stays as it is
    if (!ReadWholeFile(target.string(), bytes)) return false;
    mode = st.st_mode & 07777;
  } else {
    // A new file gets 0666 less the umask, which is read by setting it and putting it back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ProfileText text(std::move(bytes));
  if (!text.Set(section, key, value)) return false;

  // Written beside the file and renamed over it, so a failure never leaves half a file.
  std::string temp = target.string() + ".XXXXXX";
  // The temporary file lies beside the target, so the rename stays within one file system.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  const std::string& out = text.Bytes();
  size_t done = 0;
  bool ok = true;
  while (ok && done < out.size()) {
    ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    // An interrupted write is retried; a zero or negative return ends the loop as a failure.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // fchmod gives the new file the intended mode, and fsync puts the bytes on disk before the
  // rename makes them visible.
  ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // The descriptor is closed even after a failure, and a failing close fails the write.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  // On any failure the temporary file is removed and the original file stays as it was.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

std::string GetPrivateProfileString(const PathMap& paths, std::string_view section,
                                    std::string_view key, std::string_view defaultValue,
                                    size_t bufferSize, std::string_view winFile) {
  // An unmapped drive gives an empty host path, which reads as a missing file, so the default is
  // returned.
  return ReadProfileString(paths.Host(winFile), section, key, defaultValue, bufferSize);
}

bool WritePrivateProfileString(const PathMap& paths, std::string_view section,
                               std::string_view key, std::string_view value,
                               std::string_view winFile) {
  // An unmapped drive gives an empty host path, which WriteProfileString refuses.
  return WriteProfileString(paths.Host(winFile), section, key, value);
}

}  // namespace ctb
