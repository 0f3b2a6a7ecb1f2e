// Connection strings in messages: libpq reads them, so a password is masked in every form it
// accepts, and a text it cannot read is not shown at all.
#include <gtest/gtest.h>

#include "platform/PgConnectionText.h"

namespace ctb {
namespace {

TEST(PgConnectionText, PasswordsAreMaskedInEveryFormLibpqReads) {
  struct Case {
    std::string conninfo;
    std::string shown;  // what a message shows
    bool holdsPassword;
  } cases[] = {
      {"host=db user=u dbname=x", "host=db user=u dbname=x", false},
      {"host=db password=SECRET user=u", "user=u password=*** host=db", true},
      {"host=db password = 'a b SECRET' dbname=x", "password=*** dbname=x host=db", true},
      {"postgresql://u:SECRET@db/x", "user=u password=*** dbname=x host=db", true},
      {"postgres://u:SECRET@db:5433/x?sslmode=disable",
       "user=u password=*** dbname=x host=db port=5433 sslmode=disable", true},
      {"postgresql://u@db/x?password=SECRET&connect_timeout=2",
       "user=u password=*** connect_timeout=2 dbname=x host=db", true},
      {"postgresql://u:S%45CRET@db/x", "user=u password=*** dbname=x host=db", true},
      {"postgresql://u@db/x", "postgresql://u@db/x", false},
      {"host=db password=SECRET x=1", "connection string not readable by libpq", false},
      {"host='SECRET", "connection string not readable by libpq", false},
      {"host='a b' user=u password=SECRET", "user=u password=*** host='a b'", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskPgPassword(c.conninfo), c.shown) << c.conninfo;
    EXPECT_EQ(MaskPgPassword(c.conninfo).find("SECRET"), std::string::npos) << c.conninfo;
    EXPECT_EQ(PgConnectionHoldsPassword(c.conninfo), c.holdsPassword) << c.conninfo;
    EXPECT_EQ(LostConnectionText(c.conninfo, "gone\n").find("SECRET"), std::string::npos) << c.conninfo;
  }
}

}  // namespace
}  // namespace ctb
