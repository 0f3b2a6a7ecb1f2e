/*
 * Generates deterministic demo export files: a fixed set of sample taxpayers, each known by a
 * letter, and a plan per export file naming the letters it carries. For a table, SourceFieldsOf
 * collects the positions that the section maps reading that table read or test. Record fills each
 * of those positions with a value hashed from table, letter, row and position. It then overlays
 * the identity block for table 801 and finally the taxpayer header. WriteSampleExportFiles takes
 * record lengths from the TCO layouts and writes one file per export file, stopping at the first
 * error.
 */
#include "kit/SampleExports.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <utility>
#include <system_error>

#include "kit/KitLayout.h"
#include "kit/KitWriters.h"
#include "platform/Cp1252.h"
#include "sections/SectionFields.h"
#include "sections/SectionMap.h"

namespace ctb::kit {

namespace {

// The blank in this name is what SampleExportField turns into '~'.
constexpr char kSampleFolder[] = "EXPORT DEMO";

// ---------------------------------------------------------------- the demo company

// Identity data of a taxpayer's IMP-ANA record beyond the header (UTF-8 texts).
struct Identity {
  const char* vatBase;       // VAT number without its check digit: 7-digit number, 3-digit office
  const char* name;          // upper case
  const char* displayName;   // as written by the user
  const char* activityCode;
  const char* activity;
  const char* representativeCode;
  const char* street;
  const char* townCode;
  const char* town;
  const char* postcode;
  const char* province;
  const char* phone;
  const char* fax;
  // When set, PutIdentity adds a fixed second address in the same town and writes "2" at position
  // 1172.
  bool secondAddress;
  // Kind 3 only: surname, first name, birth date, sex.
  const char* surname;
  const char* firstName;
  const char* birthDate;
  const char* sex;
};

struct Sample {
  // The key that FilePlan strings and SampleOf use.
  char letter;
  const char* codeBase;  // first 15 characters of the fiscal code
  // Written as single digits at positions 98 and 96 of the identity record. Kind 3 selects the
  // person block.
  int kind, accounting;
  // DDMMYYYY texts, or empty when the period is not given.
  const char* start;
  const char* end;
  // Written at header position 72.
  char flagS;
  // Passed on by SampleTaxpayers; Record does not read it.
  bool hasIdentity;
  const char* what;
  Identity id;
};

const Sample kSamples[] = {
    {'A', "RSSMRA80A01F205", 0, 0, "01012023", "31122023", ' ', true,
     "Redditi SC, contabilita' ordinaria",
     {"0412345015", "ALFA COSTRUZIONI S.R.L.", "Alfa Costruzioni S.r.l.", "412000",
      "COSTRUZIONE DI EDIFICI RESIDENZIALI E NON RESIDENZIALI", "RSSMRA80A01F205", "VIA DANTE ALIGHIERI 12",
      "F205", "MILANO", "20121", "MI", "0287654321", "0287654322", false, "", "", "", ""}},
    {'B', "BNCLRA75M41H501", 0, 0, "", "", ' ', true,
     "Redditi SC, contabilita' ordinaria, periodo non indicato (anno 2023)",
     {"0923456058", "BETA SERVIZI INFORMATICI S.P.A.", "Beta Servizi Informatici S.p.A.", "620100",
      "PRODUZIONE DI SOFTWARE NON CONNESSO ALL'EDIZIONE", "BNCLRA75M41H501", "VIA APPIA NUOVA 250", "H501",
      "ROMA", "00183", "RM", "0676543210", "", true, "", "", "", ""}},
    {'C', "VRDGPP70C15L219", 0, 1, "01012023", "31122023", ' ', true,
     "Redditi SC in contabilita' semplificata: non trasferibile (esito 10)",
     {"1034567001", "GAMMA COMMERCIO S.R.L.", "Gamma Commercio S.r.l.", "471120",
      "COMMERCIO AL DETTAGLIO DI PRODOTTI ALIMENTARI", "VRDGPP70C15L219", "CORSO VITTORIO EMANUELE II 44",
      "L219", "TORINO", "10123", "TO", "0114567890", "", false, "", "", "", ""}},
    {'D', "SPSFNC68D22F839", 2, 0, "01012023", "31122023", 'X', true,
     "societa' di persone (Redditi SP), contabilita' ordinaria",
     {"0745678063", "DELTA IMPIANTI DI ESPOSITO & C. S.N.C.", "Delta Impianti di Esposito & C. S.n.c.",
      "432101", "INSTALLAZIONE DI IMPIANTI ELETTRICI", "SPSFNC68D22F839", "VIA TOLEDO 156", "F839", "NAPOLI",
      "80134", "NA", "0815678901", "", false, "", "", "", ""}},
    {'E', "FRRLCU82T10D612", 2, 1, "01012023", "31122023", 'X', true,
     "societa' di persone (Redditi SP), contabilita' semplificata",
     {"0656789048", "EPSILON RISTORAZIONE DI FERRARI LUCA & C. S.A.S.",
      "Epsilon Ristorazione di Ferrari Luca & C. S.a.s.", "561011", "RISTORAZIONE CON SOMMINISTRAZIONE",
      "FRRLCU82T10D612", "VIA DELL'UNITÀ D'ITALIA 8", "D612", "FIRENZE", "50123", "FI", "0552345678", "",
      false, "", "", "", ""}},
    {'F', "GLLNNA85E52A944", 3, 1, "01012023", "31122023", ' ', true,
     "persona fisica (tipo 3), contabilita' semplificata",
     {"0267890037", "GALLI ANNA", "Galli Anna", "692011", "SERVIZI FORNITI DA DOTTORI COMMERCIALISTI",
      "GLLNNA85E52A944", "VIA DELL'INDIPENDENZA 30", "A944", "BOLOGNA", "40121", "BO", "0516789012", "",
      false, "GALLI", "ANNA", "12051985", "F"}},
    {'G', "CNTGLI79B58G224", 3, 0, "01012023", "31122023", ' ', true,
     "persona fisica (tipo 3), contabilita' ordinaria",
     {"0378901028", "CONTI GIULIA", "Conti Giulia", "711100", "ATTIVITA' DEGLI STUDI DI ARCHITETTURA",
      "CNTGLI79B58G224", "RIVIERA TITO LIVIO 17", "G224", "PADOVA", "35123", "PD", "0498765432", "", false,
      "CONTI", "GIULIA", "18021979", "F"}},
    {'H', "LMBMRC72S03B157", 2, 0, "01012023", "31122023", ' ', true,
     "societa' di persone senza flag S: quadri Redditi SC rifiutati (esito 12)",
     {"0289012017", "OMEGA TRASPORTI DI LOMBARDI MARCO & C. S.N.C.",
      "Omega Trasporti di Lombardi Marco & C. S.n.c.", "494100", "TRASPORTO DI MERCI SU STRADA",
      "LMBMRC72S03B157", "VIA SOLFERINO 21", "B157", "BRESCIA", "25121", "BS", "0303456789", "", false, "", "",
      "", ""}},
    {'U', "MRNPLA90H01G273", 0, 0, "01012023", "31122023", ' ', false,
     "senza record anagrafico: dichiarazione inesistente (esito 5)",
     {"", "", "", "", "", "", "", "", "", "", "PA", "", "", false, "", "", "", ""}},
};

// Which taxpayers each export file carries, by letter. "Twice" taxpayers get two records (rows
// of the sections that keep several rows per declaration).
struct FilePlan {
  const char* name;
  const char* who;
  const char* twice;
};

// A: SC ordinary, B: SC ordinary without dates, C: SC simplified (never created), D: SP
// ordinary, E: SP simplified, F: kind 3 simplified, G: kind 3 ordinary, H: kind 2 outside SP
// mode, U: no identity record. Each file carries the taxpayers its route accepts and a few it
// refuses, so that the report shows the outcomes of the routes.
const FilePlan kPlans[] = {
    {"IMP-ANA", "ABCDEFGH", ""},   // C: outcome 10
    {"IMP-QUAC", "ABFGHCU", ""},   // not SP; C and U: outcome 5
    {"IMP-QUAD", "ABFG", ""},      // not SP
    {"IMP-QUAF", "ABDEFG", ""},    // always
    {"IMP-QUAI", "ABDEFG", ""},    // always
    {"IMP-QUAK", "ABF", ""},       // not SP
    {"IMP-QUAL", "ABDEFG", ""},    // always
    {"IMP-QUAM", "ABF", ""},       // SC only; F: outcome 12
    {"IMP-QUAN", "ABH", ""},       // SC only; H: outcome 12
    {"IMP-QUAO", "AB", ""},        // SC only
    {"IMP-QUAP", "AB", ""},        // SC only
    {"IMP-QUAQ", "AB", ""},        // SC only
    {"IMP-QUAS", "AB", ""},        // SC only
    {"QUAT-SC", "AB", ""},         // SC only
    {"IMP-ALTR", "AB", "A"},       // SC only, rows
    {"IMP-ALTO", "AB", ""},        // SC only
    {"IMP-QUAV", "AB", ""},        // SC only
    {"SP-ORD", "DE", ""},          // SP only; E: outcome 8
    {"SP-SEMPL", "ED", ""},        // SP only; D: outcome 7
    {"IMP-QUAJ", "ABDEFG", ""},    // always
    {"IRAP-SC", "AB", ""},         // SC only; B: a negative amount, outcome 13
    {"IRAP-SP", "DE", ""},         // SP only
    {"IMP-ALTL", "ABDEFG", ""},    // always
    {"IMP-ALTM", "AB", ""},        // SC only
    {"IMP-ALTP", "AB", ""},        // SC only
    {"IMP-ALTC", "AB", ""},        // SC only
    {"IMP-ALTS", "ABDE", ""},      // SC or SP
    {"IMP-QUVF", "ABDE", "A"},     // SC or SP, rows
    {"ALTRI-OR", "AB", ""},        // SC only
    {"IMP-IS", "ABDE", "A"},       // SC or SP, rows
    {"IMP-EROG", "AB", "A"},       // SC only, rows
    {"ALTRI-DT", "FGHA", ""},      // kinds 2 and 3; A: not applicable
    {"IMP-ACE", "ABDE", ""},       // SC or SP
};

// The IRAP-SC record of this taxpayer carries a negative amount where the transfer reports one.
constexpr char kNegativeIrap = 'B';

const Sample* SampleOf(char letter) {
  for (const Sample& s : kSamples)
    if (s.letter == letter) return &s;
  return nullptr;
}

std::string VatNumber(const std::string& base10) {
  int sum = 0;
  for (size_t i = 0; i < base10.size(); ++i) {
    int d = base10[i] - '0';
    if (i % 2 == 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return base10 + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// ---------------------------------------------------------------- source fields of the maps

enum class SrcKind { Amount, Code, Flag, Date, Digits, Text };

struct SrcField {
  // A source position as the maps give it: twice the byte offset in the record.
  int16_t pos = 0;
  int16_t len = 0;
  SrcKind kind = SrcKind::Text;
  bool whole = false;          // the amount lands in a field without decimals
  bool negativeCheck = false;  // the transfer reports it when negative
  std::vector<int> codes;      // the codes the map acts on
};

SrcKind KindOf(MapKind k) {
  // Kinds not named here are treated as text.
  switch (k) {
    case MapKind::Amount: return SrcKind::Amount;
    case MapKind::Integer: case MapKind::Combo: case MapKind::TaxCheck: case MapKind::RightAlignedCode:
    case MapKind::ComboText: return SrcKind::Code;
    case MapKind::Flag: return SrcKind::Flag;
    case MapKind::Date: return SrcKind::Date;
    case MapKind::NumericText: return SrcKind::Digits;
    default: return SrcKind::Text;
  }
}

// Kinds whose value does not come from the source add no field here, though their conditions still
// may.
bool ReadsSource(MapKind k) {
  switch (k) {
    case MapKind::ConstInteger: case MapKind::ConstCombo: case MapKind::ComboByKind:
    case MapKind::Register: case MapKind::ResetTaxFlag: return false;
    default: return true;
  }
}

// Every source field that some map of `table` reads, by position.
std::map<int16_t, SrcField> SourceFieldsOf(int16_t table) {
  std::map<int16_t, SrcField> fields;
  auto add = [&](int16_t pos, int16_t len, SrcKind kind) -> SrcField& {
    // The first map to name a position fixes its length and kind; later maps only add flags and
    // codes.
    auto [it, added] = fields.try_emplace(pos);
    if (added) {
      it->second.pos = pos;
      it->second.len = len;
      it->second.kind = kind;
    }
    return it->second;
  };
  for (const SectionMap* map : AllSectionMaps()) {
    if (map->sourceTable != table) continue;
    for (const MapEntry& e : map->entries) {
      if (ReadsSource(e.kind)) {
        SrcField& f = add(e.srcPos, e.srcLen, KindOf(e.kind));
        // One amount map without decimals is enough to make the generated value drop its cents.
        if (e.kind == MapKind::Amount && e.dec == 0) f.whole = true;
        if (e.negativeCheck) f.negativeCheck = true;
      }
      for (const MapCondition& c : e.when) {
        switch (c.code) {
          case MapCond::NewOrSourceFlag: case MapCond::SourceFlagX: case MapCond::NewOrSourceFlagNotX:
            // Flag conditions test a single byte.
            add(c.pos, 1, SrcKind::Flag);
            break;
          case MapCond::SourceNonZero: case MapCond::SourceZero: add(c.pos, c.len, SrcKind::Amount); break;
          // Codes accumulate over all entries and may repeat, which makes a repeated code likelier
          // in ValueOf.
          case MapCond::SourceCodeIs: add(c.pos, c.len, SrcKind::Code).codes.push_back(c.value); break;
          default: break;
        }
      }
    }
  }
  return fields;
}

// ---------------------------------------------------------------- values

uint32_t Mix(uint32_t h, uint32_t v) {
  // Combines v into h; the same inputs in the same order always give the same result, so
  // regenerated files are identical.
  h ^= v + 0x9e3779b9u + (h << 6) + (h >> 2);
  return h * 2654435761u;
}

std::string Fixed(const std::string& text, size_t len) {
  // substr cuts to len, and resize pads with blanks up to len.
  std::string s = text.substr(0, len);
  s.resize(len, ' ');
  return s;
}

std::string ZeroPadded(long long value, int len) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%0*lld", len, value);
  std::string s = buf;
  // A value too wide for the field gives all nines instead, e.g. ZeroPadded(123, 2) is "99".
  return s.size() > static_cast<size_t>(len) ? std::string(static_cast<size_t>(len), '9') : s;
}

// An amount as the accounting procedure writes it: zero-padded, a point before the cents.
std::string AmountText(long long cents, int len) {
  const bool negative = cents < 0;
  const long long abs = negative ? -cents : cents;
  // Example: -123456 cents with len 12 gives the integer part 1234 padded to 12-3-1 = 8 digits, so
  // "-00001234.56", exactly 12 characters.
  return (negative ? "-" : "") + ZeroPadded(abs / 100, len - 3 - (negative ? 1 : 0)) + "." + ZeroPadded(abs % 100, 2);
}

std::string ValueOf(const SrcField& f, uint32_t seed, bool negative) {
  switch (f.kind) {
    case SrcKind::Amount: {
      // seed % 4000000 puts the amount between 5000 and 4004999 cents.
      long long cents = 5000 + static_cast<long long>(seed % 4000000u);  // 50.00 to 40,050.00
      // E.g. 123456 cents becomes 123400.
      if (f.whole) cents -= cents % 100;  // whole euros where the field keeps no decimals
      return AmountText(negative ? -cents : cents, f.len);
    }
    case SrcKind::Code: {
      // Codes named by SourceCodeIs conditions are chosen so those conditions can hold; otherwise
      // the code is 1 or 2.
      const int code = f.codes.empty() ? static_cast<int>(1 + seed % 2) : f.codes[seed % f.codes.size()];
      return ZeroPadded(code, f.len);
    }
    case SrcKind::Flag: return "X";
    case SrcKind::Date: {
      // Days stop at 28, so every day and month pair is a valid date.
      const uint32_t day = 1 + seed % 28, month = 1 + (seed / 28) % 12;
      return ZeroPadded(day, 2) + ZeroPadded(month, 2) + "2023";
    }
    case SrcKind::Digits: {
      std::string s;
      // Digit i is (seed >> (i % 24)) % 10, so the digits repeat every 24 positions.
      for (int i = 0; i < f.len; ++i) s += static_cast<char>('0' + (seed >> (i % 24)) % 10);
      return s;
    }
    case SrcKind::Text:
      // E.g. a 3-byte text field gets a value such as "007".
      if (f.len <= 4) return ZeroPadded(1 + seed % 9, f.len);
      return Fixed("DESCRIZIONE VOCE " + std::to_string(1 + seed % 90), static_cast<size_t>(f.len));
  }
  return "";
}

// Puts `text` (UTF-8) at source position `pos`, blank-padded or cut to `len` record bytes.
void Put(std::string& record, int pos, int len, const std::string& text) {
  // The text is converted by Utf8ToCp1252 before cutting, so len counts converted bytes. pos / 2
  // turns the map position into the byte offset.
  const std::string bytes = Fixed(Utf8ToCp1252(text), static_cast<size_t>(len));
  record.replace(static_cast<size_t>(pos / 2), static_cast<size_t>(len), bytes);
}

void PutHeader(std::string& record, const Sample& s) {
  // "CG1" fills bytes 0 to 2 directly, not through Put.
  record.replace(0, 3, "CG1");
  // Position 6 is byte 3; the 15 characters of codeBase get their check character, making 16.
  Put(record, 6, 16, s.codeBase + std::string(1, FiscalCodeCheckChar(s.codeBase)));
  // Put with an empty text blanks the field.
  Put(record, 38, 1, "");
  Put(record, 40, 8, s.start);
  Put(record, 56, 8, s.end);
  Put(record, 72, 1, std::string(1, s.flagS));
}

// The identity fields of IMP-ANA, where the maps read them.
void PutIdentity(std::string& r, const Sample& s) {
  const Identity& id = s.id;
  // The 10-digit base gets its check digit, e.g. 0412345015 becomes 04123450159.
  Put(r, 74, 11, VatNumber(id.vatBase));
  Put(r, 96, 1, std::to_string(s.accounting));
  Put(r, 98, 1, std::to_string(s.kind));
  Put(r, 100, 1, "1");
  Put(r, 102, 1, "0");
  Put(r, 104, 1, "");
  // Only a kind other than 3 gets the X at position 106.
  Put(r, 106, 1, s.kind == 3 ? "" : "X");
  Put(r, 108, 16, id.representativeCode + std::string(1, FiscalCodeCheckChar(id.representativeCode)));
  Put(r, 140, 50, id.displayName);
  Put(r, 240, 1, "X");
  Put(r, 242, 6, id.activityCode);
  Put(r, 254, 60, id.activity);
  Put(r, 374, 1, "");
  Put(r, 376, 1, "X");
  // Only the block of the taxpayer's kind is filled; the other one stays blank.
  for (const auto& [pos, len] : {std::pair{434, 60}, {554, 24}, {602, 3}, {608, 25}, {658, 20}, {698, 20},
                                {738, 20}, {778, 3}, {784, 8}, {800, 1}, {802, 4}, {810, 28}, {866, 2}})
    Put(r, pos, len, "");
  if (s.kind != 3) {
    Put(r, 434, 60, id.name);
    Put(r, 554, 24, id.town);
    Put(r, 602, 3, "001");
    Put(r, 608, 25, "");
    Put(r, 658, 20, "");
  } else {
    Put(r, 698, 20, id.surname);
    Put(r, 738, 20, id.firstName);
    Put(r, 778, 3, "000");
    Put(r, 784, 8, id.birthDate);
    Put(r, 800, 1, id.sex);
    Put(r, 802, 4, id.townCode);
    Put(r, 810, 28, id.town);
    Put(r, 866, 2, id.province);
  }
  Put(r, 870, 1, "X");
  Put(r, 872, 35, id.street);
  Put(r, 942, 4, id.townCode);
  Put(r, 950, 28, id.town);
  Put(r, 1006, 5, id.postcode);
  Put(r, 1016, 2, id.province);
  Put(r, 1020, 1, "1");
  Put(r, 1022, 1, id.secondAddress ? "X" : "");
  // The second address is blanked first so that, without one, no generated value survives there.
  for (const auto& [pos, len] : {std::pair{1024, 35}, {1094, 4}, {1102, 28}, {1158, 5}, {1168, 2}})
    Put(r, pos, len, "");
  if (id.secondAddress) {
    Put(r, 1024, 35, "VIA CRISTOFORO COLOMBO 112");
    Put(r, 1094, 4, id.townCode);
    Put(r, 1102, 28, id.town);
    Put(r, 1158, 5, "00147");
    Put(r, 1168, 2, id.province);
  }
  // Position 1172 is "2" when a second address exists, else blank.
  Put(r, 1172, 1, id.secondAddress ? "2" : "");
  Put(r, 1174, 14, id.phone);
  Put(r, 1202, 14, id.fax);
  Put(r, 1230, 1, "0");
}

std::string Record(int16_t table, const std::map<int16_t, SrcField>& fields, int length, const Sample& s,
                   int row) {
  // Bytes no field reaches stay blank.
  std::string record(static_cast<size_t>(length), ' ');
  // The row takes part in the seed, so a taxpayer's second record gets other values.
  uint32_t base = Mix(Mix(static_cast<uint32_t>(table), static_cast<uint32_t>(s.letter)), static_cast<uint32_t>(row));
  bool negativeDone = false;
  for (const auto& [pos, f] : fields) {
    if (pos / 2 < 37) continue;  // header fields come from the taxpayer
    // Only in table 832, only for letter kNegativeIrap, and only for the first negativeCheck field
    // in position order.
    const bool negative = table == 832 && s.letter == kNegativeIrap && f.negativeCheck && !negativeDone;
    if (negative) negativeDone = true;
    // Mixing in the position gives each field its own value.
    Put(record, pos, f.len, ValueOf(f, Mix(base, static_cast<uint32_t>(pos)), negative));
  }
  // Identity and header are written after the generated values and overwrite any of them at the
  // same bytes.
  if (table == 801) PutIdentity(record, s);
  PutHeader(record, s);
  return record;
}

int OddValue(char c) {
  static constexpr int kOdd[26] = {1,  0,  5,  7,  9,  13, 15, 17, 19, 21, 2,  4,  18,
                                   20, 11, 3,  6,  8,  12, 14, 16, 10, 22, 25, 24, 23};
  // Digits and letters index the same table, digit d sharing the entry of letter 'A' + d. The
  // caller has already checked that c is a digit or an upper-case letter.
  return kOdd[std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A'];
}

}  // namespace

char FiscalCodeCheckChar(const std::string& first15) {
  // Answers 0 for a length other than 15 or a character outside digits and upper-case A to Z.
  if (first15.size() != 15) return 0;
  int sum = 0;
  for (size_t i = 0; i < 15; ++i) {
    const char c = first15[i];
    if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'Z')) return 0;
    const int even = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A';
    // Indexes 0, 2, 4 … go through OddValue; the others add the digit value or the letter's index
    // 0 to 25.
    sum += i % 2 == 0 ? OddValue(c) : even;  // positions 1, 3, 5 ... are the odd ones
  }
  // The sum modulo 26 selects a letter from A to Z.
  return static_cast<char>('A' + sum % 26);
}

std::string SampleExportWinPath(const KitOptions& options) {
  // E.g. drive 'c' gives "C:\EXPORT DEMO".
  return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(options.drive)))) + ":\\" +
         kSampleFolder;
}

std::string SampleExportField(const KitOptions& options) {
  std::string field = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(options.drive)))) +
                      "\\" + kSampleFolder;
  // E.g. drive 'c' gives "C\EXPORT~DEMO".
  for (char& c : field)
    if (c == ' ') c = '~';
  return field;
}

std::filesystem::path SampleExportHostDir(const std::filesystem::path& root, const KitOptions& options) {
  return PathsOf(root, options).driveDir / kSampleFolder;
}

const std::vector<SampleTaxpayer>& SampleTaxpayers() {
  // Built once, on the first call, and shared by every later call.
  static const std::vector<SampleTaxpayer> list = [] {
    std::vector<SampleTaxpayer> out;
    for (const Sample& s : kSamples)
      out.push_back({s.codeBase + std::string(1, FiscalCodeCheckChar(s.codeBase)), s.kind, s.accounting, s.start,
                     s.end, s.flagS, s.hasIdentity, s.id.name, s.id.province, s.what});
    return out;
  }();
  return list;
}

std::vector<std::string> SampleRecords(int16_t table, int length, std::string& error) {
  error.clear();
  const char* name = nullptr;
  for (const ExportFile& f : ExportFiles())
    if (f.table == table) name = f.name.data();
  const FilePlan* plan = nullptr;
  for (const FilePlan& p : kPlans)
    if (name && std::string(p.name) == name) plan = &p;
  if (!plan) {
    error = "no sample plan for export table " + std::to_string(table);
    return {};
  }
  const auto fields = SourceFieldsOf(table);
  for (const auto& [pos, f] : fields) {
    // A field may end exactly at the record length, e.g. position 74 with length 11 needs at least
    // 48 bytes.
    if (pos / 2 + f.len > length) {
      error = "export table " + std::to_string(table) + ": the field at " + std::to_string(pos) +
              " lies beyond the record length " + std::to_string(length);
      return {};
    }
  }
  // Bytes 0 to 36 hold the header that PutHeader writes.
  if (length < 37) {
    error = "export table " + std::to_string(table) + ": the record is shorter than its header";
    return {};
  }
  std::vector<std::string> records;
  for (const char* w = plan->who; *w; ++w) {
    const Sample* s = SampleOf(*w);
    // Letters listed in twice get rows 0 and 1; the others get row 0 only.
    const int rows = std::string(plan->twice).find(*w) != std::string::npos ? 2 : 1;
    for (int row = 0; row < rows; ++row) records.push_back(Record(table, fields, length, *s, row));
  }
  return records;
}

std::string WriteSampleExportFiles(const std::filesystem::path& hostFolder) {
  std::string err;
  // The layouts are built fresh on each call, and any inconsistency stops before a file is
  // written.
  const std::vector<TableDef> tables = BuildLayouts(err);
  if (!err.empty()) return "inconsistent layouts: " + err;
  for (const ExportFile& f : ExportFiles()) {
    int length = 0;
    // The length comes from the last TCO table with the file's number; a missing table or a zero
    // length is an error.
    for (const TableDef& t : tables)
      if (t.set == "TCO" && t.number == f.table) length = t.length;
    if (length == 0) return "no export layout for table " + std::to_string(f.table);
    const std::vector<std::string> records = SampleRecords(f.table, length, err);
    if (!err.empty()) return err;
    std::string bytes;
    // Every record, the last one included, ends with CR LF.
    for (const std::string& r : records) bytes += r + "\r\n";
    // Files already written stay in place when a later one fails.
    if (err = WriteBytes(hostFolder / std::string(f.name), bytes); !err.empty()) return err;
  }
  return "";
}

std::string WriteSampleExports(const std::filesystem::path& root, const KitOptions& options) {
  // The files go under the drive folder of the installation paths, in kSampleFolder.
  return WriteSampleExportFiles(SampleExportHostDir(root, options));
}

}  // namespace ctb::kit
