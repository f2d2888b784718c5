// zul_cul - the screen library's settings, with their initial values.
#include "zul.h"

extern "C" {

int16_t zul_rows = 24;
int16_t zul_cols = 79;
int16_t zul_snow = 1;
int16_t zul_tab = 8;
int16_t zulmouse = 0;
int16_t menulevel = 0;
int16_t dlg_mult = 1;
int16_t capslk_sw = 0;
int16_t numlk_sw = 0;
int16_t zul_bac16 = 0;

// The settings need no setting up; the module's entry has nothing to do.
void zul_cul(void) {}

}  // extern "C"
