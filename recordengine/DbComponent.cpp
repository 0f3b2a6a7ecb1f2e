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

#include "recordengine/ComponentText.h"
#include "recordengine/FieldColumns.h"

namespace ctb {
namespace {

// Attribute of an element by name without regard to case; empty when absent.
std::string Attribute(const pugi::xml_node& node, const char* name) {
  for (const auto& a : node.attributes()) {
    if (UpperAscii(a.name()) == name) return a.value();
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

class FileColumns : public SQLHelperSelectColumns {
 public:
  void AddColumn(const std::string& strTabella, const std::string& strNomeCampo) override {
    columns.push_back(strTabella.empty() ? strNomeCampo : strTabella + "." + strNomeCampo);
  }
  std::vector<std::string> columns;
};

// Statement text for the file back end. The files cannot run SQL: the component keeps the
// conditions under the text it answered and evaluates them record by record.
class FileSqlBuilder : public SQLHelperObject {
 public:
  FileSqlBuilder(DbComponent& owner, int16_t iTab, std::string table, bool distinct, int16_t top,
                 std::shared_ptr<SQLHelperSelectColumns> columns)
      : owner_(owner), iTab_(iTab), table_(std::move(table)), distinct_(distinct), top_(top),
        columns_(std::move(columns)) {}

  void AddConfCampoValore_2(const std::string& strOperatore, const std::string& strTabella,
                            const std::string& strNomeCampo, int16_t intConfronto, const DbValue& objValore,
                            const std::string& strOpChiusura) override {
    if (!where_.empty() || !TrimBlanks(strOperatore).empty()) where_ += " " + TrimBlanks(strOperatore) + " ";
    where_ += (strTabella.empty() ? "" : strTabella + ".") + strNomeCampo + SqlComparison(intConfronto) +
              SqlLiteral(objValore);
    if (!strOpChiusura.empty()) where_ += " " + strOpChiusura;
    conditions_.push_back({strOperatore, TrimBlanks(strNomeCampo), intConfronto, objValore, strOpChiusura});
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
    if (!where_.empty()) sql += " WHERE " + TrimBlanks(where_);
    if (top_ > 0) sql += " LIMIT " + std::to_string(top_);
    owner_.RememberConditions(sql, iTab_, conditions_);
    return sql;
  }

 private:
  DbComponent& owner_;
  int16_t iTab_;
  std::string table_;
  bool distinct_;
  int16_t top_;
  std::shared_ptr<SQLHelperSelectColumns> columns_;
  std::string where_;
  std::vector<SqlCondition> conditions_;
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

void DbComponent::RememberOpen(int16_t fileNo, const std::string& PosBlk, const std::string& host) {
  openFiles_[PosBlk.substr(0, kBlockIdLength)] = fileNo;
  if (catalog_.Traits && UpperAscii(catalog_.Traits(fileNo).PATH) == "TMP") temporaryFiles_.insert(host);
}

bool DbComponent::Initialize(const std::string& strRoot, const std::string&, const std::string&) {
  // The record-manager files need nothing from the descriptor sets: files are created from the
  // creation buffers the program builds and located through its file catalogue.
  root_ = strRoot;
  return true;
}

int16_t DbComponent::Record(int operation, int16_t Op, std::string& PosBlk, std::string& DataBuf,
                            int32_t& DataLen, std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum) {
  const int16_t status = StoreCall(BtrRequest::For(operation, Op), PosBlk, DataBuf, DataLen, KeyBuf, KeyLen, KeyNum);
  textErrorSql_ = StoreError();
  if (Trace) Trace({operation, ILIN(), status, PosBlk, DataBuf, KeyBuf, KeyNum});
  return status;
}

int16_t DbComponent::StoreCall(const BtrRequest& request, std::string& PosBlk, std::string& DataBuf,
                               int32_t& DataLen, std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum) {
  return backend_.Call(request, PosBlk, DataBuf, DataLen, KeyBuf, KeyLen, KeyNum);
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

int16_t DbComponent::EndRecordWork(bool commit, const UnitKeptFn& onKept) {
  textErrorSql_.clear();
  if (!backend_.InWork()) return btr::kInvalidOperation;
  const int16_t status = backend_.EndWork(commit);
  if (status != 0) textErrorSql_ = backend_.LastError();
  if (commit && status == 0 && onKept) onKept();
  UnlockUnits();
  return status;
}

int16_t DbComponent::HoldUnitLock() {
  textErrorSql_.clear();
  if (backend_.InWork()) return btr::kInvalidOperation;
  return LockUnits() ? int16_t{0} : btr::kIoError;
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
  if (status == 0) RememberOpen(fileNo, PosBlk, host);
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
    const std::string id = TrimBlanks(Attribute(node, "ID"));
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
    fields[UpperAscii(id)] = info;
  }
  alternative_[UpperAscii(strName)] = std::move(fields);
  return true;
}

bool DbComponent::ReadInfoCampoApplicativo(const std::string& strField, rs255& objInfo) {
  int table = 0, field = 0;
  if (!ParseFieldId(TrimBlanks(strField), table, field)) return false;
  // Only the fields the vectors define; each is named as a column of its table.
  DbFieldShape shape;
  if (!catalog_.Field || !catalog_.Field(static_cast<int16_t>(table), static_cast<int16_t>(field), shape)) return false;
  objInfo = rs255{};
  objInfo.Tabella = GetTabCompleteName(static_cast<int16_t>(table));
  objInfo.NomeCampo = FieldColumnName(static_cast<int16_t>(table), static_cast<int16_t>(field));
  objInfo.Progress = field;
  objInfo.Tipo = shape.Tipo;
  objInfo.Lunghezza = shape.Lunghezza;
  objInfo.Decimali = shape.Decimali;
  objInfo.OffSet = shape.OffSet;
  return true;
}

bool DbComponent::ReadInfoCampoAlternativo(const std::string& strAlternative, const std::string& strField,
                                           rs255& objInfo) {
  auto set = alternative_.find(UpperAscii(TrimBlanks(strAlternative)));
  if (set == alternative_.end()) return false;
  auto it = set->second.find(UpperAscii(TrimBlanks(strField)));
  if (it == set->second.end()) return false;
  objInfo = it->second;
  return true;
}

std::string DbComponent::GetTabCompleteName(int16_t iTab) { return TableName(iTab); }

std::shared_ptr<SQLHelperObject> DbComponent::SQLHelper_GetObject(int16_t iTab, bool bolDistinct, int16_t intNumTop,
                                                                  std::shared_ptr<SQLHelperSelectColumns> objColumns) {
  return std::make_shared<FileSqlBuilder>(*this, iTab, TableName(iTab), bolDistinct, intNumTop, std::move(objColumns));
}

std::shared_ptr<SQLHelperSelectColumns> DbComponent::SQLHelperSelectColumns_GetObject() {
  return std::make_shared<FileColumns>();
}

bool DbComponent::SQLHelper_GetPosBlk(const std::string& PosBlk, int16_t, std::string& strNumArc, bool& bolStorico) {
  // A record-manager file belongs to the archive of its folder and keeps no history rows.
  bolStorico = false;
  auto it = openFiles_.find(PosBlk.substr(0, kBlockIdLength));
  if (PosBlk.size() != kPosBlkLength || it == openFiles_.end()) return false;
  strNumArc = ArchiveOfFile(it->second);
  return true;
}

std::string DbComponent::ArchiveOfFile(int16_t fileNo) {
  if (!catalog_.Traits) return numArc_;
  const std::string path = UpperAscii(catalog_.Traits(fileNo).PATH);
  return path == "ARC" || path == "TMP" || path.empty() ? numArc_ : std::string();
}

void DbComponent::RememberConditions(const std::string& sql, int16_t iTab, std::vector<SqlCondition> conditions) {
  statements_[sql] = {iTab, std::move(conditions)};
}

int32_t DbComponent::SQLHelper_GetCountResult(int16_t iTab, const std::string& strSql) {
  try {
    if (TrimBlanks(strSql).empty()) return CountRows(iTab);
    return WalkStatement(iTab, strSql, false);
  } catch (const std::exception& e) {
    sqlLastError_ = e.what();
    return -1;
  }
}

int32_t DbComponent::SQLHelper_Delete(int16_t iTab, const std::string& strSql) {
  try {
    return WalkStatement(iTab, strSql, true);
  } catch (const std::exception& e) {
    sqlLastError_ = e.what();
    return -1;
  }
}

int32_t DbComponent::WalkStatement(int16_t iTab, const std::string& strSql, bool remove) {
  sqlLastError_.clear();
  auto it = statements_.find(strSql);
  if (it == statements_.end()) {
    sqlLastError_ = "table " + std::to_string(iTab) + ": the statement was not built by this component";
    return -1;
  }
  const int16_t fileNo = catalog_.FileOfTable ? catalog_.FileOfTable(it->second.iTab) : 0;
  const std::string host = fileNo > 0 ? HostPathOfFile(fileNo) : std::string();
  if (host.empty()) {
    sqlLastError_ = "table " + std::to_string(iTab) + " has no file";
    return -1;
  }
  if (!std::filesystem::exists(host)) return 0;
  // A private position block of its own: the program's currency stays where it is.
  std::string blk;
  if (backend_.Open(host, kOpenNormal, blk) != 0) {
    sqlLastError_ = backend_.LastError();
    return -1;
  }
  const std::vector<SqlCondition>& conditions = it->second.conditions;
  const std::string numArc = ArchiveOfFile(fileNo);
  int32_t matched = 0;
  std::string data, key;
  int16_t status = 0;
  for (int op = btrop::kGetFirst;; op = btrop::kGetNext) {
    data.assign(kWalkBufferLength, '\0');
    key.assign(kWalkBufferLength, '\0');
    int32_t len = static_cast<int32_t>(data.size());
    status = backend_.Call(BtrRequest::For(op, op), blk, data, len, key, static_cast<int16_t>(key.size()), 0);
    if (status != 0) break;
    const std::string image = data.substr(0, static_cast<std::size_t>(len));
    bool match = false;
    std::string error;
    auto valueOf = [&](const std::string& column) { return ColumnOfRecord(column, image, numArc); };
    if (!EvaluateConditions(conditions, valueOf, match, error)) {
      sqlLastError_ = error;
      status = -1;
      break;
    }
    if (!match) continue;
    ++matched;
    if (remove && (status = backend_.Call(BtrRequest::For(btrop::kDelete, btrop::kDelete), blk, data, len, key, 0, 0)) != 0)
      break;
  }
  std::string closeData, closeKey;
  int32_t closeLen = 0;
  const std::string walkError = backend_.LastError();
  backend_.Call(BtrRequest::For(btrop::kClose, btrop::kClose), blk, closeData, closeLen, closeKey, 0, 0);
  if (status == btr::kEndOfFile) return matched;
  if (status == btr::kInvalidKeyNumber) {
    sqlLastError_ = "table " + std::to_string(iTab) + ": a file without keys cannot be searched";
    return -1;
  }
  if (sqlLastError_.empty()) sqlLastError_ = walkError.empty() ? "status " + std::to_string(status) : walkError;
  return -1;
}

SqlColumnValue DbComponent::ColumnOfRecord(const std::string& column, const std::string& image,
                                           const std::string& numArc) {
  if (column == "Sys_NumArc") return {numArc, false};
  if (column == "Sys_Storico") return {std::string("0"), true};
  if (column == "Sys_UserNumber") return {std::to_string(userNumber_), true};
  if (column == "Sys_ProcessId") return {std::to_string(processId_), true};
  int table = 0, field = 0;
  DbFieldShape shape;
  if (column.size() == 9 && column[0] == 'T' && column[4] == '_' && column[5] == 'F' &&
      std::sscanf(column.c_str(), "T%3d_F%3d", &table, &field) == 2 && catalog_.Field &&
      catalog_.Field(static_cast<int16_t>(table), static_cast<int16_t>(field), shape)) {
    return {FieldColumnValue({shape.Tipo, static_cast<std::size_t>(shape.OffSet),
                              static_cast<std::size_t>(shape.Lunghezza), shape.Decimali},
                             image),
            NumericFieldType(shape.Tipo)};
  }
  return {};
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

void DbComponent::DeleteFromTabTmp(bool) {
  // Temporary files carry this user's number and process in their names: every record in
  // them is this user's and process's.
  std::string blk, data, key;
  for (const std::string& host : temporaryFiles_) {
    if (!std::filesystem::exists(host) || backend_.Open(host, kOpenNormal, blk) != 0) continue;
    for (;;) {
      data.assign(kWalkBufferLength, '\0');
      key.assign(kWalkBufferLength, '\0');
      int32_t len = static_cast<int32_t>(data.size());
      if (backend_.Call(BtrRequest::For(btrop::kGetFirst, btrop::kGetFirst), blk, data, len, key,
                        static_cast<int16_t>(key.size()), 0) != 0 ||
          backend_.Call(BtrRequest::For(btrop::kDelete, btrop::kDelete), blk, data, len, key, 0, 0) != 0)
        break;
    }
    int32_t len = 0;
    backend_.Call(BtrRequest::For(btrop::kClose, btrop::kClose), blk, data, len, key, 0, 0);
  }
}

void DbComponent::Dispose() {
  backend_.CloseAll();  // an open unit is rolled back
  UnlockUnits();
}

}  // namespace ctb
