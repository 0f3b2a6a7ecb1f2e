/*
 * Serves the database component from record-manager files through store_. Files are opened and
 * created by number, with their catalog paths mapped to host paths, and opened position blocks are
 * remembered for archive lookups and temporary-file cleanup. The files cannot run SQL, so
 * FileSqlBuilder returns statement text and registers its conditions under that text.
 * SQLHelper_GetCountResult and SQLHelper_Delete later look the text up and walk the file record by
 * record, evaluating the conditions. Record work units are serialised between processes by an
 * exclusive flock on TRANSFER.LCK in the folder of table 1's file, taken by BeginRecordWork or
 * HoldUnitLock and released by EndRecordWork or Dispose.
 */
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

// Table names are "T" followed by three digits, so table 7 gives "T007".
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

// Collects the selected columns, written as "table.field" when a table is given. CreateSQL lists
// them only when the columns object is of this type.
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
    // The joining operator is written only after the first condition, or when one is given
    // explicitly. The stored condition keeps the trimmed field name without its table, which is
    // what ColumnOfRecord later resolves.
    if (!where_.empty() || !TrimBlanks(strOperatore).empty()) where_ += " " + TrimBlanks(strOperatore) + " ";
    where_ += (strTabella.empty() ? "" : strTabella + ".") + strNomeCampo + SqlComparison(intConfronto) +
              SqlLiteral(objValore);
    if (!strOpChiusura.empty()) where_ += " " + strOpChiusura;
    conditions_.push_back({strOperatore, TrimBlanks(strNomeCampo), intConfronto, objValore, strOpChiusura});
  }
  void Count(bool bolCount) override { count_ = bolCount; }
  std::string CreateSQL() override {
    std::string what = "*";
    // Columns from any other SQLHelperSelectColumns, or none at all, select "*". With Count set,
    // COUNT(*) replaces the column list.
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
    // Each call registers the conditions under the exact text it returns, so a later count or
    // delete must pass that same text. Building identical text again replaces the entry.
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

DbComponent::DbComponent(const PathMap& paths) : StoreComponent(paths) {}

// Every file is closed before the lock descriptor, and closing the descriptor also drops any flock
// still held.
DbComponent::~DbComponent() {
  store_.CloseAll();
  if (unitLockFd_ >= 0) ::close(unitLockFd_);
}

void DbComponent::RememberOpen(int16_t fileNo, const std::string& PosBlk, const std::string& host) {
  // Files are keyed by the first kBlockIdLength characters of the position block, which is the
  // part SQLHelper_GetPosBlk looks up. A file whose PATH trait is "TMP", in any case, is
  // remembered once by host path for DeleteFromTabTmp.
  openFiles_[PosBlk.substr(0, kBlockIdLength)] = fileNo;
  if (Catalog().Traits && UpperAscii(Catalog().Traits(fileNo).PATH) == "TMP") temporaryFiles_.insert(host);
}

int16_t DbComponent::StoreCall(const BtrRequest& request, std::string& PosBlk, std::string& DataBuf,
                               int32_t& DataLen, std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum) {
  return store_.Call(request, PosBlk, DataBuf, DataLen, KeyBuf, KeyLen, KeyNum);
}

// The descriptor is opened once and kept for the component's life, so each unit only locks and
// unlocks it. When table 1 has no file or no path there is nothing to share, and the call succeeds
// without a lock.
bool DbComponent::LockUnits() {
  if (unitLockFd_ < 0) {
    const int16_t declFile = Catalog().FileOfTable ? Catalog().FileOfTable(1) : int16_t{0};
    const std::string host = declFile > 0 ? HostPathOfFile(declFile) : std::string();
    if (host.empty()) return true;  // no archive known: nothing to share
    const std::string path = std::filesystem::path(host).parent_path() / "TRANSFER.LCK";
    unitLockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (unitLockFd_ < 0) {
      textErrorSql_ = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  // Blocks until other holders release the lock; an interrupted wait is retried, and any other
  // failure is reported in textErrorSql_. Locking again through the same descriptor, as
  // BeginRecordWork does after HoldUnitLock, does not block.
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
  // Units do not nest, so a second begin fails before touching the lock. The lock is taken before
  // the unit starts and dropped again if the store refuses to start, so it is held only while a
  // unit is open or after HoldUnitLock.
  if (store_.InWork()) return btr::kInvalidOperation;
  if (!LockUnits()) return btr::kIoError;
  const int16_t status = store_.BeginWork();
  if (status != 0) UnlockUnits();
  return status;
}

int16_t DbComponent::EndRecordWork(bool commit, const UnitKeptFn& onKept) {
  textErrorSql_.clear();
  if (!store_.InWork()) return btr::kInvalidOperation;
  const int16_t status = store_.EndWork(commit);
  if (status != 0) textErrorSql_ = store_.LastError();
  // onKept runs only after a successful commit and while the lock is still held, so its work is
  // done before another process can start a unit. The lock is released whatever the outcome.
  if (commit && status == 0 && onKept) onKept();
  UnlockUnits();
  return status;
}

int16_t DbComponent::HoldUnitLock() {
  textErrorSql_.clear();
  if (store_.InWork()) return btr::kInvalidOperation;
  // Takes the shared lock without opening a unit. It stays held until EndRecordWork or Dispose
  // releases it.
  return LockUnits() ? int16_t{0} : btr::kIoError;
}

std::string DbComponent::HostPathOfFile(int16_t fileNo) {
  // An empty result always comes with textErrorSql_ set, either for a file without a catalog path
  // or for a path whose drive PathMap cannot map.
  const std::string windowsPath = Catalog().FilePath ? Catalog().FilePath(fileNo) : std::string();
  if (windowsPath.empty()) {
    textErrorSql_ = "file " + std::to_string(fileNo) + " has no path";
    return {};
  }
  std::string host = Paths().Host(windowsPath);
  if (host.empty()) textErrorSql_ = "the drive of " + windowsPath + " is not in the machine profile";
  return host;
}

int16_t DbComponent::OpenByNumber(int16_t fileNo, int16_t Mode, std::string& PosBlk) {
  textErrorSql_.clear();
  const std::string host = HostPathOfFile(fileNo);
  if (host.empty()) return btr::kFileNotFound;
  const int16_t status = store_.Open(host, Mode, PosBlk);
  // textErrorSql_ mirrors the store's last error after every open, successful or not. Only a
  // successful open is remembered.
  textErrorSql_ = store_.LastError();
  if (status == 0) RememberOpen(fileNo, PosBlk, host);
  return status;
}

int16_t DbComponent::CreateByNumber(int16_t fileNo, bool OnlyIfMissing) {
  textErrorSql_.clear();
  const std::string host = HostPathOfFile(fileNo);
  if (host.empty()) return btr::kCreateIoError;
  const std::string buffer = CreationBufferOf(fileNo);
  // An empty creation buffer is reported as a creation I/O error without calling the store.
  if (buffer.empty()) return btr::kCreateIoError;
  const int16_t status = store_.Create(host, buffer, OnlyIfMissing);
  textErrorSql_ = store_.LastError();
  return status;
}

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
  // A block not opened through this component, or of the wrong length, yields false. Otherwise
  // strNumArc is the current archive or empty, as ArchiveOfFile decides.
  auto it = openFiles_.find(PosBlk.substr(0, kBlockIdLength));
  if (PosBlk.size() != kPosBlkLength || it == openFiles_.end()) return false;
  strNumArc = ArchiveOfFile(it->second);
  return true;
}

std::string DbComponent::ArchiveOfFile(int16_t fileNo) {
  // Files whose PATH is ARC, TMP or blank belong to the current archive, and any other PATH gives
  // an empty archive number. Without traits, every file counts as the current archive's.
  if (!Catalog().Traits) return Sys_NumArc();
  const std::string path = UpperAscii(Catalog().Traits(fileNo).PATH);
  return path == "ARC" || path == "TMP" || path.empty() ? Sys_NumArc() : std::string();
}

void DbComponent::RememberConditions(const std::string& sql, int16_t iTab, std::vector<SqlCondition> conditions) {
  statements_[sql] = {iTab, std::move(conditions)};
}

int32_t DbComponent::SQLHelper_GetCountResult(int16_t iTab, const std::string& strSql) {
  try {
    // A blank statement counts all records of the table through the store without walking.
    // Exceptions from either path become -1, with their text in sqlLastError_.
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
  // The statement is found by its exact text. The table remembered with it, not iTab, chooses the
  // file; iTab serves only in messages.
  if (it == statements_.end()) {
    sqlLastError_ = "table " + std::to_string(iTab) + ": the statement was not built by this component";
    return -1;
  }
  const int16_t fileNo = Catalog().FileOfTable ? Catalog().FileOfTable(it->second.iTab) : 0;
  const std::string host = fileNo > 0 ? HostPathOfFile(fileNo) : std::string();
  if (host.empty()) {
    sqlLastError_ = "table " + std::to_string(iTab) + " has no file";
    return -1;
  }
  // A private position block of its own: the program's currency stays where it is.
  std::string blk;
  // A missing file holds no rows, so counting or deleting reports 0 rather than an error.
  if (const int16_t status = store_.Open(host, kOpenNormal, blk); status != 0) {
    if (status == btr::kFileNotFound) return 0;
    sqlLastError_ = store_.LastError();
    return -1;
  }
  const std::vector<SqlCondition>& conditions = it->second.conditions;
  const std::string numArc = ArchiveOfFile(fileNo);
  int32_t matched = 0;
  std::string data, key;
  int16_t status = 0;
  // The walk starts with get-first and continues with get-next. Both buffers are reset to
  // kWalkBufferLength before each step because len comes back as the length of the record read.
  // Each matching record is counted and, when removing, deleted at once; the first failing delete
  // ends the walk.
  for (int op = btrop::kGetFirst;; op = btrop::kGetNext) {
    data.assign(kWalkBufferLength, '\0');
    key.assign(kWalkBufferLength, '\0');
    int32_t len = static_cast<int32_t>(data.size());
    status = store_.Call(BtrRequest::For(op, op), blk, data, len, key, static_cast<int16_t>(key.size()), 0);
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
    if (remove &&
        (status = store_.Call(BtrRequest::For(btrop::kDelete, btrop::kDelete), blk, data, len, key, 0, 0)) != 0)
      break;
  }
  std::string closeData, closeKey;
  int32_t closeLen = 0;
  // The walk's error is captured before closing, so the close cannot replace it.
  const std::string walkError = store_.LastError();
  store_.Call(BtrRequest::For(btrop::kClose, btrop::kClose), blk, closeData, closeLen, closeKey, 0, 0);
  // Only end of file is a normal end and returns the count. A condition error, a failed delete or
  // any other status gives -1.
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
  // System columns are answered without the record: the archive number as text, history as numeric
  // 0, and this user's number and process id as numbers.
  if (column == "Sys_NumArc") return {numArc, false};
  if (column == "Sys_Storico") return {std::string("0"), true};
  if (column == "Sys_UserNumber") return {std::to_string(Sys_UserNumber()), true};
  if (column == "Sys_ProcessId") return {std::to_string(Sys_ProcessId()), true};
  int table = 0, field = 0;
  DbFieldShape shape;
  // A field column has the form "T007_F012", meaning table 7, field 12. Its shape from the catalog
  // gives the type, offset, length and decimals used to read the value from the record image, and
  // the type decides whether it compares as a number. An unknown column gives an empty value.
  if (column.size() == 9 && column[0] == 'T' && column[4] == '_' && column[5] == 'F' &&
      std::sscanf(column.c_str(), "T%3d_F%3d", &table, &field) == 2 && Catalog().Field &&
      Catalog().Field(static_cast<int16_t>(table), static_cast<int16_t>(field), shape)) {
    return {FieldColumnValue({shape.Tipo, static_cast<std::size_t>(shape.OffSet),
                              static_cast<std::size_t>(shape.Lunghezza), shape.Decimali},
                             image),
            NumericFieldType(shape.Tipo)};
  }
  return {};
}

int32_t DbComponent::CountRows(int16_t iTab) {
  sqlLastError_.clear();
  const int16_t fileNo = Catalog().FileOfTable ? Catalog().FileOfTable(iTab) : 0;
  if (fileNo <= 0) {
    sqlLastError_ = "table " + std::to_string(iTab) + " has no file";
    return -1;
  }
  const std::string host = HostPathOfFile(fileNo);
  if (host.empty()) {
    sqlLastError_ = textErrorSql_;
    return -1;
  }
  const int64_t count = store_.CountRecords(host);
  if (count < 0) {
    sqlLastError_ = store_.LastError();
    return -1;
  }
  // Counts above INT32_MAX are clamped to INT32_MAX.
  return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

// The flag is not used. Each remembered temporary file is emptied by repeating get-first and
// delete until either fails. A file that will not open is skipped, and one block buffer is reused
// across files.
void DbComponent::DeleteFromTabTmp(bool) {
  // Temporary files carry this user's number and process in their names: every record in
  // them is this user's and process's.
  std::string blk, data, key;
  for (const std::string& host : temporaryFiles_) {
    if (store_.Open(host, kOpenNormal, blk) != 0) continue;
    for (;;) {
      data.assign(kWalkBufferLength, '\0');
      key.assign(kWalkBufferLength, '\0');
      int32_t len = static_cast<int32_t>(data.size());
      if (store_.Call(BtrRequest::For(btrop::kGetFirst, btrop::kGetFirst), blk, data, len, key,
                        static_cast<int16_t>(key.size()), 0) != 0 ||
          store_.Call(BtrRequest::For(btrop::kDelete, btrop::kDelete), blk, data, len, key, 0, 0) != 0)
        break;
    }
    int32_t len = 0;
    store_.Call(BtrRequest::For(btrop::kClose, btrop::kClose), blk, data, len, key, 0, 0);
  }
}

void DbComponent::Dispose() {
  store_.CloseAll();  // an open unit is rolled back
  // The lock is released only after every file is closed. The descriptor stays open for a later
  // unit and is closed by the destructor.
  UnlockUnits();
}

}  // namespace ctb
