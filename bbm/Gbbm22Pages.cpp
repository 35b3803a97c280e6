#include "Gbbm22Pages.h"

namespace bbm {

namespace {

const u32 kLast = PAGE_LAST;

const PageServeRow k512x8Rows[] = {
    {GBBM22_RESERVED1, 0, kLast, PAGE_BLANK, 0, 0, kNoSpareEcc},
    {GBBM22_RESERVED2, 0, kLast, PAGE_BLANK, 0, 0, kNoSpareEcc},
    {GBBM22_FIRST_UPCB, 0, 1, PAGE_SOCKET, 0, GBBM22_UPCB_HEADER, kNoSpareEcc},
    {GBBM22_FIRST_UPCB, 2, 3, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
    {GBBM22_FIRST_UPCB, 4, kLast, PAGE_SOCKET, 0, GBBM22_UNLOCKED_TABLE, kNoSpareEcc},
    {GBBM22_SECOND_UPCB, 0, kLast, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
    {GBBM22_FIRST_LPCB, 0, 1, PAGE_SOCKET, 0, GBBM22_LPCB_HEADER, kNoSpareEcc},
    {GBBM22_FIRST_LPCB, 2, 3, PAGE_SOCKET, 0, GBBM22_PARTITION_TABLE, kNoSpareEcc},
    {GBBM22_FIRST_LPCB, 4, kLast, PAGE_SOCKET, 0, GBBM22_LOCKED_TABLE, kNoSpareEcc},
    {GBBM22_SECOND_LPCB, 0, kLast, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
};

const PageServeRow k512x16Rows[] = {
    {GBBM22_RESERVED1, 0, kLast, PAGE_BLANK, 0, 0, kNoSpareEcc},
    {GBBM22_RESERVED2, 0, kLast, PAGE_BLANK, 0, 0, kNoSpareEcc},
    {GBBM22_FIRST_UPCB, 0, 0, PAGE_DOUBLED, 0, GBBM22_UPCB_HEADER, kNoSpareEcc},
    {GBBM22_FIRST_UPCB, 1, 1, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
    {GBBM22_FIRST_UPCB, 2, 3, PAGE_DOUBLED, 0, GBBM22_UNLOCKED_TABLE, kNoSpareEcc},
    {GBBM22_FIRST_UPCB, 4, kLast, PAGE_BLANK, 0, 0, kNoSpareEcc},
    {GBBM22_SECOND_UPCB, 0, kLast, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
    {GBBM22_FIRST_LPCB, 0, 0, PAGE_DOUBLED, 0, GBBM22_LPCB_HEADER, kNoSpareEcc},
    {GBBM22_FIRST_LPCB, 1, 1, PAGE_DOUBLED, 0, GBBM22_PARTITION_TABLE, kNoSpareEcc},
    {GBBM22_FIRST_LPCB, 2, 3, PAGE_DOUBLED, 0, GBBM22_LOCKED_TABLE, kNoSpareEcc},
    {GBBM22_FIRST_LPCB, 4, kLast, PAGE_BLANK, 0, 0, kNoSpareEcc},
    {GBBM22_SECOND_LPCB, 0, kLast, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
};

const PageServeRow kLargeRows[] = {
    {GBBM22_RESERVED1, 0, kLast, PAGE_BLANK, 0, 0, kNoSpareEcc},
    {GBBM22_RESERVED2, 0, kLast, PAGE_BLANK, 0, 0, kNoSpareEcc},
    {GBBM22_FIRST_UPCB, 0, 0, PAGE_COMPOSED, 0, GBBM22_UPCB_HEADER, kNoSpareEcc, 0,
     &kComposeHeader},
    {GBBM22_FIRST_UPCB, 1, 1, PAGE_COMPOSED, 0, GBBM22_UNLOCKED_TABLE, kNoSpareEcc, 0,
     &kComposeTable},
    {GBBM22_FIRST_UPCB, 2, kLast, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
    {GBBM22_SECOND_UPCB, 0, kLast, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
    {GBBM22_FIRST_LPCB, 0, 0, PAGE_COMPOSED, 0, GBBM22_LPCB_HEADER, kNoSpareEcc,
     GBBM22_PARTITION_TABLE, &kComposePair},
    {GBBM22_FIRST_LPCB, 1, 1, PAGE_COMPOSED, 0, GBBM22_LOCKED_TABLE, kNoSpareEcc, 0,
     &kComposeTable},
    {GBBM22_FIRST_LPCB, 2, kLast, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
    {GBBM22_SECOND_LPCB, 0, kLast, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
};

}  // namespace

const PageServeTable kGbbm22PagesLarge = {kLargeRows, sizeof kLargeRows / sizeof kLargeRows[0]};
const PageServeTable kGbbm22Pages512x8 = {k512x8Rows, sizeof k512x8Rows / sizeof k512x8Rows[0]};
const PageServeTable kGbbm22Pages512x16 = {k512x16Rows, sizeof k512x16Rows / sizeof k512x16Rows[0]};

}  // namespace bbm
