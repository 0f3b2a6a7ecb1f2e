/*
 * Binds the record-manager component to PgStore. RefOfFile maps each numbered file to a PgFileRef:
 * its SQL table, archive number and, for temporary files, the user and process. Open, create and
 * count pass that ref to the store together with the file's typed field columns. SQL helper
 * objects build parameterised SELECTs, and each built text is remembered with its table, condition
 * and values. A later count or delete given that same text is rerun as COUNT(*) or DELETE with
 * those parameters. Unit-of-work calls set the current archive number as lock scope and copy the
 * store's last error into textErrorSql_.
 */
#include "recordengine/PgComponent.h"

#include "recordengine/ComponentText.h"
#include "recordengine/FieldColumns.h"
#include "recordengine/SqlConditions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace ctb {
namespace {

// "C:\X\ARCHIVI\00001\DICH.DAT" or "DICHxx.DAT" -> "DICHXX": the SQL table of a file.
std::string TableOfFileName(const std::string& name) {
  // Keeps what follows the last backslash or slash; a name with neither is kept whole.
  std::string base = name.substr(name.find_last_of("\\/") == std::string::npos ? 0 : name.find_last_of("\\/") + 1);
  base = TrimBlanks(base);
  // Cut at the first dot, so "A.B.DAT" becomes "A".
  if (const auto dot = base.find('.'); dot != std::string::npos) base.erase(dot);
  return UpperAscii(base);
}

// Collects column references in call order; CreateSQL joins them with commas, and an empty list
// selects every column.
class PgColumns : public SQLHelperSelectColumns {
 public:
  // With a table name the column reads as quoted table, a dot, then the quoted field; blanks
  // around the field name are trimmed first.
  void AddColumn(const std::string& strTabella, const std::string& strNomeCampo) override {
    columns.push_back((strTabella.empty() ? "" : QuoteIdentifier(strTabella) + ".") +
                      QuoteIdentifier(TrimBlanks(strNomeCampo)));
  }
  std::vector<std::string> columns;
};

// A SELECT over one table whose values travel as parameters: the text names them $1, $2 ...
// and the component keeps their values under the text it answered.
class PgSqlBuilder : public SQLHelperObject {
 public:
  PgSqlBuilder(PgComponent& owner, std::string table, bool distinct, int16_t top,
               std::shared_ptr<SQLHelperSelectColumns> columns)
      : owner_(owner), table_(std::move(table)), distinct_(distinct), top_(top), columns_(std::move(columns)) {}

  void AddConfCampoValore_2(const std::string& strOperatore, const std::string& strTabella,
                            const std::string& strNomeCampo, int16_t intConfronto, const DbValue& objValore,
                            const std::string& strOpChiusura) override {
    // A rejected operator or a blank field name marks the builder broken: CreateSQL then answers
    // an empty text and remembers nothing.
    if (!PlainSqlOperator(strOperatore) || !PlainSqlOperator(strOpChiusura) || TrimBlanks(strNomeCampo).empty()) {
      broken_ = true;
      return;
    }
    // The joining operator is written, padded with spaces, unless this is the first condition and
    // the operator is blank.
    if (!where_.empty() || !TrimBlanks(strOperatore).empty()) where_ += " " + TrimBlanks(strOperatore) + " ";
    const std::string column =
        (strTabella.empty() ? "" : QuoteIdentifier(strTabella) + ".") + QuoteIdentifier(TrimBlanks(strNomeCampo));
    // A null value becomes IS NULL, or IS NOT NULL when intConfronto is 1. It takes no parameter,
    // so the $ numbers of the values stay contiguous.
    if (std::holds_alternative<std::monostate>(objValore)) {
      where_ += column + (intConfronto == 1 ? " IS NOT NULL" : " IS NULL");
    } else {
      std::string value;
      std::string cast;
      if (std::holds_alternative<int64_t>(objValore)) {
        value = std::to_string(std::get<int64_t>(objValore));
        cast = "::numeric";
      } else if (std::holds_alternative<double>(objValore)) {
        char text[64];
        // %.17g keeps enough digits to give back the same double: 0.1 is sent as
        // 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", std::get<double>(objValore));
        value = text;
        cast = "::numeric";
      } else {
        value = std::get<std::string>(objValore);
        cast = "::text";
      }
      // The value is stored before its number is read, so params_.size() is this value's number:
      // the third value written is $3.
      params_.push_back(value);
      // Text columns compare as text, numbers as numbers, whatever the column's type.
      where_ += column + (cast == "::text" ? "::text" : "") + SqlComparison(intConfronto) + "$" +
                std::to_string(params_.size()) + cast;
    }
    // The closing operator is appended trimmed, with no space after it.
    if (!strOpChiusura.empty()) where_ += " " + TrimBlanks(strOpChiusura);
  }
  void Count(bool bolCount) override { count_ = bolCount; }
  // DISTINCT and LIMIT are left out of a count, which answers one COUNT(*) row; a top of 0 or less
  // means no limit.
  std::string CreateSQL() override {
    if (broken_) return {};
    std::string what = "*";
    // Only columns gathered by a PgColumns object are listed; any other column object, or none,
    // selects *.
    if (auto* cols = dynamic_cast<PgColumns*>(columns_.get()); cols && !cols->columns.empty()) {
      what.clear();
      for (const auto& c : cols->columns) what += (what.empty() ? "" : ", ") + c;
    }
    std::string sql = "SELECT ";
    if (distinct_ && !count_) sql += "DISTINCT ";
    sql += count_ ? "COUNT(*)" : what;
    sql += " FROM " + QuoteIdentifier(table_);
    const std::string where = TrimBlanks(where_);
    if (!where.empty()) sql += " WHERE " + where;
    if (top_ > 0 && !count_) sql += " LIMIT " + std::to_string(top_);
    // Keyed by the exact text. The condition is kept trimmed and without WHERE, so RunRemembered
    // can rebuild a COUNT or DELETE on the same table whose $n still match the same values.
    owner_.RememberStatement(sql, {table_, where, params_});
    return sql;
  }

 private:
  PgComponent& owner_;
  std::string table_;
  bool distinct_;
  int16_t top_;
  std::shared_ptr<SQLHelperSelectColumns> columns_;
  std::string where_;
  std::vector<std::string> params_;
  bool count_ = false;
  bool broken_ = false;
};

}  // namespace

PgComponent::PgComponent(const PathMap& paths, std::string conninfo)
    : StoreComponent(paths), store_(std::move(conninfo)) {}

// Closes the store's open files; the store's own destructor ends the connection.
PgComponent::~PgComponent() { store_.CloseAll(); }

bool PgComponent::RefOfFile(int16_t fileNo, PgFileRef& ref) {
  const DbFileCatalog& catalog = Catalog();
  DbFileTraits traits;
  if (catalog.Traits) traits = catalog.Traits(fileNo);
  // Without a NAME, the catalogue's file path names the table through its last component.
  if (traits.NAME.empty() && catalog.FilePath) traits.NAME = catalog.FilePath(fileNo);
  ref = PgFileRef{};
  ref.table = TableOfFileName(traits.NAME);
  if (ref.table.empty()) {
    textErrorSql_ = "file " + std::to_string(fileNo) + " has no name";
    return false;
  }
  const std::string path = UpperAscii(traits.PATH);
  // Files of the company folder (or of unknown place) hold one archive's rows each.
  ref.temporary = path == "TMP";
  // OLD files are archive-scoped only when their DB trait is nonzero. Any other PATH leaves numArc
  // empty: one scope that every archive shares.
  if (path.empty() || path == "ARC" || path == "TMP" || (path == "OLD" && traits.DB != 0)) ref.numArc = Sys_NumArc();
  // Temporary files also carry user and process, so their scope reads numArc/user/process and each
  // process has rows of its own.
  if (ref.temporary) {
    ref.userNumber = Sys_UserNumber();
    ref.processId = Sys_ProcessId();
  }
  // The history flag is set when PREFIX_TAB is F24 in any letter case.
  ref.history = UpperAscii(traits.PREFIX_TAB) == "F24";
  return true;
}

std::vector<PgFieldColumn> PgComponent::FieldColumns(int16_t fileNo) {
  std::vector<PgFieldColumn> columns;
  const DbFileCatalog& catalog = Catalog();
  if (!catalog.TablesOfFile || !catalog.Field) return columns;
  for (int16_t iTab : catalog.TablesOfFile(fileNo)) {
    DbFieldShape shape;
    // Fields are numbered from 1 and read until Field answers false, at most 999 per table. Fields
    // with no length or a negative offset get no column. Offsets and lengths are narrowed to 16
    // bits.
    for (int16_t i = 1; i < 1000 && catalog.Field(iTab, i, shape); ++i) {
      if (shape.Lunghezza <= 0 || shape.OffSet < 0) continue;
      columns.push_back({FieldColumnName(iTab, i), shape.Tipo, static_cast<uint16_t>(shape.OffSet),
                         static_cast<uint16_t>(shape.Lunghezza), shape.Decimali});
    }
  }
  return columns;
}

int16_t PgComponent::StoreCall(const BtrRequest& request, std::string& PosBlk, std::string& DataBuf, int32_t& DataLen,
                               std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum) {
  return store_.Call(request, PosBlk, DataBuf, DataLen, KeyBuf, KeyLen, KeyNum);
}

int16_t PgComponent::OpenByNumber(int16_t fileNo, int16_t Mode, std::string& PosBlk) {
  // Cleared first, so a nameless file leaves RefOfFile's message; after the open it takes whatever
  // the store last reported.
  textErrorSql_.clear();
  PgFileRef ref;
  if (!RefOfFile(fileNo, ref)) return btr::kFileNotFound;
  const int16_t status = store_.Open(ref, Mode, PosBlk, FieldColumns(fileNo));
  textErrorSql_ = store_.LastError();
  return status;
}

int16_t PgComponent::CreateByNumber(int16_t fileNo, bool OnlyIfMissing) {
  textErrorSql_.clear();
  PgFileRef ref;
  // A nameless file, or one without a creation buffer, fails with kCreateIoError before the store
  // is asked.
  if (!RefOfFile(fileNo, ref)) return btr::kCreateIoError;
  const std::string buffer = CreationBufferOf(fileNo);
  if (buffer.empty()) return btr::kCreateIoError;
  const int16_t status = store_.Create(ref, buffer, OnlyIfMissing, FieldColumns(fileNo));
  textErrorSql_ = store_.LastError();
  return status;
}

int32_t PgComponent::CountRows(int16_t iTab) {
  sqlLastError_.clear();
  // A missing FileOfTable or a nonpositive file number means the table has no file here.
  const int16_t fileNo = Catalog().FileOfTable ? Catalog().FileOfTable(iTab) : 0;
  PgFileRef ref;
  if (fileNo <= 0 || !RefOfFile(fileNo, ref)) {
    sqlLastError_ = "table " + std::to_string(iTab) + " has no file";
    return -1;
  }
  const int64_t n = store_.CountRecords(ref);
  if (n < 0) sqlLastError_ = store_.LastError();
  // Counts above INT32_MAX are clamped: 3000000000 rows read as 2147483647; failures stay -1.
  return static_cast<int32_t>(std::clamp<int64_t>(n, -1, INT32_MAX));
}

std::string PgComponent::GetTabCompleteName(int16_t iTab) {
  const int16_t fileNo = Catalog().FileOfTable ? Catalog().FileOfTable(iTab) : 0;
  PgFileRef ref;
  if (fileNo > 0 && RefOfFile(fileNo, ref)) return ref.table;
  // Tables with no file here keep the base component's name.
  return StoreComponent::GetTabCompleteName(iTab);
}

std::shared_ptr<SQLHelperSelectColumns> PgComponent::SQLHelperSelectColumns_GetObject() {
  return std::make_shared<PgColumns>();
}

std::shared_ptr<SQLHelperObject> PgComponent::SQLHelper_GetObject(int16_t iTab, bool bolDistinct, int16_t intNumTop,
                                                                  std::shared_ptr<SQLHelperSelectColumns> objColumns) {
  // The builder holds a reference to this component, so it must not outlive it.
  return std::make_shared<PgSqlBuilder>(*this, GetTabCompleteName(iTab), bolDistinct, intNumTop, std::move(objColumns));
}

void PgComponent::RememberStatement(const std::string& sql, Statement statement) {
  // An equal text from a second builder replaces the first one's values.
  statements_[sql] = std::move(statement);
}

// Fills the archive number and history flag of the cursor's current row; the table number is not
// used.
bool PgComponent::SQLHelper_GetPosBlk(const std::string& PosBlk, int16_t, std::string& strNumArc, bool& bolStorico) {
  return store_.RowScope(PosBlk, strNumArc, bolStorico);
}

int32_t PgComponent::RunRemembered(int16_t iTab, const std::string& strSql, bool count) {
  sqlLastError_.clear();
  // Looked up verbatim: a text changed by even one space is refused with -1.
  auto it = statements_.find(strSql);
  if (it == statements_.end()) {
    // Only statements built here run: their values are parameters, never SQL text.
    sqlLastError_ = "table " + std::to_string(iTab) + ": the statement was not built by this component";
    return -1;
  }
  const Statement& s = it->second;
  const std::string where = s.where.empty() ? "" : " WHERE " + s.where;
  // A count answers one number and a delete the rows it removed. Both reuse the remembered table,
  // condition and parameter list.
  const int64_t n = count ? store_.QueryNumber("SELECT COUNT(*) FROM " + QuoteIdentifier(s.table) + where, s.params)
                          : store_.Execute("DELETE FROM " + QuoteIdentifier(s.table) + where, s.params);
  if (n < 0) sqlLastError_ = store_.LastError();
  return static_cast<int32_t>(std::clamp<int64_t>(n, -1, INT32_MAX));
}

int32_t PgComponent::SQLHelper_GetCountResult(int16_t iTab, const std::string& strSql) {
  // A blank text counts every row of the file's scope without a remembered statement.
  if (TrimBlanks(strSql).empty()) return CountRows(iTab);  // the whole file
  return RunRemembered(iTab, strSql, true);
}

int32_t PgComponent::SQLHelper_Delete(int16_t iTab, const std::string& strSql) {
  // A blank text is never a remembered key, since every built one starts with SELECT, so it
  // answers -1.
  return RunRemembered(iTab, strSql, false);
}

int16_t PgComponent::BeginRecordWorkOn(const std::string& subject) {
  // The scope is set before the unit begins, so the unit lock the store takes belongs to the
  // current archive number.
  store_.SetUnitScope(Sys_NumArc());
  const int16_t status = store_.BeginWork(subject);
  textErrorSql_ = store_.LastError();
  return status;
}

int16_t PgComponent::LockNumbering() {
  const int16_t status = store_.LockNumbering();
  textErrorSql_ = store_.LastError();
  return status;
}

int16_t PgComponent::EndRecordWork(bool commit, const UnitKeptFn& onKept) {
  const int16_t status = store_.EndWork(commit, onKept);
  textErrorSql_ = store_.LastError();
  if (Trace) {
    static const std::string none;
    // Traces the unit's end with its status; the empty texts share one static string.
    Trace({kTraceUnitEnd, 0, status, none, none, none, 0});
  }
  return status;
}

int16_t PgComponent::HoldUnitLock() {
  // Same scope as a unit, so the held lock and a unit's lock of this archive exclude each other.
  store_.SetUnitScope(Sys_NumArc());
  const int16_t status = store_.HoldUnitLock();
  textErrorSql_ = store_.LastError();
  return status;
}

std::string PgComponent::RecordedVersion(const std::string& strProgram) {
  // Program names match in any letter case; an unknown program or a failed query answers an empty
  // text.
  return store_.QueryText("SELECT \"Version\" FROM \"Versioning\" WHERE upper(\"Program\") = upper($1)",
                            {strProgram});
}

// The flag is ignored: every temporary row of this user and process is deleted, with their
// catalogue entries.
void PgComponent::DeleteFromTabTmp(bool) { store_.DeleteTemporaryRows(Sys_UserNumber(), Sys_ProcessId()); }

// Closes the files but keeps the connection and the remembered statements.
void PgComponent::Dispose() { store_.CloseAll(); }

}  // namespace ctb
