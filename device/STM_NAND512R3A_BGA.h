// The tables of this build's device (defined in STM_NAND512R3A_BGA.cpp).
#pragma once
#include "DevTables.h"

namespace stm_nand512r3a_bga {

extern DEVPARMS DevParms;
extern DEVPINS DevPins[DEVPINS_ROWS];
extern DEVSECTORS* DevSectors;  // DevParms.NumSectors rows
extern StdNandParamsPins Params;

}  // namespace stm_nand512r3a_bga
