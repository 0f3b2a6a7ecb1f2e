/*
 * Checks and reads the fixed-length export files of a transfer. CheckExportFiles maps the run's
 * export folder to a host folder, then checks each name of ExportFilesCheckOrder through
 * CheckExportFile. That finds the file, refuses a name with an extension, and refuses a file that
 * cannot be opened, is not regular, or is not a whole number of records plus two bytes, noting the
 * failure on the run. ExportFileReader later opens files through the same OpenExportFile and
 * returns one record per Next call.
 */
#include "driver/ExportFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "driver/DriverRun.h"
#include "platform/Lib_UTIWIN2.h"
#include "platform/PathMap.h"

namespace ctb {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNothingTransferred = "; no export file was transferred";

// Also reached when fstat failed: the mode is then the zeroed 0, which falls through to "not a
// regular file".
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// Size and last byte of an open regular file; false on a read error.
bool SizeAndLastByte(int fd, uint64_t& size, int& last) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  last = -1;
  // An empty file keeps last at -1 and still fits, since 0 is a multiple of any record length.
  if (size == 0) return true;
  unsigned char byte = 0;
  if (::pread(fd, &byte, 1, static_cast<off_t>(size - 1)) != 1) return false;
  last = byte;
  return true;
}

}  // namespace

// The order in which files are checked and their failures listed, not the order of their table
// numbers; each table number is what the record-length callback receives.
const std::vector<ExportFile>& ExportFilesCheckOrder() {
  static const std::vector<ExportFile> kFiles = {
      {"IMP-ANA", 801},  {"IMP-QUAC", 802}, {"IMP-QUAD", 803}, {"IMP-QUAF", 805}, {"IMP-QUAI", 808},
      {"IMP-QUAK", 809}, {"IMP-QUAL", 810}, {"IMP-QUAM", 811}, {"IMP-QUAN", 812}, {"IMP-QUAO", 813},
      {"IMP-QUAP", 814}, {"IMP-QUAQ", 815}, {"IMP-ACE", 816},  {"SP-ORD", 825},   {"SP-SEMPL", 827},
      {"IMP-QUAS", 826}, {"QUAT-SC", 837},  {"IMP-ALTR", 828}, {"IMP-ALTO", 829}, {"IMP-QUAV", 817},
      {"IMP-QUAJ", 818}, {"IRAP-SC", 832},  {"IRAP-SP", 833},  {"IMP-ALTL", 824}, {"IMP-ALTM", 820},
      {"IMP-ALTP", 821}, {"IMP-ALTC", 822}, {"IMP-ALTS", 804}, {"IMP-QUVF", 831}, {"ALTRI-OR", 840},
      {"IMP-IS", 841},   {"IMP-EROG", 842}, {"ALTRI-DT", 839},
  };
  return kFiles;
}

bool ExportLengthFits(uint64_t size, int lastByte, int32_t fileRecord) {
  if (fileRecord <= 0) return false;
  const uint64_t rest = size % static_cast<uint64_t>(fileRecord);
  // Example: record length 100 gives fileRecord 102; 2041 bytes leave rest 1, accepted only when
  // that last byte is 26, the end-of-file mark.
  return rest == 0 || (rest == 1 && lastByte == 26);
}

int OpenExportFile(const std::string& hostPath, std::string& problem) {
  problem.clear();
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    problem = std::string("cannot be opened (") + std::strerror(errno) + ")";
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = "is " + KindOf(st.st_mode) + ", not a regular file";
    ::close(fd);
    return -1;
  }
  // Reads after this block normally; if F_GETFL fails, the descriptor stays non-blocking.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::string CheckExportFile(const PathMap& paths, Lib_UTIWIN2& messages, const std::string& folder,
                            const std::string& name, int32_t recordLength, int& fileCheck) {
  const fs::path dir = paths.Host(folder);
  // The first file named name + "." + anything, or name itself (the pattern "name.*" of the
  // original matches both).
  std::error_code ec;
  std::string found;
  // A listing error stops the scan early. The smallest matching name wins, so with "IMP-ANA" and
  // "IMP-ANA.TXT" both present the bare name is found and passes; "IMP-ANAX" never matches.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry == name || (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                          entry[name.size()] == '.')) {
      if (found.empty() || entry < found) found = entry;
    }
  }
  // A missing file is no failure here and leaves fileCheck as it was.
  if (found.empty()) return {};
  if (found.find('.') != std::string::npos) {
    fileCheck = kFileWithExtension;
    return "export file " + folder + found + ": the name has an extension" + kNothingTransferred;
  }
  const std::string winPath = folder + name;
  std::string problem;
  const int fd = OpenExportFile((dir / name).string(), problem);
  uint64_t size = 0;
  int last = -1;
  const bool read = fd >= 0 && SizeAndLastByte(fd, size, last);
  if (fd >= 0) ::close(fd);
  if (fd < 0 || !read) {
    // An empty problem means the open worked but fstat or pread failed, so errno comes from those.
    if (problem.empty()) problem = std::string("cannot be read (") + std::strerror(errno) + ")";
    fileCheck = kFileWrongLength;
    // Picks the box text by matching the wording OpenExportFile puts in problem.
    const bool irregular = problem.find("not a regular file") != std::string::npos;
    messages.ShowText("Il file " + winPath + (irregular ? " non \xE8 un file regolare" : " non pu\xF2 essere letto") +
                          ": trasferimento non eseguito.",
                      48);
    return "export file " + winPath + " (" + (dir / name).string() + ") " + problem + kNothingTransferred;
  }
  if (!ExportLengthFits(size, last, recordLength + 2)) {
    fileCheck = kFileWrongLength;
    // The box says what the catalogue says, with the bare name; the run's list of failures,
    // printed after it, names the folder as for the other refused files.
    messages.ShowMessage(95147, name);
    return "export file " + winPath + " (" + (dir / name).string() + "): its " + std::to_string(size) +
           " bytes are not a whole number of " + std::to_string(recordLength + 2) + "-byte records" +
           kNothingTransferred;
  }
  return {};
}

int CheckExportFiles(const PathMap& paths, Lib_UTIWIN2& messages, DriverRun& run,
                     const std::function<int32_t(int16_t table)>& recordLength) {
  // Each refused file overwrites fileCheck, so it ends as the kind of the last refusal. Folder
  // failures return kFilesUsable and rely on the note in the run's Failures.
  int fileCheck = kFilesUsable;
  const std::string folder = run.SourceFile("");
  const std::string host = paths.Host(folder);
  std::error_code ec;
  if (host.empty()) {
    run.NoteFailure("export folder " + folder + ": drive " + folder.substr(0, 1) +
                    ": has no folder in the machine profile; nothing was transferred");
    return fileCheck;
  }
  if (!fs::is_directory(host, ec)) {
    run.NoteFailure("export folder " + folder + " (" + host + ") " +
                    (fs::exists(host, ec) ? "is not a folder" : "does not exist") + "; nothing was transferred");
    return fileCheck;
  }
  // Every file is checked even after a refusal, so all refusals are listed in one run.
  for (const ExportFile& f : ExportFilesCheckOrder()) {
    std::string failure = CheckExportFile(paths, messages, folder, f.name, recordLength(f.table), fileCheck);
    if (!failure.empty()) run.NoteFailure(failure);
  }
  return fileCheck;
}

ExportFileReader::ExportFileReader(const std::string& hostPath, int32_t recordLength) : length_(recordLength) {
  std::string problem;
  fd_ = OpenExportFile(hostPath, problem);
  // Room for one record and its two trailing bytes; a length of zero or less leaves two bytes, and
  // Next then returns false.
  buffer_.resize(static_cast<size_t>(recordLength > 0 ? recordLength : 0) + 2);
}

ExportFileReader::~ExportFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool ExportFileReader::Next(std::string& record) {
  if (fd_ < 0 || length_ <= 0) return false;
  size_t got = 0;
  // Loops over short reads and retries on EINTR; a remainder shorter than a full record, such as a
  // lone end-of-file mark, ends reading.
  while (got < buffer_.size()) {
    const ssize_t n = ::read(fd_, buffer_.data() + got, buffer_.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the end, or a shorter remainder such as the end-of-file mark
    got += static_cast<size_t>(n);
  }
  // Keeps the record without its two trailing bytes and turns NUL bytes into spaces.
  record.assign(buffer_.data(), static_cast<size_t>(length_));
  for (char& c : record)
    if (c == '\0') c = ' ';
  ++count_;
  return true;
}

}  // namespace ctb
