// The Italian regions and provinces that the kit loads into the table database, embedded so
// that the kit needs no data folder at run time. Copied byte for byte from data/regions.csv and
// data/provinces.csv (UTF-8, LF line ends); a test keeps the copies equal to those files.
#include "kit/ReferenceData.h"


namespace ctb::kit {

// The returned view points into static storage, so it stays valid after the call.
std::string_view RegionsCsv() {
  static constexpr char kText[] =
    "region_number,region_name\n"
    "01,Piemonte\n"
    "02,Valle d'Aosta\n"
    "03,Lombardia\n"
    "04,Trentino-Alto Adige\n"
    "05,Veneto\n"
    "06,Friuli-Venezia Giulia\n"
    "07,Liguria\n"
    "08,Emilia-Romagna\n"
    "09,Toscana\n"
    "10,Umbria\n"
    "11,Marche\n"
    "12,Lazio\n"
    "13,Abruzzo\n"
    "14,Molise\n"
    "15,Campania\n"
    "16,Puglia\n"
    "17,Basilicata\n"
    "18,Calabria\n"
    "19,Sicilia\n"
    "20,Sardegna\n";
  // sizeof counts the terminating NUL, which the view leaves out.
  return {kText, sizeof kText - 1};
}

std::string_view ProvincesCsv() {
  // The region_number column uses the same two-digit numbers as RegionsCsv, leading zero included.
  static constexpr char kText[] =
    "province_code,region_number,province_name\n"
    "AG,19,Agrigento\n"
    "AL,01,Alessandria\n"
    "AN,11,Ancona\n"
    "AO,02,Aosta\n"
    "AP,11,Ascoli Piceno\n"
    "AQ,13,L'Aquila\n"
    "AR,09,Arezzo\n"
    "AT,01,Asti\n"
    "AV,15,Avellino\n"
    "BA,16,Bari\n"
    "BG,03,Bergamo\n"
    "BI,01,Biella\n"
    "BL,05,Belluno\n"
    "BN,15,Benevento\n"
    "BO,08,Bologna\n"
    "BR,16,Brindisi\n"
    "BS,03,Brescia\n"
    "BT,16,Barletta-Andria-Trani\n"
    "BZ,04,Bolzano\n"
    "CA,20,Cagliari\n"
    "CB,14,Campobasso\n"
    "CE,15,Caserta\n"
    "CH,13,Chieti\n"
    "CI,20,Sulcis Iglesiente\n"
    "CL,19,Caltanissetta\n"
    "CN,01,Cuneo\n"
    "CO,03,Como\n"
    "CR,03,Cremona\n"
    "CS,18,Cosenza\n"
    "CT,19,Catania\n"
    "CZ,18,Catanzaro\n"
    "EN,19,Enna\n"
    "FC,08,Forl\303\254-Cesena\n"
    "FE,08,Ferrara\n"
    "FG,16,Foggia\n"
    "FI,09,Firenze\n"
    "FM,11,Fermo\n"
    "FR,12,Frosinone\n"
    "GE,07,Genova\n"
    "GO,06,Gorizia\n"
    "GR,09,Grosseto\n"
    "IM,07,Imperia\n"
    "IS,14,Isernia\n"
    "KR,18,Crotone\n"
    "LC,03,Lecco\n"
    "LE,16,Lecce\n"
    "LI,09,Livorno\n"
    "LO,03,Lodi\n"
    "LT,12,Latina\n"
    "LU,09,Lucca\n"
    "MB,03,Monza e della Brianza\n"
    "MC,11,Macerata\n"
    "ME,19,Messina\n"
    "MI,03,Milano\n"
    "MN,03,Mantova\n"
    "MO,08,Modena\n"
    "MS,09,Massa-Carrara\n"
    "MT,17,Matera\n"
    "NA,15,Napoli\n"
    "NO,01,Novara\n"
    "NU,20,Nuoro\n"
    "OG,20,Ogliastra\n"
    "OR,20,Oristano\n"
    "OT,20,Gallura Nord-Est Sardegna\n"
    "PA,19,Palermo\n"
    "PC,08,Piacenza\n"
    "PD,05,Padova\n"
    "PE,13,Pescara\n"
    "PG,10,Perugia\n"
    "PI,09,Pisa\n"
    "PN,06,Pordenone\n"
    "PO,09,Prato\n"
    "PR,08,Parma\n"
    "PT,09,Pistoia\n"
    "PU,11,Pesaro e Urbino\n"
    "PV,03,Pavia\n"
    "PZ,17,Potenza\n"
    "RA,08,Ravenna\n"
    "RC,18,Reggio Calabria\n"
    "RE,08,Reggio nell'Emilia\n"
    "RG,19,Ragusa\n"
    "RI,12,Rieti\n"
    "RM,12,Roma\n"
    "RN,08,Rimini\n"
    "RO,05,Rovigo\n"
    "SA,15,Salerno\n"
    "SI,09,Siena\n"
    "SO,03,Sondrio\n"
    "SP,07,La Spezia\n"
    "SR,19,Siracusa\n"
    "SS,20,Sassari\n"
    "SU,20,Sud Sardegna\n"
    "SV,07,Savona\n"
    "TA,16,Taranto\n"
    "TE,13,Teramo\n"
    "TN,04,Trento\n"
    "TO,01,Torino\n"
    "TP,19,Trapani\n"
    "TR,10,Terni\n"
    "TS,06,Trieste\n"
    "TV,05,Treviso\n"
    "UD,06,Udine\n"
    "VA,03,Varese\n"
    "VB,01,Verbano-Cusio-Ossola\n"
    "VC,01,Vercelli\n"
    "VE,05,Venezia\n"
    "VI,05,Vicenza\n"
    "VR,05,Verona\n"
    "VS,20,Medio Campidano\n"
    "VT,12,Viterbo\n"
    "VV,18,Vibo Valentia\n";
  // As in RegionsCsv, the terminating NUL is left out of the view.
  return {kText, sizeof kText - 1};
}

}  // namespace ctb::kit

namespace ctb::kit {

namespace {

// Splits on every comma with no quoting, so the result always has one more field than the line has
// commas. An empty line gives one empty field, and "a,,b" gives three.
std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = line.find(',', start);
    // When no comma is left, the rest of the line is the last field.
    fields.emplace_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

}  // namespace

std::vector<CsvRow> ReadCsv(std::string_view text, std::string_view header, std::string& error) {
  error.clear();
  std::vector<CsvRow> rows;
  // The expected column count comes from the header itself, e.g. 3 for the provinces header.
  const size_t columns = SplitFields(header).size();
  size_t lineNumber = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Stepping past the newline lets a last line without one end the loop at text.size().
    start = end + 1;
    ++lineNumber;
    // The CR is dropped so that texts with CR LF line ends still match the header.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The header is compared exactly. Blank lines are skipped only after it, so a leading blank
    // line is an error.
    if (lineNumber == 1) {
      if (line != header) {
        error = "the first line is not \"" + std::string(header) + "\"";
        return {};
      }
      continue;
    }
    if (line.empty()) continue;
    // Any quote character is refused, since SplitFields would cut a quoted comma.
    if (line.find('"') != std::string_view::npos) {
      error = "line " + std::to_string(lineNumber) + ": quoted fields are not expected";
      return {};
    }
    CsvRow row = SplitFields(line);
    if (row.size() != columns) {
      error = "line " + std::to_string(lineNumber) + ": " + std::to_string(row.size()) + " fields instead of " +
              std::to_string(columns);
      return {};
    }
    rows.push_back(std::move(row));
  }
  // A text with no line is an error. A header alone is not: it gives no rows and an empty error.
  if (lineNumber == 0) error = "the text is empty";
  return rows;
}

}  // namespace ctb::kit
