#include "report/ForcedRegister.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <string_view>

#include "platform/Cp1252.h"
#include "platform/Lib_UTIWIN2.h"
#include "platform/TextTrim.h"
#include "report/ArchiveDurability.h"
#include "records/ClsRs.h"
#include "records/Lib_AREA.h"
#include "records/Lib_GESBUF.h"
#include "records/Lib_GETVET.h"

namespace ctb {
namespace {

// As printf's "%03d".
std::string ThreeDigits(int v) {
  if (v < 0 || v > 999) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d", v);
    return buf;
  }
  const char text[3] = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                        static_cast<char>('0' + v % 10)};
  return std::string(text, 3);
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Reads the whole file; false when it is missing or unreadable.
bool ReadFile(const std::string& hostPath, std::string& out) {
  out.clear();
  if (hostPath.empty()) return false;
  const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st = {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  while (ok) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (!ok) out.clear();
  return ok;
}

std::string FolderOf(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? std::string() : hostPath.substr(0, slash);
}

// Parses bytes into a fresh document; true only when they parsed without error.
bool ParseInto(pugi::xml_document& doc, const std::string& bytes) {
  doc.reset();
  if (doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto)) return true;
  doc.reset();
  return false;
}

// Writes bytes over a file of oldSize bytes, cutting what is left beyond them.
bool WriteAll(int fd, const std::string& bytes, off_t oldSize) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return static_cast<off_t>(bytes.size()) >= oldSize || ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
}

// The file's own inode, made by this process's account with the mode a new file gets: it
// may be written over as a new file. size becomes its length.
bool Reusable(int fd, off_t& size) {
  struct stat st = {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid()) return false;
  size = st.st_size;
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return (st.st_mode & 07777) == (0666 & ~mask);
}

}  // namespace

// Writes the bytes into this process's spare beside the register and swaps the two names in one
// step, so that a reader finds the old register or the new one, never a part of either. The
// replaced register stays under the spare name and is written over by the next save: creating
// and freeing a file per record costs the file system far more than writing one, and one
// exchange costs less than the renames and link of a replacement that keeps a spare.
bool ForcedRegister::ReplaceFile(const std::string& hostPath, const std::string& bytes, bool sync) {
  const std::string& spare = SpareFor(hostPath);
  return WriteSpare(spare, bytes, sync) && Exchange(spare, hostPath);
}

bool ForcedRegister::WriteSpare(const std::string& spare, const std::string& bytes, bool sync) {
  int fd = open(spare.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  off_t oldSize = 0;
  if (fd >= 0 && !Reusable(fd, oldSize)) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    unlink(spare.c_str());
    fd = open(spare.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    oldSize = 0;
  }
  if (fd < 0) return false;
  // Synced before the exchange: after a power cut the register's name never finds the spare's
  // earlier bytes (another declaration's register) or a part of the new ones.
  bool ok = WriteAll(fd, bytes, oldSize) && (!sync || SyncFileData(fd));
  const int reason = errno;
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(spare.c_str());
    errno = reason;
  }
  return ok;
}

bool ForcedRegister::Exchange(const std::string& spare, const std::string& hostPath) {
  // Only a file is exchanged: anything else in its place is replaced, or refuses, as by rename.
  struct stat st = {};
  if (lstat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, hostPath.c_str(), RENAME_EXCHANGE) == 0)
    return true;
  // No register yet, or a file system that cannot exchange names: a plain replacement.
  if (rename(spare.c_str(), hostPath.c_str()) == 0) return true;
  unlink(spare.c_str());
  return false;
}

std::string ForcedRegister::SparePrefix() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
  std::string host;
  for (const char* c = name; *c && host.size() < 64; ++c)
    host += std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' ? *c : '_';
  return "COLORDATA." + host + ".";
}

// One spare per process and folder, named for the machine and the process: workstations that
// share the company folder never write into each other's spare.
const std::string& ForcedRegister::SpareFor(const std::string& hostPath) {
  const std::string folder = hostPath.substr(0, hostPath.rfind('/') + 1);
  if (folder != spareFolder_) {
    if (!spare_.empty()) unlink(spare_.c_str());
    char tail[64];
    std::snprintf(tail, sizeof tail, "%lld-%p.spare", static_cast<long long>(getpid()), static_cast<void*>(this));
    const std::string prefix = SparePrefix();
    spareFolder_ = folder;
    spare_ = folder + prefix + tail;
    RemoveSparesOfEndedProcesses(folder, prefix);
  }
  return spare_;
}

// The spares that runs on this machine killed before their end left behind.
void ForcedRegister::RemoveSparesOfEndedProcesses(const std::string& folder, const std::string& prefix) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < 6 ||
        name.compare(name.size() - 6, 6, ".spare") != 0)
      continue;
    const long long pid = std::strtoll(name.c_str() + prefix.size(), nullptr, 10);
    if (pid > 0 && pid <= std::numeric_limits<pid_t>::max() && pid != getpid() &&
        kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      unlink((folder + name).c_str());
  }
  closedir(dir);
}

ForcedRegister::~ForcedRegister() {
  if (!spare_.empty()) unlink(spare_.c_str());
}

namespace {

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

}  // namespace

ForcedRegister::ForcedRegister(const PathMap& paths, Lib_UTIWIN2& messages, MessageBoxSink& box)
    : paths_(paths), messages_(messages), box_(box) {}

std::string ForcedRegister::ForcedRegisterPath() const {
  const std::string number = declNumber_ ? declNumber_() : "";
  if (!AllDigits(number) || companyFolder_.empty()) return "";
  std::string folder = companyFolder_;
  if (folder.back() != '\\') folder += '\\';
  return folder + "COLORDATA" + number + ".XML";
}

bool ForcedRegister::LoadForcedRegister(bool withSnapshot) {
  const std::string winPath = ForcedRegisterPath();
  const std::string host = winPath.empty() ? "" : paths_.Host(winPath);
  snapshot_.reset();
  snapshotParsed_ = false;
  indexed_ = false;
  // Read again even when it holds what was saved last: another program may have changed it,
  // and a load drops the empty texts the entries in memory still hold.
  bool loaded = false;
  working_.reset();
  workingBuilt_ = false;
  useEntries_ = true;
  const std::string* held = host.empty() ? nullptr : Held(host);
  if (held) loadedBytes_ = *held;
  if (held || ReadFile(host, loadedBytes_)) {
    loaded = entries_.ParseSaved(loadedBytes_);
    if (!loaded) {
      loaded = ParseWorking();
      useEntries_ = !loaded || entries_.FromDocument(working_);
    }
  }
  if (!loaded) {
    loadedBytes_.clear();
    entries_.Clear();
  }
  loadedHost_ = loaded ? host : std::string();
  aheadByMark_ = false;
  snapshotWanted_ = withSnapshot && loaded;
  return loaded;
}

bool ForcedRegister::ParseWorking() { return ParseInto(working_, loadedBytes_); }

const pugi::xml_document& ForcedRegister::Working() const {
  // Built once per change: a tree handed out earlier stays valid while nothing changes.
  if (useEntries_ && !workingBuilt_) {
    entries_.ToDocument(working_);
    workingBuilt_ = true;
  }
  return working_;
}

// From here on the working register is the XML tree.
void ForcedRegister::LeaveEntries() {
  entries_.ToDocument(working_);
  entries_.Clear();
  useEntries_ = false;
  indexed_ = false;
}

const pugi::xml_document* ForcedRegister::Snapshot() const {
  if (!snapshotWanted_) return nullptr;
  if (!snapshotParsed_) {
    snapshotParsed_ = true;
    ParseInto(snapshot_, loadedBytes_);
  }
  return &snapshot_;
}

void ForcedRegister::RegisterForcedField(const ClsRs& record, int16_t iCampo) {
  RegisterForcedField(record.NumTabella(), iCampo);
}

void ForcedRegister::RegisterForcedField(int16_t iTab, int16_t iCampo) {
  const std::string value = fieldText_ ? fieldText_(iTab, iCampo) : "";
  RegisterValue(iTab, iCampo, value);
}

void ForcedRegister::IndexWorking() {
  index_.clear();
  indexed_ = true;
  for (pugi::xml_node table : working_.document_element().children()) {
    if (table.type() != pugi::node_element) continue;
    auto [it, added] = index_.try_emplace(table.name());
    if (!added) continue;  // only the first element of a name is ever looked up
    it->second.node = table;
  }
}

void ForcedRegister::RegisterValue(int16_t iTab, int16_t iCampo, const std::string& sValue) {
  const std::string t = "TAB" + ThreeDigits(iTab);
  const std::string f = "IP" + ThreeDigits(iCampo);
  // The merge compares the listed value with the field's text with its blanks cut.
  const std::string text = Cp1252ToUtf8(TrimBlanks(sValue));
  const std::string& from = sourceProcUtf8_;
  if (useEntries_) {
    if (RegisterEntries::IsPlain(text) && RegisterEntries::IsPlain(from)) {
      entries_.Set(t, f, text, from);
      workingBuilt_ = false;
      return;
    }
    LeaveEntries();
  }

  pugi::xml_node root = working_.document_element();
  if (root && std::string_view(root.name()) != "ROOT") {
    RegisterUnindexed(t, f, text, from);
    return;
  }
  if (!root) {
    root = working_.append_child("ROOT");
    index_.clear();
    indexed_ = true;
  }
  if (!indexed_) IndexWorking();

  auto [it, added] = index_.try_emplace(t);
  TableEntry& table = it->second;
  if (added) {
    table.node = root.append_child(t.c_str());
    table.fieldsIndexed = true;
  }
  if (!table.fieldsIndexed) {
    for (pugi::xml_node child : table.node.children())
      if (child.type() == pugi::node_element) table.fields[child.name()].push_back(child);
    table.fieldsIndexed = true;
  }
  std::vector<pugi::xml_node>& copies = table.fields[f];
  for (pugi::xml_node old : copies) table.node.remove_child(old);
  copies.clear();
  pugi::xml_node field = table.node.append_child(f.c_str());
  field.text().set(text.c_str());
  field.append_attribute("from").set_value(from.c_str());
  copies.push_back(field);
}

// A document whose element is not ROOT: earlier copies are looked for under ROOT only (there
// is none), the entry goes under the document element.
void ForcedRegister::RegisterUnindexed(const std::string& t, const std::string& f, const std::string& text,
                                       const std::string& from) {
  pugi::xml_node root = working_.document_element();
  pugi::xml_node table = root.child(t.c_str());
  if (!table) table = root.append_child(t.c_str());
  pugi::xml_node field = table.append_child(f.c_str());
  field.text().set(text.c_str());
  field.append_attribute("from").set_value(from.c_str());
}

bool ForcedRegister::SaveForcedRegister() {
  // Nothing was loaded and nothing recorded: there is no register to write.
  if (useEntries_ ? !entries_.HasRoot() : !working_.document_element()) return true;
  const std::string winPath = ForcedRegisterPath();
  bool saved = false;
  if (!winPath.empty()) {
    const std::string host = paths_.Host(winPath);
    StringWriter writer;
    Serialise(writer.out);
    // The file (or the save held for it) already holds these bytes: the declaration's lock
    // keeps other programs from changing it between the load and this save. Its stamp must
    // not be later than the control record's (a workstation whose clock is behind).
    const std::string loadedStamp = RootAttribute(loadedBytes_, kStampAttribute);
    const bool stampBehind = !archiveStamp_.empty() && loadedStamp > archiveStamp_;
    if (host == loadedHost_ && writer.out == loadedBytes_ && !stampBehind) return true;
    bool again = false;
    if (!archiveStamp_.empty() && RootAttribute(writer.out, kStampAttribute) != archiveStamp_) {
      SetRootAttribute(kStampAttribute, archiveStamp_);
      again = true;
    }
    // A register found ahead stays so until a unit stamps the declaration, as its stamp would.
    const bool staysAhead = aheadByMark_ && archiveStamp_.empty();
    const int64_t mark = holding_ && mark_ && !staysAhead ? mark_(host, true) : 0;
    if (mark > 0) {
      SetRootAttribute(kUnitAttribute, std::to_string(mark));
      again = true;
    }
    if (again) Serialise(writer.out);
    // A later load tells this register from one whose unit was lost by the archives' counter,
    // or else by its stamp, unless the control record held this second's stamp already, or the
    // unit updates a declaration without stamping it: then the archives must be on disk before
    // the register is written.
    const bool stampTells = archiveStamp_.empty() ? archiveStampAtLoad_.empty() : archiveStampAtLoad_ != archiveStamp_;
    if (mark <= 0 && !staysAhead && !stampTells) syncBeforeWriting_ = true;
    if (holding_) {
      Hold(host, std::move(writer.out));
      return true;
    }
    const bool sync = syncBeforeWriting_;
    syncBeforeWriting_ = false;
    saved = WriteDurably({{host, writer.out}}, sync) == 0;
  }
  if (!saved) WarnUnsaved();
  return saved;
}

void ForcedRegister::Serialise(std::string& out) {
  out.clear();
  StringWriter writer;
  if (useEntries_)
    entries_.Serialise(writer.out);
  else
    working_.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  out = std::move(writer.out);
}

void ForcedRegister::SetRootAttribute(const char* name, const std::string& value) {
  if (useEntries_) {
    entries_.SetRootAttribute(name, value);
    workingBuilt_ = false;
    return;
  }
  pugi::xml_node root = working_.document_element();
  pugi::xml_attribute a = root.attribute(name);
  if (!a) a = root.append_attribute(name);
  a.set_value(value.c_str());
}

std::string ForcedRegister::RootAttribute(const std::string& bytes, const char* name) {
  const size_t root = bytes.find("<ROOT");
  if (root == std::string::npos) return {};
  const size_t end = bytes.find('>', root);
  const std::string start = std::string(" ") + name + "=\"";
  const size_t at = bytes.find(start, root);
  if (at == std::string::npos || at > end) return {};
  const size_t value = at + start.size();
  const size_t valueEnd = bytes.find('"', value);
  return valueEnd == std::string::npos || valueEnd > end ? std::string() : bytes.substr(value, valueEnd - value);
}

bool ForcedRegister::DistrustIfAhead(const std::string& archiveStampNow) {
  archiveStampAtLoad_ = archiveStampNow;
  const std::string stamp = RootAttribute(loadedBytes_, kStampAttribute);
  const std::string unit = RootAttribute(loadedBytes_, kUnitAttribute);
  const int64_t archivesMark = !unit.empty() && mark_ && !loadedHost_.empty() ? mark_(loadedHost_, false) : 0;
  const bool markAhead = archivesMark >= 0 && !unit.empty() && std::strtoll(unit.c_str(), nullptr, 10) > archivesMark;
  const bool stampAhead = !stamp.empty() && stamp > archiveStampNow;
  aheadByMark_ = markAhead;
  if (!markAhead && !stampAhead) return false;
  snapshotWanted_ = false;
  snapshot_.reset();
  snapshotParsed_ = false;
  return true;
}

void ForcedRegister::WarnUnsaved() {
  if (!messages_.Suppressed) box_.Show(messages_.Title, PermissionWarningText(), kIconExclamation);
}

void ForcedRegister::Hold(const std::string& host, std::string bytes) {
  for (auto& [path, held] : held_)
    if (path == host) {
      held = std::move(bytes);
      return;
    }
  held_.emplace_back(host, std::move(bytes));
}

const std::string* ForcedRegister::Held(const std::string& host) const {
  for (const auto& [path, held] : held_)
    if (path == host) return &held;
  return nullptr;
}

bool ForcedRegister::PrepareHeld() {
  DropPrepared();
  for (size_t k = 0; k < held_.size(); ++k) {
    const auto& [host, bytes] = held_[k];
    // The first into the process's spare; any further one (a unit that saved several registers)
    // into a spare of its own, removed once exchanged.
    char tail[80];
    std::snprintf(tail, sizeof tail, "%lld-%p-%zu.spare", static_cast<long long>(getpid()), static_cast<void*>(this),
                  k);
    const std::string file = k == 0 ? SpareFor(host) : FolderOf(host) + "/" + SparePrefix() + tail;
    if (!WriteSpare(file, bytes, syncBeforeWriting_)) {
      const int reason = errno;
      DropPrepared();
      WarnUnsaved();
      errno = reason;
      return false;
    }
    prepared_.push_back({host, file});
  }
  return true;
}

void ForcedRegister::DropPrepared() {
  for (const PreparedSave& p : prepared_)
    if (p.file != spare_) unlink(p.file.c_str());
  prepared_.clear();
}

bool ForcedRegister::Put(const std::string& hostPath, const std::string& bytes, bool sync) {
  for (const PreparedSave& p : prepared_)
    if (p.host == hostPath) {
      const bool ok = Exchange(p.file, hostPath);
      if (ok && p.file != spare_) unlink(p.file.c_str());  // now the replaced register
      return ok;
    }
  return ReplaceFile(hostPath, bytes, sync);
}

void ForcedRegister::ReleaseSaves(bool write) {
  holding_ = false;
  std::vector<std::pair<std::string, std::string>> held;
  held.swap(held_);
  const bool sync = syncBeforeWriting_;
  syncBeforeWriting_ = false;
  if (write)
    for (size_t failed = WriteDurably(held, sync); failed > 0; --failed) WarnUnsaved();
  DropPrepared();
}

// The archives' commits reach the disk before the registers that describe them, and the
// registers' new names before the caller goes on: after a power cut a register is never ahead
// of the archives. One sync of each log and folder for all the registers of a unit.
size_t ForcedRegister::WriteDurably(const std::vector<std::pair<std::string, std::string>>& saves, bool sync) {
  if (!sync) {
    size_t failed = 0;
    for (const auto& [host, bytes] : saves) failed += Put(host, bytes, false) ? 0 : 1;
    return failed;
  }
  std::vector<std::string> folders;
  for (const auto& save : saves) {
    const std::string folder = FolderOf(save.first);
    bool known = false;
    for (const std::string& f : folders) known = known || f == folder;
    if (!known) folders.push_back(folder);
  }
  std::vector<std::string> unsynced;
  for (const std::string& folder : folders)
    if (!logSync_.SyncOpenLogs(folder)) unsynced.push_back(folder);
  size_t failed = 0;
  for (const auto& [host, bytes] : saves) {
    bool archivesDurable = true;
    for (const std::string& f : unsynced) archivesDurable = archivesDurable && f != FolderOf(host);
    // A register is not written ahead of archives whose commits may still be lost.
    if (!archivesDurable || !Put(host, bytes, true)) ++failed;
  }
  for (const std::string& folder : folders) SyncFolderEntries(folder);
  return failed;
}

void ForcedRegister::SetSourceProc(const std::string& text) {
  sourceProc_ = UpperCp1252(TrimBlanks(text));
  sourceProcUtf8_ = Cp1252ToUtf8(sourceProc_);
}

ForcedRegister::FieldTextFn ForcedRegister::AreaFieldText(Lib_AREA& area, Lib_GETVET& getvet, Lib_GESBUF& gesbuf) {
  return [&area, &getvet, &gesbuf](int16_t iTab, int16_t iCampo) {
    const int16_t saved = area.g_iTab;
    area.g_iTab = iTab;
    std::string text;
    if (getvet.GetFieldDesc(iTab, iCampo)) {
      double value = 0;
      gesbuf.BufReadField(value, text);
    }
    area.g_iTab = saved;
    return text;
  };
}

std::string ForcedRegister::PermissionWarningText() {
  return "Rilevata una mancanza di autorizzazioni nella scrittura su disco delle informazioni utili "
         "per la gestione della barratura \"Forza dati\".\n"
         "Verificare le autorizzazioni e ripetere il passaggio dati.";
}

}  // namespace ctb
