/*
 * Rebuilds the declaration record's derived search fields before a write and assembles its search
 * key image, both from the area of table 1 reached through Lib_AREA::AreaOf, so they act on
 * whichever buffer slot is current.
 */
#include "records/GETASEC_.h"

#include "platform/TextTrim.h"
#include "records/ClsRs.h"

namespace ctb {
namespace {

constexpr int16_t kDeclTable = 1;

}  // namespace

GETASEC_::GETASEC_(Lib_AREA& area, std::function<int16_t()> tipoContribuente)
    : area_(area), tipoContribuente_(std::move(tipoContribuente)) {}

void GETASEC_::PreWriteDerive() {
  if (area_.g_iTab != kDeclTable) return;
  ClsRs* rs = area_.AreaOf(kDeclTable);
  if (!rs) return;
  // Field 116 is rebuilt on every write as the 16 characters at 248 followed by the flag at 150.
  rs->CampoString(116, 17, false, rs->CampoString(248, 16, false) + rs->CampoString(150, 1, false));
  const int16_t tipo = tipoContribuente_ ? tipoContribuente_() : 0;
  std::string name;
  // Type 3 joins the trimmed text at 398 and the text at 438 with one blank; any other type, or no
  // callback (type 0), takes the first 40 characters at 714.
  if (tipo == 3)
    name = TrimRightBlanks(rs->CampoString(398, 20, false)) + " " + rs->CampoString(438, 20, false);
  else
    name = rs->CampoString(714, 60, false).substr(0, 40);
  rs->CampoString(36, 40, false, name);
}

std::string GETASEC_::DeclarationKey() {
  ClsRs* rs = area_.AreaOf(kDeclTable);
  if (!rs) return {};
  auto integer = [rs](int iPrg) { return rs->GetDato(iPrg, 6, 2); };
  std::string key;
  key += rs->CampoString(248, 16, false);
  key += rs->CampoString(150, 1, false);
  key += integer(184);
  key += integer(176);
  key += integer(198);
  key += integer(202);
  key += integer(192);
  key += rs->CampoString(196, 1, false);
  key += DateToKey(rs->CampoDate(206, 8));
  key += DateToKey(rs->CampoDate(222, 8));
  key += rs->CampoString(238, 1, false);
  key += integer(240);
  key += integer(188);
  key += integer(180);
  return key;
}

std::string DateToKey(const std::string& ddmmyyyy) {
  std::string d = ddmmyyyy;
  d.resize(8, ' ');
  // For example "12345678" gives "56783412".
  return d.substr(4, 4) + d.substr(2, 2) + d.substr(0, 2);
}

}  // namespace ctb
