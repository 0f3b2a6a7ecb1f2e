/*
 * Load creates MyForm once and marks the form loaded; Unload calls Termina, then drops MyForm.
 */
#include "report/FrmRidotto.h"

namespace ctb {

void FrmRidotto::Load() {
  if (loaded_) return;
  MyForm.emplace();
  loaded_ = true;
}

void FrmRidotto::Unload() {
  if (!loaded_) return;
  MyForm->Termina();
  MyForm.reset();
  loaded_ = false;
}

}  // namespace ctb
