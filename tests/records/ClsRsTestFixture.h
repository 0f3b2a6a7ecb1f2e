// A record area bound to a fresh store, with a message catalogue in a temporary folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Lib_UTIWIN2.h"
#include "platform/MessageBox.h"
#include "platform/PathMap.h"
#include "records/ClsRs.h"

namespace ctb::test {

// Each test gets a fresh temporary folder holding a two-message catalogue, mapped as drive C and
// loaded before the area is bound. The folder is removed after the test.
class ClsRsFixture : public ::testing::Test {
 protected:
  // Record length in bytes; At and Put address the store by half the field position.
  static constexpr int16_t kLen = 100;

  void SetUp() override {
    char pattern[] = "/tmp/clsrs_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "MESSAGGI.XML")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Messaggi>\n"
           "<Messaggio Id=\"90072\" Btns=\"64\">Combo assente: tabella %1 campo %2</Messaggio>\n"
           "<Messaggio Id=\"90073\" Btns=\"64\">%1|%2|%3|%4</Messaggio>\n"
           "</Messaggi>\n";
    paths_.SetDrive('C', dir_.string());
    msg_.LoadMessages("C:\\MESSAGGI.XML");
    ASSERT_EQ(msg_.Size(), 2u);
    store_.assign(kLen, '\0');
    // Binds table 7 with 20 fields and no length field to a zero-filled store.
    rs_.Init(&store_, kLen, 7, 20, 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The characters of the store at field position iPrg.
  std::string At(int iPrg, int iLen) const { return store_.substr(iPrg / 2, iLen); }
  // Replaces bytes in place, so the store's size never changes for writes inside it.
  void Put(int iPrg, const std::string& s) { store_.replace(iPrg / 2, s.size(), s); }
  void ResetFlags() {
    rs_.AreaUpd(false);
    rs_.AreaIns(false);
  }

  std::filesystem::path dir_;
  RecordingMessageBox box_;
  PathMap paths_;
  // Declared after box_ and paths_ because it is built from them, and members are built in
  // declaration order.
  Lib_UTIWIN2 msg_{box_, paths_};
  std::string store_;
  // Built last so that the catalogue object it is given already exists.
  ClsRs rs_{msg_};
};

}  // namespace ctb::test
