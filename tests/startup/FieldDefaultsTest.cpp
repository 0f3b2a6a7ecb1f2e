#include "startup/FieldDefaults.h"

#include <gtest/gtest.h>

namespace ctb {
namespace {

TEST(FieldDefaultNotes, SaysEachFieldWhoseValueTheRulesReplace) {
  const std::string four = "campo 4 (archivio azienda) \"";
  const std::string notNumber = "\" non \xC3\xA8 un numero da 1 a 99999: si usa 00001";
  struct Case {
    std::string line;
    std::vector<std::string> notes;
  } cases[] = {
      {"C C D 7 1 0 0 12 0", {}},
      {"C C D 00007 1 0 0 0 0", {}},
      {"C C D 1 1 0 0 0 0", {}},
      {"C C D  1 0 0 0 0", {}},  // empty: the start-up's own message
      {"C C D ABC 1 0 0 0 0", {four + "ABC" + notNumber}},
      {"C C D 0 1 0 0 0 0", {four + "0" + notNumber}},
      {"C C D 100000 1 0 0 0 0", {four + "100000" + notNumber}},
      {"C C D 7 1 0 0 ABC 0",
       {"campo 8 (utente) \"ABC\" non \xC3\xA8 un numero: si usa 0 (avvio senza utente: accesso come programma, con "
        "un utente temporaneo)"}},
      {"C C D 7 1 0 0 12x 0", {"campo 8 (utente) \"12x\" non \xC3\xA8 un numero: si usa 12"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldDefaultNotes(c.line), c.notes) << c.line;
}

}  // namespace
}  // namespace ctb
