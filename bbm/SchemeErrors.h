// How schemes raise errors, and the texts several schemes share.
//
// Each scheme raises from its own source file (the file name of its registry row) and, where
// known, the line its format gives; an ErrorSite carries the two.
#pragma once
#include "FlashProgAPI.h"
#include "LM_Phapi.h"
#include "Types.h"

namespace bbm {

struct ErrorSite {
    const char* file;
    u16 line;
};

// Raises through the host (or, with none, through the frame's error path).
inline void Raise(FlashProgAPI* api, u32 code, const ErrorSite& site, const char* text) {
    if (api)
        api->ErrorRaise(code, site.line, site.file, text);
    else
        ExcErrorMsg(code, site.line, site.file, text);
}

// Texts shared by several schemes, exactly as they print them.
// "device data width specified niether 16 nor 8!?"
extern const char* const kTextWidthNeither;
// "memory not available"
extern const char* const kTextNoMemory;
// "Only Large page devices supportted by this BBM now"
extern const char* const kTextLargePageOnly;
// "Image blks exceed device blks"
extern const char* const kTextImageExceedsDevice;
// "Image blks do not reach the last device block": a whole-device layout given a shorter image
extern const char* const kTextImageShort;
// "not intialized"
extern const char* const kTextNotInitialized;
// "To many bad blocks on Skt%d, need:%d blocks": host socket number, blocks needed (the
// framework's text for a socket that has no room for the image)
extern const char* const kTextTooManyNeed;

// Texts of the zoned skip schemes (ZoneTable.h).
// "too many bad block": the text of their error 40
extern const char* const kTextTooManyBadBlock;
// "too many bad block, %d bad block in socket %d \n": count, host socket number
extern const char* const kTextTooManyBadInSocket;
// "translated error blk = %d, skt = %d \n": logical block, socket index 0..3
extern const char* const kTextTranslatedError;
// "Both blocks for map table are bad on DUT%d": DUT number
extern const char* const kTextMapTableBad;
// "A bad block (unused) padding sector is being translated. %d \n": logical block
extern const char* const kTextPaddingTranslated;

// Texts of the schemes whose per-socket block maps mark logical blocks unused.
// "A bad block (unused) padding sector is being translated.": error 553 of a translation of
// such a block
extern const char* const kTextUnusedTranslated;

// "Invalid setting for "<name>"" into buf (the text of a bad setting that has none of its own).
const char* InvalidSettingText(char* buf, u32 size, const char* name);

// One formatted line (at most 255 characters kept) in the host's event log.
void EventLogf(FlashProgAPI* api, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

}  // namespace bbm
