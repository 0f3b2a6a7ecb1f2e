// The SQL statement builder: SELECT statements over the tables of the descriptors without the
// caller knowing SQL names. The caller names a table and, per condition, a field number (or a
// column) and a value; the builder adds the archive and history conditions a table needs by
// itself and lets the database component's builder write the text. NewSQLHelper,
// SQLHelperCount, ReportSqlError and CountTableRows run such statements for the program.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/DatabaseComponent.h"

namespace ctb {

class Lib_CONFIND;
class Lib_NEWIND;
class Lib_UTIWIN2;
class RecordEnv;
class SqlRunState;

// What the builder and its runners use of the record engine.
struct SqlHelperContext {
  SqlRunState& Sql;
  Lib_CONFIND& Confind;
  Lib_NEWIND& Newind;
  Lib_UTIWIN2& Utiwin;
  const RecordEnv& Env;
};

class clsSQLHelper {
 public:
  explicit clsSQLHelper(SqlHelperContext& context) : ctx_(context) {}

  // Keeps the component and the main table, names it, and asks the component for its builder.
  void InitProperties(DatabaseComponent* component, int16_t iTabPrinc, bool bolDistinct, int16_t intNumTop,
                      std::shared_ptr<SQLHelperSelectColumns> objColumns);
  // Adds "column comparison value" joined by strOperatore; IpCampo names the column when
  // strNomeCampo is empty; iTab 0 is the main table.
  void AddConfCampoValore(const std::string& strOperatore, int16_t IpCampo, int16_t intConfronto,
                          const DbValue& objValore, const std::string& strNomeCampo = "", int16_t iTab = 0,
                          const std::string& strOpChiusura = "");
  // The statement text with the automatic conditions; empty on failure.
  std::string CreateSQL();

  bool AutomaticSys_NumArc = true;
  bool AutomaticSys_StoricoF24 = true;
  int16_t ILIN() const { return iTabPrinc_; }
  void Count(bool bolCount) {
    if (builder_) builder_->Count(bolCount);
  }
  const std::shared_ptr<ctb::SQLHelperObject>& Builder() const { return builder_; }

  // Rows of table iTab carry "Sys_NumArc" / "Sys_Storico" (from the descriptors of its file).
  bool NeedsNumArc(int16_t iTab) const;
  bool NeedsStorico(int16_t iTab) const;

 private:
  std::string TableName(int16_t iTab);
  std::string ColumnName(int16_t iTab, int16_t IpCampo);
  void Add(const std::string& op, const std::string& table, const std::string& column, int16_t cmp,
           const DbValue& value, const std::string& closing);

  SqlHelperContext& ctx_;
  DatabaseComponent* component_ = nullptr;
  int16_t iTabPrinc_ = 0;
  std::map<std::string, std::string> tableNames_;
  std::shared_ptr<ctb::SQLHelperObject> builder_;
  bool firstCondition_ = true;
};

// A new builder for iTabPrinc; nullptr without a component.
std::unique_ptr<clsSQLHelper> NewSQLHelper(SqlHelperContext& context, int16_t iTabPrinc, bool bolDistinct = false,
                                           int16_t intNumTop = 0,
                                           std::shared_ptr<SQLHelperSelectColumns> objColumns = nullptr);
// Row count of the helper's statement (or of strSql when not blank); -1 on an SQL error,
// reported when bolShowError.
int32_t SQLHelperCount(SqlHelperContext& context, clsSQLHelper& objHelper, bool bolShowError,
                       const std::string& strSql = "");
// Message 90016 for a failing statement, unless SilentMode.
void ReportSqlError(SqlHelperContext& context, int16_t ILIN, const std::string& strMember, const std::string& strError);
// True when table iTab cannot be counted (bolEmptyFails: or has no rows). strNumArc "TAB"
// leaves the archive condition to the builder; any other value counts that archive's rows.
bool CountTableRows(SqlHelperContext& context, int16_t iTab, const std::string& strNumArc, bool bolEmptyFails);

}  // namespace ctb
