/*
 * Splits the command text into its fields and compares two of them with the values the start-up
 * will actually use. Field 4 is compared with CompanyArchiveNumber, and field 8 with
 * LeadingNumber16. Each field whose given text differs from the value taken yields one note.
 */
#include "startup/FieldDefaults.h"

#include "startup/CommandLine.h"

namespace ctb {
namespace {

// An empty string counts as all digits here; both callers rule out empty fields first.
bool AllDigits(const std::string& text) { return text.find_first_not_of("0123456789") == std::string::npos; }

}  // namespace

std::vector<std::string> FieldDefaultNotes(const std::string& commandText) {
  int count = 0;
  std::vector<std::string> fields;
  SplitCommandLine(count, fields, kCommandLineFields, commandText);
  std::vector<std::string> notes;

  const std::string& company = fields[4];
  const std::string taken = CompanyArchiveNumber(company);
  // Notes a non-empty company when it has a non-digit or when its value differs from the number
  // taken; only its first six digits are parsed, which keeps stol in range. Example: "ABC" is not
  // all digits, so the note says which number is used instead.
  if (!company.empty() && !(AllDigits(company) && std::stol("0" + company.substr(0, 6)) == std::stol(taken)))
    notes.push_back("campo 4 (archivio azienda) \"" + company + "\" non \xC3\xA8 un numero da 1 a 99999: si usa " +
                    taken);

  const std::string& user = fields[8];
  const std::optional<int16_t> number = LeadingNumber16(user);
  // An all-digit user, or one from which LeadingNumber16 yields no number, gets no note here. When
  // the number taken is 0, the note adds that the run starts without a user.
  if (!user.empty() && !AllDigits(user) && number) {
    notes.push_back("campo 8 (utente) \"" + user + "\" non \xC3\xA8 un numero: si usa " + std::to_string(*number) +
                    (*number == 0 ? " (avvio senza utente: accesso come programma, con un utente temporaneo)" : ""));
  }
  return notes;
}

}  // namespace ctb
