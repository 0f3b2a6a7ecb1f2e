#include "report/ForcedRegister.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/Cp1252.h"
#include "records/ClsRs.h"
#include "records/Lib_AREA.h"
#include "records/Lib_GESBUF.h"
#include "records/Lib_GETVET.h"
#include "services/Lib_UTIWIN2.h"

namespace ctb {
namespace {

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string ThreeDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03d", v);
  return buf;
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Loads a file into a fresh document; true only when it parsed without error.
bool LoadInto(pugi::xml_document& doc, const std::string& hostPath) {
  doc.reset();
  if (hostPath.empty()) return false;
  const pugi::xml_parse_result r = doc.load_file(hostPath.c_str(), pugi::parse_default, pugi::encoding_auto);
  if (!r) {
    doc.reset();
    return false;
  }
  return true;
}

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
  const bool loaded = LoadInto(working_, host);
  snapshotOk_ = false;
  snapshot_.reset();
  if (withSnapshot) snapshotOk_ = LoadInto(snapshot_, host);
  return loaded;
}

void ForcedRegister::RegisterForcedField(const ClsRs& record, int16_t iCampo) {
  RegisterForcedField(record.NumTabella(), iCampo);
}

void ForcedRegister::RegisterForcedField(int16_t iTab, int16_t iCampo) {
  const std::string value = fieldText_ ? fieldText_(iTab, iCampo) : "";
  RegisterValue(iTab, iCampo, value);
}

void ForcedRegister::RegisterValue(int16_t iTab, int16_t iCampo, const std::string& sValue) {
  const std::string t = "TAB" + ThreeDigits(iTab);
  const std::string f = "IP" + ThreeDigits(iCampo);

  pugi::xml_node root = working_.child("ROOT");
  if (root) {
    pugi::xml_node table = root.child(t.c_str());
    if (table) {
      while (pugi::xml_node old = table.child(f.c_str())) table.remove_child(old);
    }
  }
  if (!working_.document_element()) root = working_.append_child("ROOT");
  root = working_.document_element();
  pugi::xml_node table = root.child(t.c_str());
  if (!table) table = root.append_child(t.c_str());
  pugi::xml_node field = table.append_child(f.c_str());
  // The merge compares the listed value with the field's text with its blanks cut.
  field.text().set(Cp1252ToUtf8(Trim(sValue)).c_str());
  field.append_attribute("from").set_value(Cp1252ToUtf8(sourceProc_).c_str());
}

bool ForcedRegister::SaveForcedRegister() {
  // Nothing was loaded and nothing recorded: there is no register to write.
  if (!working_.document_element()) return true;
  const std::string winPath = ForcedRegisterPath();
  bool saved = false;
  if (!winPath.empty()) {
    // Written beside and then renamed, so that a failure never leaves half a register.
    const std::string host = paths_.Host(winPath);
    const std::string temp = host + ".tmp";
    if (working_.save_file(temp.c_str(), "  ", pugi::format_default, pugi::encoding_utf8)) {
      std::error_code ec;
      std::filesystem::rename(temp, host, ec);
      saved = !ec;
      if (ec) std::filesystem::remove(temp, ec);
    }
  }
  if (!saved && !messages_.Suppressed) box_.Show(messages_.Title, PermissionWarningText(), kIconExclamation);
  return saved;
}

void ForcedRegister::SetSourceProc(const std::string& text) { sourceProc_ = UpperCp1252(Trim(text)); }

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
