/*
 * Tests Lib_CONFIND. It loads a descriptor set into arrays of files, keys, segments, tables and
 * combo lists, then answers indexed queries on them. The set is read from four XML files, named
 * FIL_, IND_, TAB_ and CMB_ followed by the set name. Each test writes these files through a
 * testfix::Env, calls LoadDescriptors, and checks both the loaded values and the message boxes the
 * Env records. A fatal failure shows a critical box, marks the Env as exited and makes
 * LoadDescriptors return false, while an out-of-range lookup shows a box and returns zero or
 * empty. A second set loaded into the same object adds to the first.
 */
#include "recordengine/Lib_CONFIND.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/Qpro.h"
#include "tests/fixtures/descr/DescrFixture.h"

namespace ctb {
namespace {

using testfix::Env;

// File descriptors. The padded ID " 001 " and NAME, the lower-case COMP "y" and CHKV "s", and the
// empty YEAR_DB of file 004 check how loading trims, upper-cases and pads attributes.
const char* kFil =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ROOT><FILES>\n"
    "  <FILE ID=\" 001 \" DB=\"1\" NAME=\" DICHxxx.DAT \" COMP=\"y\" VAR=\"n\" KEY=\"2\" PAGE=\"4096\" RECLEN=\"100\""
    " FIXLEN=\"90\" PATH=\"ARC\" OPEN=\"-4\" MINV=\"66\" ACTV=\"65\" CHKV=\"s\" YEAR_DB=\"2024\" PREFIX_TAB=\"F24\"/>\n"
    "  <FILE ID=\"004\" DB=\"0\" NAME=\"MOV.DAT\" COMP=\"N\" VAR=\"Y\" KEY=\"1\" PAGE=\"1024\" RECLEN=\"60\""
    " FIXLEN=\"60\" PATH=\"TAB\" OPEN=\"0\" MINV=\"0\" ACTV=\"0\" CHKV=\"N\" YEAR_DB=\"\" PREFIX_TAB=\"\"/>\n"
    "</FILES></ROOT>\n";

// File 001 has key 01 with one segment of length 10 and key 02 with segments of 5 and 3. File 004
// has one key with segments of 6 and 5. So loading must produce three keys and five segments.
const char* kInd =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<INDEXES>\n"
    "  <FILE ID=\"001\">\n"
    "    <KEY ID=\"01\"><SEG ID=\"01\" POS=\"2\" LEN=\"10\" ATTR=\"32\" TYPE=\"0\"/></KEY>\n"
    "    <KEY ID=\"02\"><SEG ID=\"01\" POS=\"12\" LEN=\"5\" ATTR=\"1\" TYPE=\"0\"/>"
    "<SEG ID=\"02\" POS=\"17\" LEN=\"3\" ATTR=\"0\" TYPE=\"99\"/></KEY>\n"
    "  </FILE>\n"
    "  <FILE ID=\"004\">\n"
    "    <KEY ID=\"01\"><SEG ID=\"01\" POS=\"1\" LEN=\"6\" ATTR=\"0\" TYPE=\"0\"/>"
    "<SEG ID=\"02\" POS=\"7\" LEN=\"5\" ATTR=\"0\" TYPE=\"0\"/></KEY>\n"
    "  </FILE>\n"
    "</INDEXES>\n";

// Tables 1, 7 and 8 are described and 2 to 6 are not. Only table 7 carries the optional ID_RACC,
// and several values are padded with blanks that loading must trim.
const char* kTab =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<TABLES>\n"
    "  <TAB ID=\"1\" FILE=\"1\" DB=\"1\" PADRE=\"0\" LEN=\"100\" DEF=\" 2\" MAXMOV=\"0\" TXT=\"N\" T_MEMO=\"0\""
    " SKIPCMBVALUE=\"N\"/>\n"
    "  <TAB ID=\"7\" FILE=\"4\" DB=\"0\" PADRE=\"1\" LEN=\"60\" DEF=\"12\" MAXMOV=\"99\" TXT=\"y\" T_MEMO=\"8\""
    " SKIPCMBVALUE=\" Y \" ID_RACC=\" 001 \"/>\n"
    "  <TAB ID=\"8\" FILE=\"4\" DB=\"0\" PADRE=\"7\" LEN=\"60\" DEF=\"4\" MAXMOV=\"0\" TXT=\"\" T_MEMO=\"0\""
    " SKIPCMBVALUE=\"\"/>\n"
    "</TABLES>\n";

// Combo lists keyed by Ilin and Ip. FieldType chooses how each bar-separated value is encoded,
// DescrTable "Città" checks the text conversion, and the ALIQ value has more decimals than are
// kept.
const char* kCmb =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<COMBOS>\n"
    "  <Combo Ilin=\"7\" Ip=\"12\" FieldName=\"TIPO\" DescrField=\"Tipo reddito\" DescrTable=\"Quadro C\""
    " FieldType=\"6\" DisableCheck=\"0\" Values=\"4|1|-2\"/>\n"
    "  <Combo Ilin=\"1\" Ip=\"22\" FieldName=\"TIPOCONT\" DescrField=\"Tipo contribuente\" DescrTable=\"Città\""
    " FieldType=\"1\" DisableCheck=\"1\" Values=\"A\"/>\n"
    "  <Combo Ilin=\"7\" Ip=\"3\" FieldName=\"ALIQ\" DescrField=\"\" DescrTable=\"\""
    " FieldType=\"28\" DisableCheck=\"0\" Values=\"1.123456789|2\"/>\n"
    "  <Combo Ilin=\"7\" Ip=\"4\" FieldName=\"L\" DescrField=\"\" DescrTable=\"\""
    " FieldType=\"9\" DisableCheck=\"0\" Values=\"70000|0\"/>\n"
    "  <Combo Ilin=\"7\" Ip=\"5\" FieldName=\"S\" DescrField=\"\" DescrTable=\"\""
    " FieldType=\"7\" DisableCheck=\"0\" Values=\"1.5\"/>\n"
    "</COMBOS>\n";

// Writes the complete IMP set into the Env folder; each failure case starts from this set and then
// spoils one file.
void WriteSetFrom(const Env& e) {
  e.Write("FIL_IMP.XML", kFil);
  e.Write("IND_IMP.XML", kInd);
  e.Write("TAB_IMP.XML", kTab);
  e.Write("CMB_IMP.XML", kCmb);
}

class ConfindTest : public ::testing::Test {
 protected:
  void WriteImp() { WriteSetFrom(env); }
  // Loads the named set with drive C: and the fixture base path; the default name is the set
  // WriteImp writes.
  bool Load(const std::string& set = "IMP") { return confind.LoadDescriptors(set, "C:", testfix::kBasePath); }

  Env env;
  // Built on the Env's members, so it reads the files the Env wrote and reports through the Env's
  // box recorder.
  Lib_CONFIND confind{env.utiwin, env.box, env.paths};
};

TEST_F(ConfindTest, LoadsFilesKeysSegmentsAndTables) {
  WriteImp();
  ASSERT_TRUE(Load());
  EXPECT_TRUE(confind.Initialised());
  EXPECT_FALSE(env.Exited());
  EXPECT_TRUE(env.box.boxes.empty());
  EXPECT_GT(env.utiwin.Size(), 0u);  // the catalogue of the folder is loaded too

  // File 4 grows the array to exactly 4; files 2 and 3 stay unset.
  EXPECT_EQ(confind.DesFileCount(), 4);
  EXPECT_EQ(confind.PosBlocks().size(), 5u);
  EXPECT_EQ(confind.GetDesFile(2).KEY, 0);
  // File 1 shows the normalising rules: ID is trimmed, NAME is trimmed and padded to 12
  // characters, and COMP and VAR are upper-cased. NSeg counts the segments of all its keys, 1 + 2
  // = 3.
  const DesFileRec f = confind.GetDesFile(1);
  EXPECT_EQ(f.ID, "001");
  EXPECT_EQ(f.NAME, "DICHxxx.DAT ");
  EXPECT_EQ(f.COMP, "Y");
  EXPECT_EQ(f.VAR, "N");
  EXPECT_EQ(f.FIXLEN, 90);
  EXPECT_EQ(f.NSeg, 3);
  // MINV and ACTV, written as numbers, come back as one-character strings, and CHKV "s" reads as
  // true.
  EXPECT_EQ(f.MINV, "B");
  EXPECT_EQ(f.ACTV, "A");
  EXPECT_TRUE(f.CHKV);
  EXPECT_EQ(f.PREFIX_TAB, "F24");
  EXPECT_EQ(confind.FileNameOf(4), "MOV.DAT     ");
  EXPECT_EQ(confind.FileRecLen(4), 60);
  EXPECT_EQ(confind.FileKeyCount(1), 2);
  EXPECT_EQ(confind.FilePathCode(1), "ARC");
  EXPECT_EQ(confind.FileOpenMode(1), -4);
  EXPECT_EQ(confind.FileDbKind(1), 1);
  // An empty YEAR_DB becomes four blanks.
  EXPECT_EQ(confind.GetDesFile(4).YEAR_DB, "    ");

  ASSERT_EQ(confind.DesKeyCount(), 3);
  // A key ID joins the three-digit file ID, the two-digit key ID and "00". A segment ID ends with
  // the segment ID instead, so "0010202" is segment 02 of key 02 of file 001.
  EXPECT_EQ(confind.GetDesKey(1).Id, "0010100");
  EXPECT_EQ(confind.GetDesKey(2).NSeg, 2);
  // Key 02 of file 001 measures 5 + 3 = 8.
  EXPECT_EQ(confind.GetDesKey(2).Len, 8);
  EXPECT_EQ(confind.KeyLength(1, 1), 10);
  // KeyLength sums the segment lengths of the key, 6 + 5 = 11 for file 4. File 4 has no key 2, so
  // that call gives 0.
  EXPECT_EQ(confind.KeyLength(4, 1), 11);
  EXPECT_EQ(confind.KeyLength(4, 2), 0);
  ASSERT_EQ(confind.DesSegCount(), 5);
  EXPECT_EQ(confind.GetDesSeg(3).Id, "0010202");
  EXPECT_EQ(confind.GetDesSeg(3).TYPE, 99);
  EXPECT_EQ(confind.GetDesSeg(1).ATTR, 32);
  // Segments are numbered in load order across files, so the second segment of file 004's key is
  // the fifth overall. A key ID not in the array gives 0.
  EXPECT_EQ(confind.FindDesSeg("0040102"), 5);
  EXPECT_EQ(confind.FindDesKey("0040200"), 0);

  // TreeCount follows the highest table ID, 8, not the three TAB elements.
  EXPECT_EQ(confind.TreeCount(), 8);
  EXPECT_EQ(confind.NRTABIDX(7), 4);
  EXPECT_EQ(confind.NRTABLEN(7), 60);
  EXPECT_EQ(confind.NRTABMEMO(7), 8);
  EXPECT_EQ(confind.GETPADRE(7), 1);
  // GETFLAGKEY reads DEF as a number: "12" gives 12 and " 2" gives 2.
  EXPECT_EQ(confind.GETFLAGKEY(7), 12);
  EXPECT_EQ(confind.GETFLAGKEY(1), 2);
  // Table 7 has a parent and MAXMOV 99 and passes both TABMOV and TABMOV8. Table 8 has a parent
  // but MAXMOV 0 and passes only TABMOV. Table 1 has neither and passes neither.
  EXPECT_TRUE(confind.TABMOV(7));
  EXPECT_TRUE(confind.TABMOV8(7));
  EXPECT_TRUE(confind.TABMOV(8));
  EXPECT_FALSE(confind.TABMOV8(8));
  EXPECT_FALSE(confind.TABMOV(1));
  // TXT "y" reads as true and an empty TXT as false.
  EXPECT_TRUE(confind.TABTXT(7));
  EXPECT_FALSE(confind.TABTXT(8));
  // String attributes are trimmed, so " Y " gives "Y" and " 001 " gives "001". DEF keeps a width
  // of two, so "4" becomes "4 ".
  EXPECT_EQ(confind.SKIPCMBVALUE(7), "Y");
  EXPECT_EQ(confind.TreeRow(7)->ID_RACC, "001");
  EXPECT_EQ(confind.TreeRow(8)->DEF, "4 ");
  EXPECT_EQ(confind.TreeRow(1)->ID_RACC, "");  // optional attribute absent
  EXPECT_TRUE(confind.HasTable(7));
  // Table 5 lies within TreeCount but was never described.
  EXPECT_FALSE(confind.HasTable(5));
  EXPECT_TRUE(env.box.boxes.empty());
}

TEST_F(ConfindTest, ComboListsAreSortedAndStoredInTheFieldEncoding) {
  WriteImp();
  ASSERT_TRUE(Load());
  const auto& rows = confind.ComboRows();
  ASSERT_EQ(rows.size(), 5u);
  // Rows are kept in ascending Key order. Each key is Ilin then Ip, three digits each, so Ilin 1
  // and Ip 22 give "001022", which sorts first.
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].Key, rows[i].Key);
  EXPECT_EQ(rows.front().Key, "001022");

  const ComboRec* text = confind.FindCombo("001022");
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->Values.size(), 1u);  // no bar: one item, which is also the default
  EXPECT_EQ(text->Values[0], "A");
  // FieldName is padded to 20 characters and DescrTable to 40.
  EXPECT_EQ(text->FieldName.size(), 20u);
  EXPECT_EQ(text->DescrTable, std::string("Citt\xE0") + std::string(35, ' '));  // UTF-8 file, 1252 text
  EXPECT_EQ(text->DisableCheck, "1");

  const ComboRec* integer = confind.FindCombo("007012");
  ASSERT_NE(integer, nullptr);
  ASSERT_EQ(integer->Values.size(), 3u);
  // With FieldType 6 each value is stored as its MKI image, so "4|1|-2" gives three items.
  EXPECT_EQ(integer->Values[0], MKI(4));
  EXPECT_EQ(integer->Values[2], MKI(-2));

  const ComboRec* dbl = confind.FindCombo("007003");
  ASSERT_NE(dbl, nullptr);
  // The FieldType 28 value 1.123456789 is rounded to eight decimals before MKD. FieldType 9 values
  // use MKL and FieldType 7 values use MKS.
  EXPECT_EQ(dbl->Values[0], MKD(1.12345679));  // at most eight decimals
  EXPECT_EQ(confind.FindCombo("007004")->Values[0], MKL(70000));
  EXPECT_EQ(confind.FindCombo("007005")->Values[0], MKS(1.5f));
  // Ip 6 has no combo, so the lookup gives null rather than a neighbouring row.
  EXPECT_EQ(confind.FindCombo("007006"), nullptr);
  EXPECT_TRUE(confind.HasCombos());
}

// A missing combo file is not an error: the load succeeds, no box appears and HasCombos is false.
TEST_F(ConfindTest, AbsentComboFileIsSkippedSilently) {
  WriteImp();
  env.Remove("CMB_IMP.XML");
  ASSERT_TRUE(Load());
  EXPECT_FALSE(confind.HasCombos());
  EXPECT_TRUE(env.box.boxes.empty());
}

TEST_F(ConfindTest, FatalLoadFailures) {
  struct Case {
    const char* name;
    std::string file;     // file to spoil
    std::string content;  // empty: remove the file
    std::string expected;
  };
  const std::string folder = Env::WinFolder();
  // The cases cover a missing file, unparsable TAB and CMB files, and a required attribute missing
  // on TAB or SEG. They also cover a FIL file whose entry is absent from IND, a table ID given
  // twice (the message names the ID and the file), and a KEY value too large to accept.
  const std::vector<Case> cases = {
      {"missing IND", "IND_IMP.XML", "", "File " + folder + "IND_IMP.XML non trovato."},
      {"parser error", "TAB_IMP.XML", "<TABLES><TAB ID=\"1\"></TABLES>", "File " + folder + "TAB_IMP.XML non valido."},
      {"parser error CMB", "CMB_IMP.XML", "<COMBOS", "File " + folder + "CMB_IMP.XML non valido."},
      {"missing attribute", "TAB_IMP.XML",
       "<TABLES><TAB ID=\"1\" FILE=\"1\" DB=\"0\" PADRE=\"0\" DEF=\"0\" MAXMOV=\"0\" TXT=\"N\" T_MEMO=\"0\""
       " SKIPCMBVALUE=\"N\"/></TABLES>",
       "manca l'attributo LEN nell'elemento TAB con ID \"1\""},
      {"missing segment attribute", "IND_IMP.XML",
       "<I><FILE ID=\"001\"><KEY ID=\"01\"><SEG ID=\"01\" POS=\"1\" ATTR=\"0\" TYPE=\"0\"/></KEY></FILE>"
       "<FILE ID=\"004\"/></I>",
       "manca l'attributo LEN nell'elemento SEG con ID \"01\""},
      {"no IND element for a file", "IND_IMP.XML", "<I><FILE ID=\"001\"/></I>", "manca l'elemento FILE con ID \"004\""},
      {"repeated table", "TAB_IMP.XML",
       std::string("<T>") +
           "<TAB ID=\"3\" FILE=\"1\" DB=\"0\" PADRE=\"0\" LEN=\"9\" DEF=\"0\" MAXMOV=\"0\" TXT=\"N\" T_MEMO=\"0\" "
           "SKIPCMBVALUE=\"N\"/>"
           "<TAB ID=\"3\" FILE=\"4\" DB=\"0\" PADRE=\"0\" LEN=\"9\" DEF=\"0\" MAXMOV=\"0\" TXT=\"N\" T_MEMO=\"0\" "
           "SKIPCMBVALUE=\"N\"/></T>",
       "Errore nel caricamento elemento Num 3 del file " + folder + "TAB_IMP.XML"},
      {"number out of range", "FIL_IMP.XML",
       "<F><FILE ID=\"001\" DB=\"0\" NAME=\"A\" COMP=\"N\" VAR=\"N\" KEY=\"99999\" PAGE=\"0\" RECLEN=\"0\" "
       "FIXLEN=\"0\" "
       "PATH=\"ARC\" OPEN=\"0\" MINV=\"0\" ACTV=\"0\" CHKV=\"N\" YEAR_DB=\"\" PREFIX_TAB=\"\"/></F>",
       "valore non valido \"99999\" dell'attributo KEY"},
  };
  // Each case uses its own Env holding the full set with one file removed or rewritten, so the
  // failures cannot mix.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env local;
    WriteSetFrom(local);
    if (c.content.empty())
      local.Remove(c.file);
    else
      local.Write(c.file, c.content);
    // A fresh loader bound to that case's Env.
    Lib_CONFIND fresh(local.utiwin, local.box, local.paths);
    EXPECT_FALSE(fresh.LoadDescriptors("IMP", "C:", testfix::kBasePath));
    EXPECT_TRUE(local.Exited());
    ASSERT_FALSE(local.box.boxes.empty());
    // The case text need only appear somewhere inside the last box.
    EXPECT_NE(local.LastBox().find(c.expected), std::string::npos) << local.LastBox();
    // Every fatal load failure uses the critical icon.
    EXPECT_EQ(local.box.boxes.back().style, kIconCritical);
  }
}

TEST_F(ConfindTest, TableInBothSetsStopsNamingTheSecondSet) {
  WriteImp();
  ASSERT_TRUE(Load());
  // TCO: its own file 10, but table 7 again.
  testfix::WriteSet(env, "TCO", {{10, 40, {{{1, 3}}}}}, {testfix::Tab(801, 10, 0, 40), testfix::Tab(7, 10, 0, 40)});
  // Table 7 is already loaded from IMP, so loading TCO fails, and the message names table 7 and
  // TAB_TCO.XML, the file of the second set.
  EXPECT_FALSE(Load("TCO"));
  EXPECT_TRUE(env.Exited());
  EXPECT_EQ(env.LastBox(), "Errore nel caricamento elemento Num 7 del file " + Env::WinFolder() + "TAB_TCO.XML");
}

TEST_F(ConfindTest, SecondSetAddsToTheFirst) {
  WriteImp();
  ASSERT_TRUE(Load());
  // TCO adds file 10 and table 801, with no file or table ID shared with IMP.
  testfix::WriteSet(env, "TCO", {{10, 40, {{{1, 3}, {4, 2}}}}}, {testfix::Tab(801, 10, 0, 40)});
  ASSERT_TRUE(Load("TCO"));
  EXPECT_EQ(confind.NRTABLEN(7), 60);
  EXPECT_EQ(confind.NRTABLEN(801), 40);
  // File 10 raises the file count from 4 to 10. Its key 1 measures 5, the sum of its segments 3
  // and 2, while IMP's key 1 of file 1 keeps its length of 10.
  EXPECT_EQ(confind.DesFileCount(), 10);
  EXPECT_EQ(confind.KeyLength(10, 1), 5);
  EXPECT_EQ(confind.KeyLength(1, 1), 10);
  EXPECT_EQ(confind.FindCombo("007012")->Values[0], MKI(4));  // combos of IMP kept
}

TEST_F(ConfindTest, OutOfRangeAccessorsShow90042) {
  WriteImp();
  ASSERT_TRUE(Load());
  const DesFileRec& read = confind.GetDesFile(1);
  EXPECT_EQ(read.NAME, "DICHxxx.DAT ");

  struct Case {
    std::function<void()> call;
    std::string name;
    std::string index;
  };
  // Each case calls one accessor with an index outside its array and expects a zero, false or
  // empty result. There are 8 tables, 4 files, 3 keys and 5 segments, so 9, 5, 4 and 6 are past
  // the ends. NRTABIDX, NRTABMEMO and SKIPCMBVALUE also reject 0.
  const std::vector<Case> cases = {
      {[&] { EXPECT_EQ(confind.NRTABIDX(0), 0); }, "g_aTree NRTABIDX", "0"},
      {[&] { EXPECT_EQ(confind.NRTABIDX(9), 0); }, "g_aTree NRTABIDX", "9"},
      {[&] { EXPECT_EQ(confind.NRTABMEMO(0), 0); }, "g_aTree NRTABMEMO", "0"},
      {[&] { EXPECT_EQ(confind.SKIPCMBVALUE(0), ""); }, "g_aTree SKIPCMBVALUE", "0"},
      {[&] { EXPECT_EQ(confind.NRTABLEN(300), 0); }, "g_aTree NRTABLEN", "300"},
      {[&] { EXPECT_EQ(confind.GETPADRE(-1), 0); }, "g_aTree GETPADRE", "-1"},
      {[&] { EXPECT_EQ(confind.GETFLAGKEY(9), 0); }, "g_aTree GETFLAGKEY", "9"},
      {[&] { EXPECT_FALSE(confind.TABMOV(9)); }, "g_aTree TABMOV", "9"},
      {[&] { EXPECT_FALSE(confind.TABMOV8(9)); }, "g_aTree TABMOV", "9"},
      {[&] { EXPECT_FALSE(confind.TABTXT(9)); }, "g_aTree TABMOV", "9"},
      {[&] { EXPECT_EQ(confind.GetDesFile(5).NAME, "DICHxxx.DAT "); }, "g_aDesFile", "5"},
      {[&] { EXPECT_EQ(confind.FileRecLen(-3), 0); }, "g_aDesFile", "-3"},
      {[&] { confind.GetDesKey(4); }, "g_aDesKey", "4"},
      {[&] { confind.GetDesSeg(6); }, "g_aDesSeg", "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.index);
    const size_t before = env.box.boxes.size();
    c.call();
    // Each bad call adds exactly one box, naming the array, the accessor and the index.
    ASSERT_EQ(env.box.boxes.size(), before + 1);
    EXPECT_EQ(env.LastBox(), "Indice fuori limite: " + c.name + " indice " + c.index);
  }
  // In range: no message; table 0 is a valid row for the accessors that allow it.
  const size_t before = env.box.boxes.size();
  // NRTABLEN and GetDesKey accept index 0 and give an empty row without a box.
  EXPECT_EQ(confind.NRTABLEN(0), 0);
  EXPECT_EQ(confind.GetDesKey(0).Id, "");
  EXPECT_EQ(env.box.boxes.size(), before);
  EXPECT_FALSE(env.Exited());
}

}  // namespace
}  // namespace ctb
