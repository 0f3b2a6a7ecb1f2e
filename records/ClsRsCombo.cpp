#include "records/ClsRsCombo.h"

#include <algorithm>
#include <cstdio>

#include "platform/Cp1252.h"
#include "platform/Lib_UTIWIN2.h"
#include "platform/Qpro.h"
#include "platform/TextTrim.h"
#include "records/ClsRsCodec.h"

namespace ctb {
namespace {

std::string Format3(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03d", n);
  return buf;
}

bool IsBinaryType(int iTipo) {
  return iTipo == 6 || iTipo == 7 || iTipo == 8 || iTipo == 9 || iTipo == 28;
}

// A list value fitted to the length of the value checked: blanks for text, NULs for images.
std::string FitTo(std::string s, size_t len, int iTipo) {
  s.resize(len, IsBinaryType(iTipo) ? '\0' : ' ');
  return s;
}

// Whether list value v equals the value checked once fitted to its length; a text list value
// longer than the field matches only when the part cut off is blank.
bool SameValue(const std::string& v, const std::string& sValue, int iTipo) {
  if (v.size() > sValue.size() &&
      (IsBinaryType(iTipo) || v.find_first_not_of(' ', sValue.size()) != std::string::npos))
    return false;
  return FitTo(v, sValue.size(), iTipo) == sValue;
}

// A rejected value as the message shows it: binary images as their number.
std::string ValueText(const std::string& sValue, int iTipo) {
  switch (iTipo) {
    case 6: return std::to_string(CVI(sValue));
    case 7: return NumberText(CVS(sValue), 7);
    case 8: return NumberText(RoundTo8(CVD(sValue)));
    case 9: return std::to_string(CVL(sValue));
    case 28: return NumberText(CVD(sValue));
    default: return sValue;
  }
}

bool On(const DebugSwitch& debug) { return debug && debug(); }

}  // namespace

std::string ComboCheck(Lib_UTIWIN2& msg, const ComboSource* source, const DebugSwitch& debug,
                       int16_t iTab, int iField, const std::string& sValue) {
  if (!source || !source->HasTable(iTab) || source->ComboLists().empty()) return sValue;

  const ComboList* list = FindComboList(source->ComboLists(), Format3(iTab) + Format3(iField));
  if (!list) {
    if (UpperCp1252(source->SkipComboValue(iTab)) != "Y" && On(debug))
      msg.ShowMessage(90072, std::to_string(iTab), std::to_string(iField));
    return sValue;
  }
  if (list->DisableCheck != "0") return sValue;

  const int iTipo = TypeBase(list->FieldType);
  for (const std::string& v : list->Values)
    if (SameValue(v, sValue, iTipo)) return sValue;
  // A list without values has nothing to offer in place of the value: it stays.
  if (list->Values.empty()) return sValue;

  if (On(debug))
    msg.ShowMessage(90073, TrimRightBlanks(list->DescrTable), Format3(iTab) + "." + TrimRightBlanks(list->FieldName),
                    TrimRightBlanks(list->DescrField), ValueText(sValue, iTipo));
  return FitTo(list->Values.front(), sValue.size(), iTipo);
}

}  // namespace ctb
