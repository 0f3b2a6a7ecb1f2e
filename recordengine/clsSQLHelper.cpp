/*
 * Wraps the component's SQL builder so that queries on archive tables get their automatic
 * conditions. InitProperties binds the helper to a component and a main table and restarts the
 * condition sequence. AddConfCampoValore resolves table and column names and, on the first
 * condition, opens a parenthesis when an automatic Sys_NumArc or Sys_Storico condition will
 * follow. CreateSQL takes those values from the main file's position block, opening the file when
 * the block is unset, and appends them before asking the builder for the statement. NewSQLHelper,
 * SQLHelperCount and CountTableRows build row counts on this.
 */
#include "recordengine/clsSQLHelper.h"

#include <algorithm>
#include <cctype>

#include "platform/Lib_UTIWIN2.h"
#include "platform/TextTrim.h"
#include "recordengine/Lib_CONFIND.h"
#include "recordengine/Lib_NEWIND.h"
#include "recordengine/RecordEnv.h"
#include "recordengine/SqlRunState.h"

namespace ctb {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// An empty block, or one of only blanks and NULs, counts as unset.
bool Blank(const std::string& block) {
  return std::all_of(block.begin(), block.end(), [](char c) { return c == ' ' || c == '\0'; });
}

}  // namespace

// Only tables whose file descriptor has DB 1 and path ARC carry the archive number; an index of 0
// or less means no file.
bool clsSQLHelper::NeedsNumArc(int16_t iTab) const {
  const int16_t file = ctx_.Confind.NRTABIDX(iTab);
  if (file <= 0) return false;
  const DesFileRec& d = ctx_.Confind.GetDesFile(file);
  return d.DB == 1 && Upper(TrimBlanks(d.PATH)) == "ARC";
}

// Tables whose file prefix is F24 carry the Sys_Storico flag.
bool clsSQLHelper::NeedsStorico(int16_t iTab) const {
  const int16_t file = ctx_.Confind.NRTABIDX(iTab);
  if (file <= 0) return false;
  return Upper(TrimBlanks(ctx_.Confind.GetDesFile(file).PREFIX_TAB)) == "F24";
}

void clsSQLHelper::InitProperties(DatabaseComponent* component, int16_t iTabPrinc, bool bolDistinct,
                                  int16_t intNumTop, std::shared_ptr<SQLHelperSelectColumns> objColumns) {
  component_ = component;
  iTabPrinc_ = iTabPrinc;
  // Called after component_ is set, so the main table's name is resolved and cached through the
  // component.
  TableName(iTabPrinc);
  builder_ = component_ ? component_->SQLHelper_GetObject(iTabPrinc, bolDistinct, intNumTop, std::move(objColumns))
                        : nullptr;
  // Each InitProperties restarts the condition sequence and turns both automatic conditions back
  // on.
  firstCondition_ = true;
  AutomaticSys_NumArc = true;
  AutomaticSys_StoricoF24 = true;
}

std::string clsSQLHelper::TableName(int16_t iTab) {
  // Names are cached by table number; an empty name, returned when there is no component, is
  // cached as well.
  const std::string key = std::to_string(iTab);
  auto it = tableNames_.find(key);
  if (it != tableNames_.end()) return it->second;
  const std::string name = component_ ? component_->GetTabCompleteName(iTab) : std::string();
  tableNames_[key] = name;
  return name;
}

std::string clsSQLHelper::ColumnName(int16_t iTab, int16_t IpCampo) {
  rs255 info;
  // An unknown field gives an empty column name.
  if (!ctx_.Sql.ReadInfoCampo(info, SqlRunState::FieldId(iTab, IpCampo))) return {};
  return info.NomeCampo;
}

void clsSQLHelper::AddConfCampoValore(const std::string& strOperatore, int16_t IpCampo, int16_t intConfronto,
                                      const DbValue& objValore, const std::string& strNomeCampo, int16_t iTab,
                                      const std::string& strOpChiusura) {
  // iTab 0 means the main table.
  const int16_t table = iTab == 0 ? iTabPrinc_ : iTab;
  std::string column = strNomeCampo.empty() ? ColumnName(table, IpCampo) : strNomeCampo;
  std::string op = strOperatore;
  // The first condition has nothing before it, so its operator is dropped unless it is NOT or
  // starts with a parenthesis. When CreateSQL will append an automatic condition, a "(" is
  // prepended so the caller's conditions are grouped ahead of the appended ") AND". A condition on
  // that very column does not count as a following one.
  if (firstCondition_) {
    op = Upper(TrimBlanks(op));
    if (op != "NOT" && op.rfind("(", 0) != 0) op.clear();
    const bool numArcFollows = AutomaticSys_NumArc && NeedsNumArc(iTabPrinc_) && TrimBlanks(column) != "Sys_NumArc";
    const bool storicoFollows =
        AutomaticSys_StoricoF24 && NeedsStorico(iTabPrinc_) && TrimBlanks(column) != "Sys_Storico";
    if (numArcFollows || storicoFollows) op = "(" + op;
    firstCondition_ = false;
  }
  Add(op, TableName(table), TrimBlanks(column), intConfronto, objValore, strOpChiusura);
}

void clsSQLHelper::Add(const std::string& op, const std::string& table, const std::string& column, int16_t cmp,
                       const DbValue& value, const std::string& closing) {
  if (!builder_) return;
  // A closing text selects the builder's variant that appends it after the condition.
  if (closing.empty()) builder_->AddConfCampoValore(op, table, column, cmp, value);
  else builder_->AddConfCampoValore_2(op, table, column, cmp, value, closing);
}

std::string clsSQLHelper::CreateSQL() {
  if (!builder_) return {};
  const bool numArc = AutomaticSys_NumArc && NeedsNumArc(iTabPrinc_);
  const bool storico = AutomaticSys_StoricoF24 && NeedsStorico(iTabPrinc_);
  if (numArc || storico) {
    const int16_t file = ctx_.Confind.NRTABIDX(iTabPrinc_);
    // An unset block means the file is not open yet, so it is opened in mode 0 and the block is
    // read again.
    std::string block = ctx_.Newind.GetPosBlk(file);
    if (Blank(block)) {
      ctx_.Newind.OpenFile(file, 0);
      block = ctx_.Newind.GetPosBlk(file);
    }
    if (Blank(block)) {
      ReportSqlError(ctx_, iTabPrinc_, "CreateSQL", " File " + std::to_string(file) + " PosBlk non impostato");
      return {};
    }
    std::string strNumArc;
    bool bolStorico = false;
    // The archive number and the history flag are taken from the block through the component.
    component_->SQLHelper_GetPosBlk(block, iTabPrinc_, strNumArc, bolStorico);
    // Through AddConfCampoValore, so that the first-condition rule opens the parenthesis
    // when only automatic conditions are there.
    bool closed = false;
    // If a caller condition exists, the first-condition rule opened "(", and Sys_NumArc goes in as
    // ") AND" to close the group. Otherwise the operator is empty, and the rule opens "(" only
    // when Sys_Storico follows.
    if (numArc) {
      const bool before = !firstCondition_;
      AddConfCampoValore(before ? ") AND" : "", 0, 0, DbValue(strNumArc), "Sys_NumArc");
      closed = before;
    }
    // Example: with no caller condition and both automatic conditions, Sys_NumArc went in as "("
    // and Sys_Storico now needs ") AND". After a caller condition, Sys_NumArc already closed the
    // group, so Sys_Storico needs only " AND".
    if (storico) {
      const bool before = !firstCondition_;
      AddConfCampoValore(before ? (closed ? " AND" : ") AND") : "", 0, 0, DbValue(int64_t{bolStorico ? 1 : 0}),
                         "Sys_Storico");
    }
  }
  return builder_->CreateSQL();
}

std::unique_ptr<clsSQLHelper> NewSQLHelper(SqlHelperContext& context, int16_t iTabPrinc, bool bolDistinct,
                                           int16_t intNumTop, std::shared_ptr<SQLHelperSelectColumns> objColumns) {
  DatabaseComponent* component = context.Sql.Component();
  // Without a component, no helper is made and callers get null.
  if (!component) return nullptr;
  auto helper = std::make_unique<clsSQLHelper>(context);
  helper->InitProperties(component, iTabPrinc, bolDistinct, intNumTop, std::move(objColumns));
  return helper;
}

int32_t SQLHelperCount(SqlHelperContext& context, clsSQLHelper& objHelper, bool bolShowError,
                       const std::string& strSql) {
  DatabaseComponent* component = context.Sql.Component();
  if (!component) return -1;
  objHelper.Count(true);
  // A blank strSql means the helper builds the statement; any other text is sent as given.
  const std::string statement = TrimBlanks(strSql).empty() ? objHelper.CreateSQL() : strSql;
  const int32_t count = component->SQLHelper_GetCountResult(objHelper.ILIN(), statement);
  const std::string error = component->SQLHelper_LastError();
  // Any error text from the component turns the result into -1, whatever count was returned.
  if (!error.empty()) {
    if (bolShowError) ReportSqlError(context, objHelper.ILIN(), "SQLHelperCount", error);
    return -1;
  }
  return count;
}

void ReportSqlError(SqlHelperContext& context, int16_t ILIN, const std::string& strMember,
                    const std::string& strError) {
  if (context.Env.SilentMode()) return;
  // The error text, when present, is placed on its own line after the member name.
  context.Utiwin.ShowMessage(90016, std::to_string(ILIN), strMember, strError.empty() ? "" : "\n" + strError);
}

bool CountTableRows(SqlHelperContext& context, int16_t iTab, const std::string& strNumArc, bool bolEmptyFails) {
  int16_t& current = context.Newind.g_iTab();
  // g_iTab is switched to iTab for the count and restored afterwards, whether or not a helper was
  // made.
  const int16_t saved = current;
  current = iTab;
  int32_t count = -1;
  if (auto helper = NewSQLHelper(context, iTab, false, 0, nullptr)) {
    std::string op;
    // "TAB" means no archive filter. Any other value replaces the automatic Sys_NumArc condition
    // with an explicit one, so a later condition needs AND.
    if (strNumArc != "TAB") {
      helper->AutomaticSys_NumArc = false;
      helper->AddConfCampoValore("", 0, 0, DbValue(strNumArc), "Sys_NumArc");
      op = "AND";
    }
    const int16_t file = context.Confind.NRTABIDX(iTab);
    // Tables whose file path is TMP are also restricted to the current user's rows.
    if (file > 0 && Upper(TrimBlanks(context.Confind.GetDesFile(file).PATH)) == "TMP")
      helper->AddConfCampoValore(op, 0, 0, DbValue(int64_t{context.Env.UserNumber()}), "Sys_UserNumber");
    count = SQLHelperCount(context, *helper, false);
  }
  current = saved;
  // True means failure. With bolEmptyFails, a count of 0 fails as well as -1; otherwise only -1
  // does, so an empty table gives false.
  return bolEmptyFails ? count < 1 : count < 0;
}

}  // namespace ctb
