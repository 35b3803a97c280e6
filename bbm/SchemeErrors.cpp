/*
 * Holds the message texts that several schemes raise or log, with two small formatters for the
 * texts that vary. Spellings, blanks and final line feeds are part of what gets printed, so they
 * stay as they are. Texts with %d are format strings: their caller supplies the int arguments in
 * the order the text names them.
 */
#include "SchemeErrors.h"

#include <cstdarg>
#include <cstdio>

namespace bbm {

const char* const kTextWidthNeither = "device data width specified niether 16 nor 8!?";
const char* const kTextNoMemory = "memory not available";
const char* const kTextLargePageOnly = "Only Large page devices supportted by this BBM now";
const char* const kTextImageExceedsDevice = "Image blks exceed device blks";
const char* const kTextImageShort = "Image blks do not reach the last device block";
const char* const kTextNotInitialized = "not intialized";
const char* const kTextTooManyNeed = "To many bad blocks on Skt%d, need:%d blocks";

const char* const kTextTooManyBadBlock = "too many bad block";
const char* const kTextTooManyBadInSocket = "too many bad block, %d bad block in socket %d \n";
const char* const kTextTranslatedError = "translated error blk = %d, skt = %d \n";
const char* const kTextMapTableBad = "Both blocks for map table are bad on DUT%d";
const char* const kTextPaddingTranslated =
    "A bad block (unused) padding sector is being translated. %d \n";

const char* const kTextUnusedTranslated =
    "A bad block (unused) padding sector is being translated.";

const char* InvalidSettingText(char* buf, u32 size, const char* name) {
    // A size of 0 leaves buf untouched, and a long name is cut to fit with its terminator. The
    // result is buf itself, so a null buf comes back as null.
    if (buf && size) std::snprintf(buf, size, "Invalid setting for \"%s\"", name ? name : "");
    return buf;
}

void EventLogf(FlashProgAPI* api, const char* fmt, ...) {
    if (!api) return;
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    api->EventLogWrite(line);
}

}  // namespace bbm
