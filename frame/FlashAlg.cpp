// FlashAlg and FlashAlgP: the default bodies of the flash operations. A default the
// algorithm does not provide raises the not-supported error with its own line and the
// interface header it belongs to.
#include "FlashAlg.h"

#include "DevTables.h"
#include "FlashAlgP.h"
#include "LM_Phapi.h"
#include "plat.h"

namespace {
const char* const kFileFlashAlg = "include/FlashAlg";
const char* const kFileFlashAlgP = "include/FlashAlgP";

// Lines of the FlashAlg defaults.
enum : u16 {
    FA_POWER_UP = 28,
    FA_POWER_DOWN = 34,
    FA_ID_CHECK = 40,
    FA_BLANK_CHECK = 47,
    FA_ERASE = 54,
    FA_PROGRAM = 61,
    FA_PROTECT = 68,
    FA_VERIFY = 75,
    FA_READ = 82,
    FA_ERASE_BLOCK = 90,
    FA_PROGRAM_BLOCK = 98,
    FA_PROTECT_BLOCK = 106,
    FA_FUNCTION1 = 115,
    FA_FUNCTION2 = 124,
    FA_FUNCTION3 = 133,
    FA_OP1 = 142,
    FA_OP2 = 151,
    FA_OP3 = 160
};

// Lines of the FlashAlgP defaults.
enum : u16 {
    FAP_POWER_UP = 27,
    FAP_POWER_DOWN = 33,
    FAP_ID_CHECK = 39,
    FAP_BLANK_CHECK = 46,
    FAP_ERASE = 53,
    FAP_PROGRAM = 60,
    FAP_PROTECT = 67,
    FAP_VERIFY = 74,
    FAP_READ = 81,
    FAP_VERIFY_SEC_PROT = 90,
    FAP_READ_SEC_PROT = 96,
    FAP_ERASE_BLOCK = 108,
    FAP_PROGRAM_BLOCK = 116,
    FAP_PROTECT_BLOCK = 124
};

// Result of a job operation that is not supported: command or address cycle failed.
const int kNotDone = 2;
}  // namespace

// --- FlashAlg ------------------------------------------------------------------------------

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors)
    : FlashAlg(parms, pins, sectors, ALGO_FLASH, PROG_API_FLASH) {}

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, ALGO_TYPE_E algo_type,
                   PROG_API_TYPE_E api_type)
    : ZVAlgorithm(parms, pins, algo_type, api_type),
      m_flash_api_p(nullptr),
      m_devsectors_p(sectors) {}

void FlashAlg::NotSupported(u16 line, const char* file) {
    if (m_flash_api_p)
        m_flash_api_p->ErrorRaise(ERR_NOT_SUPPORTED, line, file, nullptr);
    else
        plat::DebugPrintf("Error at %s line %d\n", file, static_cast<int>(line));
}

void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
    ZVAlgorithm::ProgApiPtrSet(api);
    m_flash_api_p = static_cast<FlashProgAPI*>(api);
}

void FlashAlg::PowerUp() { NotSupported(FA_POWER_UP, kFileFlashAlg); }
void FlashAlg::PowerDown() { NotSupported(FA_POWER_DOWN, kFileFlashAlg); }

bool FlashAlg::IDCheck() {
    NotSupported(FA_ID_CHECK, kFileFlashAlg);
    return false;
}
int FlashAlg::BlankCheck() {
    NotSupported(FA_BLANK_CHECK, kFileFlashAlg);
    return kNotDone;
}
int FlashAlg::Erase() {
    NotSupported(FA_ERASE, kFileFlashAlg);
    return kNotDone;
}
int FlashAlg::Program() {
    NotSupported(FA_PROGRAM, kFileFlashAlg);
    return kNotDone;
}
int FlashAlg::Protect() {
    NotSupported(FA_PROTECT, kFileFlashAlg);
    return kNotDone;
}
int FlashAlg::Verify() {
    NotSupported(FA_VERIFY, kFileFlashAlg);
    return kNotDone;
}

DEVSECTORS* FlashAlg::GetDevSectors() { return m_devsectors_p; }

u32 FlashAlg::GetNumSectors() { return m_devparms_p ? m_devparms_p->NumSectors.get() : 0; }

int FlashAlg::Read() {
    NotSupported(FA_READ, kFileFlashAlg);
    return kNotDone;
}
int FlashAlg::Function1(void*, int) {
    NotSupported(FA_FUNCTION1, kFileFlashAlg);
    return 0;
}
int FlashAlg::Function2(void*, int) {
    NotSupported(FA_FUNCTION2, kFileFlashAlg);
    return 0;
}
int FlashAlg::Function3(void*, int) {
    NotSupported(FA_FUNCTION3, kFileFlashAlg);
    return 0;
}
int FlashAlg::Op1(void*, int) {
    NotSupported(FA_OP1, kFileFlashAlg);
    return 0;
}
int FlashAlg::Op2(void*, int) {
    NotSupported(FA_OP2, kFileFlashAlg);
    return 0;
}
int FlashAlg::Op3(void*, int) {
    NotSupported(FA_OP3, kFileFlashAlg);
    return 0;
}
int FlashAlg::EraseBlock(int) {
    NotSupported(FA_ERASE_BLOCK, kFileFlashAlg);
    return 0;
}
int FlashAlg::ProgramBlock(int) {
    NotSupported(FA_PROGRAM_BLOCK, kFileFlashAlg);
    return 0;
}
int FlashAlg::ProtectBlock(int) {
    NotSupported(FA_PROTECT_BLOCK, kFileFlashAlg);
    return 0;
}

// --- AlgImagePaging ------------------------------------------------------------------------

bool AlgImagePaging::IsSupported(ALG_SUPPORT_QUERY_E q, void** out) {
    if (out) *out = nullptr;
    return q == ALG_SUPPORT_PAGING;
}

// --- FlashAlgP -----------------------------------------------------------------------------

FlashAlgP::FlashAlgP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors)
    : FlashAlgP(parms, pins, sectors, ALGO_FLASH_PAGED, PROG_API_FLASH) {}

FlashAlgP::FlashAlgP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                     ALGO_TYPE_E algo_type, PROG_API_TYPE_E api_type)
    : AlgImagePaging(), FlashAlg(parms, pins, sectors, algo_type, api_type) {}

int FlashAlgP::ReadSecProt() {
    NotSupported(FAP_READ_SEC_PROT, kFileFlashAlgP);
    return kNotDone;
}
int FlashAlgP::Program(ImagePageInfo&) {
    NotSupported(FAP_PROGRAM, kFileFlashAlgP);
    return kNotDone;
}
int FlashAlgP::Verify(ImagePageInfo&) {
    NotSupported(FAP_VERIFY, kFileFlashAlgP);
    return kNotDone;
}
int FlashAlgP::VerifySecProt() {
    NotSupported(FAP_VERIFY_SEC_PROT, kFileFlashAlgP);
    return kNotDone;
}
int FlashAlgP::Read(ImagePageInfo&) {
    NotSupported(FAP_READ, kFileFlashAlgP);
    return kNotDone;
}
void FlashAlgP::PowerUp() { NotSupported(FAP_POWER_UP, kFileFlashAlgP); }
void FlashAlgP::PowerDown() { NotSupported(FAP_POWER_DOWN, kFileFlashAlgP); }
bool FlashAlgP::IDCheck() {
    NotSupported(FAP_ID_CHECK, kFileFlashAlgP);
    return false;
}
int FlashAlgP::BlankCheck() {
    NotSupported(FAP_BLANK_CHECK, kFileFlashAlgP);
    return kNotDone;
}
int FlashAlgP::Erase() {
    NotSupported(FAP_ERASE, kFileFlashAlgP);
    return kNotDone;
}
int FlashAlgP::Protect() {
    NotSupported(FAP_PROTECT, kFileFlashAlgP);
    return kNotDone;
}
int FlashAlgP::EraseBlock(int) {
    NotSupported(FAP_ERASE_BLOCK, kFileFlashAlgP);
    return 0;
}
int FlashAlgP::ProgramBlock(int) {
    NotSupported(FAP_PROGRAM_BLOCK, kFileFlashAlgP);
    return 0;
}
int FlashAlgP::ProtectBlock(int) {
    NotSupported(FAP_PROTECT_BLOCK, kFileFlashAlgP);
    return 0;
}
