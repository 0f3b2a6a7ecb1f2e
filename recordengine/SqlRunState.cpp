/*
 * Keeps the settings the program wants the database component to have and replays them onto each
 * instance the factory makes, so the component can be disposed and made again without losing them.
 * Setters store a value and push it at once when an instance exists. Field-information calls go to
 * the live instance and fail without one.
 */
#include "recordengine/SqlRunState.h"

#include <cstdio>

namespace ctb {

SqlRunState::SqlRunState(Factory factory) : factory_(std::move(factory)) {}

// Destruction disposes the instance, so its Dispose runs even when the owner never calls
// DbSqlDispose.
SqlRunState::~SqlRunState() { DbSqlDispose(); }

std::string SqlRunState::PartialNameFor(bool dbUnico, const std::string& codiceStudio,
                                        const std::string& studioPrefix) {
  // Example: dbUnico with studio code "01" gives "mrstudio-01". An empty chosen suffix gives plain
  // "mrstudio".
  const std::string& suffix = dbUnico ? codiceStudio : studioPrefix;
  return suffix.empty() ? std::string("mrstudio") : "mrstudio-" + suffix;
}

bool SqlRunState::DbSqlCreate() {
  if (component_) return true;
  if (!factory_) return false;
  component_ = factory_();
  if (!component_) return false;
  // The catalog reaches a new instance before any other setting, and only once one has been set.
  if (hasCatalog_) component_->SetFileCatalog(catalog_);
  component_->PartialNameDB(Values.PartialNameDB);
  component_->Sys_NumArc(numArc_);
  component_->Sys_UserNumber(Values.UserNumber);
  component_->Sys_ProcessId(Values.ProcessId);
  component_->PathProgramma(pathPrefix_ + Values.BasePath);
  component_->Initialize(Values.InitializeRoot, Values.FirstSet, Values.SecondSet);
  // The external archive number follows Initialize and is pushed only when it is not empty.
  if (!externalNumArc_.empty()) component_->Sys_ExternalNumArc(externalNumArc_);
  return true;
}

void SqlRunState::DbSqlDispose() {
  if (!component_) return;
  component_->Dispose();
  component_.reset();
}

void SqlRunState::SetFileCatalog(DbFileCatalog catalog) {
  catalog_ = std::move(catalog);
  hasCatalog_ = true;
  if (component_) component_->SetFileCatalog(catalog_);
}

void SqlRunState::SetNumArc(const std::string& text) {
  // An unchanged number is not pushed again.
  if (text == numArc_) return;
  numArc_ = text;
  if (component_) component_->Sys_NumArc(numArc_);
}

void SqlRunState::SetExternalNumArc(const std::string& text) {
  externalNumArc_ = text;
  if (component_) component_->Sys_ExternalNumArc(externalNumArc_);
}

void SqlRunState::SetExternalProcedure(const std::string& value) {
  // A value already in the component wins. Calls made before DbSqlCreate are lost, since nothing
  // here stores the value.
  if (component_ && component_->Sys_ExternalProcedure().empty())
    component_->Sys_ExternalProcedure(value);
}

bool SqlRunState::LoadCodCampiAlternativo(const std::string& strPath, const std::string& strName) {
  if (!component_) return false;
  return component_->LoadCodCampiAlternativo(pathPrefix_ + strPath, strName);
}

bool SqlRunState::ReadInfoCampo(rs255& objInfo, const std::string& strField,
                                const std::string& strAlternative) {
  if (!component_) return false;
  if (strAlternative.empty()) return component_->ReadInfoCampoApplicativo(strField, objInfo);
  return component_->ReadInfoCampoAlternativo(strAlternative, strField, objInfo);
}

std::string SqlRunState::FieldDescription(int16_t iTab, int16_t IpCampo) {
  rs255 info;
  // Reads from the map named "TABTRAK"; a field missing there, or no component, yields an empty
  // description.
  if (!ReadInfoCampo(info, FieldId(iTab, IpCampo), "TABTRAK")) return {};
  return info.Descr;
}

std::string SqlRunState::FieldId(int16_t iTab, int16_t iCampo) {
  char text[16];
  // Example: table 1, field 5 gives "T001.005". Sixteen bytes hold any int16 pair, since each
  // value prints in at most six characters with its sign.
  std::snprintf(text, sizeof text, "T%03d.%03d", static_cast<int>(iTab), static_cast<int>(iCampo));
  return text;
}

}  // namespace ctb
