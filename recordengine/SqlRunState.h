// The run state that the program keeps for the database component and pushes to it: the
// current and external archive numbers, the user and process identity, the program path and
// the alternative field-code map (TABTRAK); and the component instance itself.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/DatabaseComponent.h"

namespace ctb {

class SqlRunState {
 public:
  // Makes a new component; answers nullptr when it cannot be created.
  using Factory = std::function<std::unique_ptr<DatabaseComponent>()>;

  // The values DbSqlCreate gives the component, filled by the user-management start-up.
  struct RunValues {
    std::string PartialNameDB = "mrstudio";  // "mrstudio" [+ "-" + studio code or prefix]
    int16_t UserNumber = 0;
    int32_t ProcessId = 0;
    std::string BasePath;        // "\ZEFIR-STD\2024\IMP-2024": PathProgramma = prefix + this
    std::string InitializeRoot;  // archive drive + "\" + product-line root folder
    std::string FirstSet = "IMP";
    std::string SecondSet = "TCO";
  };

  explicit SqlRunState(Factory factory);
  ~SqlRunState();
  SqlRunState(const SqlRunState&) = delete;
  SqlRunState& operator=(const SqlRunState&) = delete;

  RunValues Values;

  // "mrstudio", then "-" and the studio code when every procedure shares one database,
  // otherwise "-" and the studio prefix when there is one.
  static std::string PartialNameFor(bool dbUnico, const std::string& codiceStudio,
                                    const std::string& studioPrefix);

  // Creates the component once and sets, in this order, PartialNameDB, Sys_NumArc,
  // Sys_UserNumber, Sys_ProcessId, PathProgramma and Initialize. False when no component
  // could be made (nothing is set then). An existing instance is kept as it is.
  bool DbSqlCreate();
  // Dispose and drop the instance; the archive numbers stay for a later DbSqlCreate.
  void DbSqlDispose();
  // The component, nullptr before DbSqlCreate and after DbSqlDispose.
  DatabaseComponent* Component() const { return component_.get(); }

  // Where the component learns file paths and creation buffers; given to every instance.
  void SetFileCatalog(DbFileCatalog catalog);

  const std::string& GetNumArc() const { return numArc_; }
  // Stores a different number and pushes it as Sys_NumArc when the component exists.
  void SetNumArc(const std::string& text);
  const std::string& GetExternalNumArc() const { return externalNumArc_; }
  void SetExternalNumArc(const std::string& text);
  // Sets Sys_ExternalProcedure only while the component's value is still empty.
  void SetExternalProcedure(const std::string& value);
  // The program drive; PathProgramma is this prefix followed by Values.BasePath.
  void SetPathProgramma(const std::string& prefix) { pathPrefix_ = prefix; }
  const std::string& GetPathProgramma() const { return pathPrefix_; }

  // Hands the alternative field-code file strPath (a path without drive, such as
  // "\ZEFIR-STD\2024\IMP-2024\TABTRAK.XML"; the program path prefix is put before it) to the
  // component under strName. False without a component or when the component refuses it.
  bool LoadCodCampiAlternativo(const std::string& strPath, const std::string& strName);
  // Field information of strField ("T001.005"), from the alternative map strAlternative when
  // one is named; answers whether the field exists.
  bool ReadInfoCampo(rs255& objInfo, const std::string& strField,
                     const std::string& strAlternative = "");
  // The description of field IpCampo of table iTab in "TABTRAK"; empty when not described.
  std::string FieldDescription(int16_t iTab, int16_t IpCampo);
  // "T" + table in three digits + "." + field in three digits.
  static std::string FieldId(int16_t iTab, int16_t iCampo);

 private:
  Factory factory_;
  std::unique_ptr<DatabaseComponent> component_;
  DbFileCatalog catalog_;
  bool hasCatalog_ = false;
  std::string numArc_;
  std::string externalNumArc_;
  std::string pathPrefix_;
};

}  // namespace ctb
