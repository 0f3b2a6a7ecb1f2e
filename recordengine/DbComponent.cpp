#include "recordengine/DbComponent.h"

#include <pugixml.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace ctb {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Attribute of an element by name without regard to case; empty when absent.
std::string Attribute(const pugi::xml_node& node, const char* name) {
  for (const auto& a : node.attributes()) {
    if (Upper(a.name()) == name) return a.value();
  }
  return {};
}

int32_t Number(const std::string& text) {
  try {
    return text.empty() ? 0 : static_cast<int32_t>(std::stol(text));
  } catch (...) {
    return 0;
  }
}

// "T001.005" -> table 1, field 5.
bool ParseFieldId(const std::string& id, int& table, int& field) {
  if (id.size() != 8 || (id[0] != 'T' && id[0] != 't') || id[4] != '.') return false;
  for (int i : {1, 2, 3, 5, 6, 7}) {
    if (!std::isdigit(static_cast<unsigned char>(id[i]))) return false;
  }
  table = std::stoi(id.substr(1, 3));
  field = std::stoi(id.substr(5, 3));
  return true;
}

std::string TableName(int16_t iTab) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "T%03d", static_cast<int>(iTab));
  return buf;
}

std::string SqlLiteral(const DbValue& v) {
  if (std::holds_alternative<int64_t>(v)) return std::to_string(std::get<int64_t>(v));
  if (std::holds_alternative<double>(v)) return std::to_string(std::get<double>(v));
  if (std::holds_alternative<std::string>(v)) {
    std::string out = "'";
    for (char c : std::get<std::string>(v)) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  return "NULL";
}

const char* Comparison(int16_t code) {
  switch (code) {
    case 1: return " <> ";
    case 2: return " > ";
    case 3: return " >= ";
    case 4: return " < ";
    case 5: return " <= ";
    case 6: return " LIKE ";
    default: return " = ";
  }
}

class FileColumns : public SQLHelperSelectColumns {
 public:
  void AddColumn(const std::string& strTabella, const std::string& strNomeCampo) override {
    columns.push_back(strTabella.empty() ? strNomeCampo : strTabella + "." + strNomeCampo);
  }
  std::vector<std::string> columns;
};

// Statement text for the file back end. The files hold one archive each, so the statement is
// only descriptive: counts are answered from the table's file.
class FileSqlBuilder : public SQLHelperObject {
 public:
  FileSqlBuilder(std::string table, bool distinct, int16_t top, std::shared_ptr<SQLHelperSelectColumns> columns)
      : table_(std::move(table)), distinct_(distinct), top_(top), columns_(std::move(columns)) {}

  void AddConfCampoValore(const std::string& strOperatore, const std::string& strTabella,
                          const std::string& strNomeCampo, int16_t intConfronto, const DbValue& objValore) override {
    AddConfCampoValore_2(strOperatore, strTabella, strNomeCampo, intConfronto, objValore, "");
  }
  void AddConfCampoValore_2(const std::string& strOperatore, const std::string& strTabella,
                            const std::string& strNomeCampo, int16_t intConfronto, const DbValue& objValore,
                            const std::string& strOpChiusura) override {
    if (!where_.empty() || !Trim(strOperatore).empty()) where_ += " " + Trim(strOperatore) + " ";
    where_ += (strTabella.empty() ? "" : strTabella + ".") + strNomeCampo + Comparison(intConfronto) +
              SqlLiteral(objValore);
    if (!strOpChiusura.empty()) where_ += " " + strOpChiusura;
  }
  void Count(bool bolCount) override { count_ = bolCount; }
  std::string CreateSQL() override {
    std::string what = "*";
    if (auto* cols = dynamic_cast<FileColumns*>(columns_.get()); cols && !cols->columns.empty()) {
      what.clear();
      for (const auto& c : cols->columns) what += (what.empty() ? "" : ", ") + c;
    }
    std::string sql = "SELECT ";
    if (distinct_) sql += "DISTINCT ";
    sql += count_ ? "COUNT(*)" : what;
    sql += " FROM " + table_;
    if (!where_.empty()) sql += " WHERE " + Trim(where_);
    if (top_ > 0) sql += " LIMIT " + std::to_string(top_);
    return sql;
  }

 private:
  std::string table_;
  bool distinct_;
  int16_t top_;
  std::shared_ptr<SQLHelperSelectColumns> columns_;
  std::string where_;
  bool count_ = false;
};

}  // namespace

DbComponent::DbComponent(const PathMap& paths) : paths_(paths) {}

template <class Fn>
int16_t DbComponent::Guarded(int16_t failure, Fn&& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    textErrorSql_ = e.what();
    return failure;
  }
}

DbComponent::~DbComponent() {
  backend_.CloseAll();
  if (unitLockFd_ >= 0) ::close(unitLockFd_);
}

bool DbComponent::Initialize(const std::string& strRoot, const std::string&, const std::string&) {
  // The record-manager files need nothing from the descriptor sets: files are created from the
  // creation buffers the program builds and located through its file catalogue.
  root_ = strRoot;
  return true;
}

int16_t DbComponent::Record(int operation, int16_t Op, std::string& PosBlk, std::string& DataBuf,
                            int32_t& DataLen, std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum) {
  const int16_t status =
      backend_.Call(BtrRequest::For(operation, Op), PosBlk, DataBuf, DataLen, KeyBuf, KeyLen, KeyNum);
  textErrorSql_ = backend_.LastError();
  if (Trace) Trace({operation, ILIN(), status, PosBlk, DataBuf, KeyBuf, KeyNum});
  return status;
}

#define CTB_BTR_FORWARD(name, operation)                                                              \
  int16_t DbComponent::name(int16_t Op, std::string& PosBlk, std::string& DataBuf, int32_t& DataLen,  \
                            std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum) {                   \
    return Record(operation, Op, PosBlk, DataBuf, DataLen, KeyBuf, KeyLen, KeyNum);                   \
  }
CTB_BTR_FORWARD(MyBtrCall_Close, btrop::kClose)
CTB_BTR_FORWARD(MyBtrCall_Insert, btrop::kInsert)
CTB_BTR_FORWARD(MyBtrCall_Update, btrop::kUpdate)
CTB_BTR_FORWARD(MyBtrCall_Delete, btrop::kDelete)
CTB_BTR_FORWARD(MyBtrCall_GetEqual, btrop::kGetEqual)
CTB_BTR_FORWARD(MyBtrCall_GetNext, btrop::kGetNext)
CTB_BTR_FORWARD(MyBtrCall_GetPrevious, btrop::kGetPrevious)
CTB_BTR_FORWARD(MyBtrCall_GetGreater, btrop::kGetGreater)
CTB_BTR_FORWARD(MyBtrCall_GetGreaterOrEqual, btrop::kGetGreaterOrEqual)
CTB_BTR_FORWARD(MyBtrCall_GetLessThan, btrop::kGetLessThan)
CTB_BTR_FORWARD(MyBtrCall_GetLessOrEqual, btrop::kGetLessOrEqual)
CTB_BTR_FORWARD(MyBtrCall_GetFirst, btrop::kGetFirst)
CTB_BTR_FORWARD(MyBtrCall_GetLast, btrop::kGetLast)
CTB_BTR_FORWARD(MyBtrCall_GetPosition, btrop::kGetPosition)
CTB_BTR_FORWARD(MyBtrCall_GetDirect, btrop::kGetDirect)
CTB_BTR_FORWARD(MyBtrCall_Unlock, btrop::kUnlock)
CTB_BTR_FORWARD(MyBtrCall_GetNextExt, btrop::kGetNextExtended)
CTB_BTR_FORWARD(MyBtrCall_InsertExt, btrop::kInsertExtended)
#undef CTB_BTR_FORWARD

bool DbComponent::LockUnits() {
  if (unitLockFd_ < 0) {
    const int16_t declFile = catalog_.FileOfTable ? catalog_.FileOfTable(1) : int16_t{0};
    const std::string host = declFile > 0 ? HostPathOfFile(declFile) : std::string();
    if (host.empty()) return true;  // no archive known: nothing to share
    const std::string path = std::filesystem::path(host).parent_path() / "TRANSFER.LCK";
    unitLockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (unitLockFd_ < 0) {
      textErrorSql_ = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  while (::flock(unitLockFd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    textErrorSql_ = std::string("cannot lock TRANSFER.LCK: ") + std::strerror(errno);
    return false;
  }
  return true;
}

void DbComponent::UnlockUnits() {
  if (unitLockFd_ >= 0) ::flock(unitLockFd_, LOCK_UN);
}

int16_t DbComponent::BeginRecordWork() {
  textErrorSql_.clear();
  if (backend_.InWork()) return btr::kInvalidOperation;
  if (!LockUnits()) return btr::kIoError;
  const int16_t status = backend_.BeginWork();
  if (status != 0) UnlockUnits();
  return status;
}

int16_t DbComponent::EndRecordWork(bool commit) {
  textErrorSql_.clear();
  if (!backend_.InWork()) return btr::kInvalidOperation;
  const int16_t status = backend_.EndWork(commit);
  if (status != 0) textErrorSql_ = backend_.LastError();
  UnlockUnits();
  return status;
}

std::string DbComponent::HostPathOfFile(int16_t fileNo) {
  const std::string windowsPath = catalog_.FilePath ? catalog_.FilePath(fileNo) : std::string();
  if (windowsPath.empty()) {
    textErrorSql_ = "file " + std::to_string(fileNo) + " has no path";
    return {};
  }
  std::string host = paths_.Host(windowsPath);
  if (host.empty()) textErrorSql_ = "the drive of " + windowsPath + " is not in the machine profile";
  return host;
}

int16_t DbComponent::MyBtrCall_OpenExt(int16_t fileNo, int16_t Mode, std::string& PosBlk) {
  return Guarded(btr::kIoError, [&] { return OpenByNumber(fileNo, Mode, PosBlk); });
}

int16_t DbComponent::OpenByNumber(int16_t fileNo, int16_t Mode, std::string& PosBlk) {
  textErrorSql_.clear();
  const std::string host = HostPathOfFile(fileNo);
  if (host.empty()) return btr::kFileNotFound;
  const int16_t status = backend_.Open(host, Mode, PosBlk);
  textErrorSql_ = backend_.LastError();
  return status;
}

int16_t DbComponent::MyBtrCall_CreateExt(int16_t fileNo, bool OnlyIfMissing, std::string&) {
  return Guarded(btr::kCreateIoError, [&] { return CreateByNumber(fileNo, OnlyIfMissing); });
}

int16_t DbComponent::CreateByNumber(int16_t fileNo, bool OnlyIfMissing) {
  textErrorSql_.clear();
  const std::string host = HostPathOfFile(fileNo);
  if (host.empty()) return btr::kCreateIoError;
  const std::string buffer = catalog_.CreationBuffer ? catalog_.CreationBuffer(fileNo) : std::string();
  if (buffer.empty()) {
    textErrorSql_ = "file " + std::to_string(fileNo) + " has no creation specification";
    return btr::kCreateIoError;
  }
  const int16_t status = backend_.Create(host, buffer, OnlyIfMissing);
  textErrorSql_ = backend_.LastError();
  return status;
}

bool DbComponent::LoadCodCampiAlternativo(const std::string& strPath, const std::string& strName) {
  try {
    return LoadFieldMap(strPath, strName);
  } catch (const std::exception&) {
    return false;
  }
}

bool DbComponent::LoadFieldMap(const std::string& strPath, const std::string& strName) {
  const std::string host = paths_.Host(strPath);
  pugi::xml_document doc;
  if (host.empty() || !doc.load_file(host.c_str())) return false;
  std::map<std::string, rs255> fields;
  for (const pugi::xpath_node& x : doc.select_nodes("//*[@*]")) {
    const pugi::xml_node node = x.node();
    const std::string id = Trim(Attribute(node, "ID"));
    int table = 0, field = 0;
    if (!ParseFieldId(id, table, field)) continue;
    rs255 info;
    info.FLAG = Attribute(node, "FLAG");
    info.Tabella = Attribute(node, "TABELLA");
    if (info.Tabella.empty()) info.Tabella = TableName(static_cast<int16_t>(table));
    info.NomeCampo = Attribute(node, "NOMECAMPO");
    info.Progress = Attribute(node, "PROGRESS").empty() ? field : Number(Attribute(node, "PROGRESS"));
    info.Tipo = static_cast<int16_t>(Number(Attribute(node, "TIPO")));
    info.Lunghezza = Number(Attribute(node, "LUNGHEZZA"));
    info.Decimali = static_cast<int16_t>(Number(Attribute(node, "DECIMALI")));
    info.Check = Attribute(node, "CHECK");
    info.Descr = Attribute(node, "DESCR");
    info.OffSet = Number(Attribute(node, "OFFSET"));
    fields[Upper(id)] = info;
  }
  alternative_[Upper(strName)] = std::move(fields);
  return true;
}

bool DbComponent::ReadInfoCampoApplicativo(const std::string& strField, rs255& objInfo) {
  int table = 0, field = 0;
  if (!ParseFieldId(Trim(strField), table, field)) return false;
  // Record-manager files have no columns: a field is named by its table and number.
  objInfo = rs255{};
  objInfo.Tabella = TableName(static_cast<int16_t>(table));
  objInfo.Progress = field;
  char name[16];
  std::snprintf(name, sizeof name, "F%03d", field);
  objInfo.NomeCampo = name;
  return true;
}

bool DbComponent::ReadInfoCampoAlternativo(const std::string& strAlternative, const std::string& strField,
                                           rs255& objInfo) {
  auto set = alternative_.find(Upper(Trim(strAlternative)));
  if (set == alternative_.end()) return false;
  auto it = set->second.find(Upper(Trim(strField)));
  if (it == set->second.end()) return false;
  objInfo = it->second;
  return true;
}

std::string DbComponent::GetTabCompleteName(int16_t iTab) { return TableName(iTab); }

std::shared_ptr<SQLHelperObject> DbComponent::SQLHelper_GetObject(int16_t iTab, bool bolDistinct, int16_t intNumTop,
                                                                  std::shared_ptr<SQLHelperSelectColumns> objColumns) {
  return std::make_shared<FileSqlBuilder>(TableName(iTab), bolDistinct, intNumTop, std::move(objColumns));
}

std::shared_ptr<SQLHelperSelectColumns> DbComponent::SQLHelperSelectColumns_GetObject() {
  return std::make_shared<FileColumns>();
}

bool DbComponent::SQLHelper_GetPosBlk(const std::string& PosBlk, int16_t, std::string& strNumArc, bool& bolStorico) {
  // A record-manager file belongs to one archive and keeps no history rows.
  strNumArc = numArc_;
  bolStorico = false;
  return PosBlk.size() == kPosBlkLength;
}

int32_t DbComponent::SQLHelper_GetCountResult(int16_t iTab, const std::string&) {
  try {
    return CountRows(iTab);
  } catch (const std::exception& e) {
    sqlLastError_ = e.what();
    return -1;
  }
}

int32_t DbComponent::CountRows(int16_t iTab) {
  sqlLastError_.clear();
  const int16_t fileNo = catalog_.FileOfTable ? catalog_.FileOfTable(iTab) : 0;
  if (fileNo <= 0) {
    sqlLastError_ = "table " + std::to_string(iTab) + " has no file";
    return -1;
  }
  const std::string host = HostPathOfFile(fileNo);
  if (host.empty()) {
    sqlLastError_ = textErrorSql_;
    return -1;
  }
  const int64_t count = backend_.CountRecords(host);
  if (count < 0) {
    sqlLastError_ = backend_.LastError();
    return -1;
  }
  return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

int32_t DbComponent::SQLHelper_Delete(int16_t iTab, const std::string&) {
  sqlLastError_ = "table " + std::to_string(iTab) + ": SQL deletes are not served by the record-manager files";
  return -1;
}

void DbComponent::DeleteFromTabTmp(bool) {
  // Temporary files carry the user number and process identifier in their names; there are no
  // shared temporary rows to remove.
}

void DbComponent::Dispose() {
  backend_.CloseAll();  // an open unit is rolled back
  UnlockUnits();
}

}  // namespace ctb
