// StdNand: construction with the adapter rules, the destructor and the small host-facing
// operations.
#include "StdNand.h"

#include <cstring>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "ose.h"
#include "plat.h"

// Source lines of the construction errors.
static const u16 LINE_OBSOLETE_CTOR = 694;
static const u16 LINE_K388_FORM2 = 769;
static const u16 LINE_K388_FORM3 = 844;
static const u16 LINE_K388_FORM4 = 920;

// Catalogue numbers of the socket adapters wired with the legacy pin scheme (chip enables on
// A0-A3, CLE A4, ALE A5, WE A6, OE A7).
const u32 StdNand::LEGACY_ADAPTERS[StdNand::LEGACY_ADAPTER_COUNT] = {
    7100, 7101, 7102, 7105, 7110, 7111, 7120, 7121, 7130, 7140, 7141,
    7150, 7160, 7170, 7180, 7190, 7200, 7210, 7220, 7230, 7240};

// ---- construction -------------------------------------------------------------------------

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* p,
                 bool markAtWord2)
    : FlashAlgP(parms, pins, sectors) {
    Construct(parms, p, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, markAtWord2);
    if (m_bLegacyAdapter) {
        m_pinALE = PIN_A5;
        m_pinCLE = PIN_A4;
        m_pinSE = PIN_A9;
        m_pinWE = PIN_A6;
        m_pinOE = PIN_A7;
    } else {
        CtorError(ERR_UNSUPPORTED_LAYOUT, LINE_OBSOLETE_CTOR,
                  "Obsolete ctor used; please use Parameterset with Pins");
    }
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* p,
                 u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                 u32 maxAvailBytes, bool markAtWord2)
    : FlashAlgP(parms, pins, sectors) {
    Construct(parms, p, p, nullptr, nullptr, dieAvailStart, dieImageStart, dieAvailEnd,
              dieImageEnd, maxAvailBytes, markAtWord2);
    if (parms->AdapterNum == ADAPTER_K388 && m_pinSE != PIN_A9)
        CtorError(ERR_UNSUPPORTED_LAYOUT, LINE_K388_FORM2, "m_pinSE must be A9 on adapter K388");
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* p,
                 NAND_OTP_Info* otp, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                 u32 dieImageEnd, u32 maxAvailBytes, bool markAtWord2)
    : FlashAlgP(parms, pins, sectors) {
    Construct(parms, p, p, otp, nullptr, dieAvailStart, dieImageStart, dieAvailEnd,
              dieImageEnd, maxAvailBytes, markAtWord2);
    if (parms->AdapterNum == ADAPTER_K388 && m_pinSE != PIN_A9)
        CtorError(ERR_UNSUPPORTED_LAYOUT, LINE_K388_FORM3, "m_pinSE must be A9 on adapter K388");
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* p,
                 NAND_OTP_Info* otp, NandDieInfo* dies, u32 dieAvailStart, u32 dieImageStart,
                 u32 dieAvailEnd, u32 dieImageEnd, u32 maxAvailBytes, bool markAtWord2)
    : FlashAlgP(parms, pins, sectors) {
    Construct(parms, p, p, otp, dies, dieAvailStart, dieImageStart, dieAvailEnd, dieImageEnd,
              maxAvailBytes, markAtWord2);
    if (parms->AdapterNum == ADAPTER_K388 && m_pinSE != PIN_A9)
        CtorError(ERR_UNSUPPORTED_LAYOUT, LINE_K388_FORM4, "m_pinSE must be A9 on adapter K388");
}

// Steps 1-3 of every form: the parameter record into the members, then CtorInit.
void StdNand::Construct(DEVPARMS* parms, const StdNandParams* p, const StdNandParamsPins* pp,
                        NAND_OTP_Info* otp, NandDieInfo* dies, u32 dieAvailStart,
                        u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                        u32 maxAvailBytes, bool markAtWord2) {
    m_algo_type = ALGO_FLASH_PAGED;
    m_api_type = PROG_API_FLASH;

    m_bb_mgr_p = nullptr;
    m_nandapi_p = nullptr;
    m_AleStyle = p->AleStyle;
    m_DevBlocks = p->DevBlocks;
    m_UserBlocks = p->UserBlocks;
    m_BlkBadMax = p->BlkBadMax;
    m_die_avail_start = dieAvailStart;
    m_die_image_start = dieImageStart;
    m_max_avail_bytes = maxAvailBytes;
    m_die_avail_end = dieAvailEnd;
    m_die_image_end = dieImageEnd;
    m_BlkSelOffset = pp ? pp->BlkSelOffset : 0;
    m_otp_info_p = otp;
    m_PagesPerBlock = p->PagesPerBlock;
    m_MainWords = p->MainWords;
    m_SpareWords = p->SpareWords;
    m_PageWords = 0;
    m_PageBytes = 0;
    m_read_timeout = p->ReadTimeout;
    m_reset_timeout = p->ResetTimeout;
    m_WaitStates = pp ? pp->WaitStates : 0;
    m_ErrBitsAllowed = 0;
    m_pinCE = pp ? pp->PinCE : static_cast<u32>(PIN_CE);
    m_pinWE = pp ? pp->PinWE : 0;
    m_pinOE = pp ? pp->PinOE : 0;
    m_pinALE = pp ? pp->PinALE : 0;
    m_pinCLE = pp ? pp->PinCLE : 0;
    m_pinSE = pp ? pp->PinSE : 0;
    m_BBSchemeParamName_p = pp ? pp->BBSchemeParamName : nullptr;
    m_DataCompMask = 0;
    m_ReadyBit = 0x40;
    m_DataWidth = parms->DataWidth;
    m_BadBlkmarkOffset = 0;
    m_BBMarkCompMask = 0;
    m_VerifyStep = 1;
    m_bMarkAtWord2 = markAtWord2;
    m_bLegacyAdapter = false;
    m_bCheckBBMarkInDataFile = false;
    m_bInitDone = false;
    m_bVerifyAfterProg = false;
    m_bResetBeforeProg = false;
    m_bResetBeforeRead = false;
    m_bForceOTPBlankCheck = false;
    m_bImageMarkSeen = false;
    m_bReadDone = false;
    m_PrimaryBadBlockInfo_p = nullptr;
    m_SecondaryBadBlockInfo_p = nullptr;
    m_MarkBadResult = 2;
    m_MarkBadCounts_p = nullptr;
    m_MarkBadLists_p = nullptr;
    m_BlankPage_p = nullptr;
    m_MarkBadExtra = 0;
    m_SavedBadBlockInfo_p = nullptr;
    m_DisabledDuts = 0;
    m_NandDieInfo_p = dies;
    m_FirstJobFlags = 0;
    m_BBSchemeId = 0;
    m_bFill00InitialBB = false;
    m_pPageFreeStatus = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    m_bSkipFreePages = false;
    m_bSkipLastFreeSpace = false;
    m_uSdelayBusyPoll = 0;
    m_BBMarkStyle = BBMARK_DEFAULT;
    m_BBDetection = 0;
    m_PreProgFlags_p = nullptr;

    // The first spare word alone: {2, 0, 0, 0, 0, 0, 15, then zeros}.
    std::memset(default_BBmark_16bitsmallpage, 0, sizeof default_BBmark_16bitsmallpage);
    default_BBmark_16bitsmallpage[0] = BBMARK_CODE_OR;
    default_BBmark_16bitsmallpage[6] = BBMARK_CODE_END;
    m_bBBmark16FromWord0 = false;
    m_bOwnDieInfo = false;
    m_NoDieSockets = 0;
    m_PreProgFlagsSize = 0;
    m_CtorErrCode = 0;
    m_CtorErrLine = 0;
    m_CtorErrText = nullptr;
    m_bSpecialFlagMode = false;
    m_SpecialFlagValue = 0;
    m_bSpecialFlagMissing = false;

    CtorInit();
}

void StdNand::CtorInit() {
    plat::DebugPrintf("StdNand CtorInit\n");
    m_BBSchemeId = 0;
    m_bFill00InitialBB = false;
    m_pPageFreeStatus = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    m_BBMarkStyle = BBMARK_DEFAULT;
    m_BBDetection = 0;
    m_PreProgFlags_p = nullptr;

    m_algo_type |= ALGO_IN_POOL;

    const u32 markConfig = m_devparms_p->BBMarkConfig;
    if (markConfig & 0x8000u) {
        m_DataCompMask = (m_DataWidth == 8) ? 0xFF00 : 0;
        m_BadBlkmarkOffset = static_cast<u8>(markConfig & 0xFF);
    } else if (m_DataWidth == 8) {
        m_DataCompMask = 0xFF00;
        m_BadBlkmarkOffset = 5;
    } else if (m_bMarkAtWord2) {
        m_DataCompMask = 0;
        m_BadBlkmarkOffset = 2;
    } else {
        m_DataCompMask = 0;
        m_BadBlkmarkOffset = 0;
    }
    m_BBMarkCompMask = m_DataCompMask;

    const u32 opFlags = m_devparms_p->OpFlags;
    m_bResetBeforeProg = (opFlags & OPF_RESET_BEFORE_PROG) != 0;
    m_bResetBeforeRead = (opFlags & OPF_RESET_BEFORE_READ) != 0;

    m_bLegacyAdapter = IsLegacyAdapter(m_devparms_p->AdapterNum);

    m_PrimaryBadBlockInfo_p = nullptr;
    m_SecondaryBadBlockInfo_p = nullptr;
    m_ErrBitsAllowed = 0;
    m_MarkBadCounts_p = static_cast<int*>(ose::heap_alloc(4 * sizeof(int)));
    m_MarkBadLists_p = static_cast<u32**>(ose::heap_alloc(4 * sizeof(u32*)));
    for (int i = 0; i < 4; ++i) {
        if (m_MarkBadCounts_p) m_MarkBadCounts_p[i] = 0;
        if (m_MarkBadLists_p) m_MarkBadLists_p[i] = nullptr;
    }

    m_PageWords = m_MainWords + m_SpareWords;
    m_PageBytes = m_PageWords * (m_DataWidth / 8);
    m_bReadDone = false;
    m_SavedBadBlockInfo_p = nullptr;
    m_uSdelayBusyPoll = 0;
}

bool StdNand::IsLegacyAdapter(u32 adapter) {
    for (u32 i = 0; i < LEGACY_ADAPTER_COUNT; ++i)
        if (LEGACY_ADAPTERS[i] == adapter) return true;
    return false;
}

// Construction runs before any host exists: the error is kept and raised at Initialize.
void StdNand::CtorError(u32 code, u16 line, const char* text) {
    plat::DebugPrintf("Error at %s line %d: %s\n", STDNAND_FILE, line, text);
    m_CtorErrCode = code;
    m_CtorErrLine = line;
    m_CtorErrText = text;
}

// ---- pool placement -------------------------------------------------------------------------

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParams* p, bool markAtWord2) {
    void* block = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    if (!block) return nullptr;
    return new (block) StdNand(parms, pins, sectors, p, markAtWord2);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParamsPins* p, u32 dieAvailStart, u32 dieImageStart,
                            u32 dieAvailEnd, u32 dieImageEnd, u32 maxAvailBytes,
                            bool markAtWord2) {
    void* block = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    if (!block) return nullptr;
    return new (block) StdNand(parms, pins, sectors, p, dieAvailStart, dieImageStart,
                               dieAvailEnd, dieImageEnd, maxAvailBytes, markAtWord2);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParamsPins* p, NAND_OTP_Info* otp, u32 dieAvailStart,
                            u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                            u32 maxAvailBytes, bool markAtWord2) {
    void* block = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    if (!block) return nullptr;
    return new (block) StdNand(parms, pins, sectors, p, otp, dieAvailStart, dieImageStart,
                               dieAvailEnd, dieImageEnd, maxAvailBytes, markAtWord2);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParamsPins* p, NAND_OTP_Info* otp, NandDieInfo* dies,
                            u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                            u32 dieImageEnd, u32 maxAvailBytes, bool markAtWord2) {
    void* block = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    if (!block) return nullptr;
    return new (block) StdNand(parms, pins, sectors, p, otp, dies, dieAvailStart,
                               dieImageStart, dieAvailEnd, dieImageEnd, maxAvailBytes,
                               markAtWord2);
}

// ---- destructor -----------------------------------------------------------------------------

StdNand::~StdNand() {
    plat::DebugPrintf("StdNand dtor\n");
    // The pool is last in, first out: the scheme was made after the driver.
    if (m_bb_mgr_p) {
        m_bb_mgr_p->DeleteObj();
        m_bb_mgr_p = nullptr;
    }
    if (m_nandapi_p) {
        m_nandapi_p->DeleteObj();
        m_nandapi_p = nullptr;
    }
    HostFree(m_PrimaryBadBlockInfo_p);
    HostFree(m_SecondaryBadBlockInfo_p);
    HostFree(m_BlankPage_p);
    HostFree(m_pPageFreeStatus);
    HostFree(m_pBlockLastFreeSpaceBgnPage);
    HostFree(m_PreProgFlags_p);
    m_PreProgFlagsSize = 0;
    ose::heap_free(m_MarkBadCounts_p);
    m_MarkBadCounts_p = nullptr;
    ose::heap_free(m_MarkBadLists_p);
    m_MarkBadLists_p = nullptr;
    // A power-up without a power-down leaves the copy of its table.
    ose::heap_free(m_SavedBadBlockInfo_p);
    m_SavedBadBlockInfo_p = nullptr;
    if (m_bOwnDieInfo) {
        ose::heap_free(m_NandDieInfo_p);
        m_NandDieInfo_p = nullptr;
        m_bOwnDieInfo = false;
    }
    m_otp_info_p = nullptr;
}

// ---- small operations -----------------------------------------------------------------------

ALGO_TYPE_E StdNand::AlgoTypeGet() { return static_cast<ALGO_TYPE_E>(m_algo_type & 0xFFFFu); }

int StdNand::Protect() {
    plat::DebugPrintf("StdNand::Protect()\n");
    SwitchToDie(0, nullptr);
    return 0;
}

int StdNand::VerifySecProt() {
    SwitchToDie(0, nullptr);
    return 0;
}

int StdNand::ReadSecProt() {
    SwitchToDie(0, nullptr);
    return 0;
}

void StdNand::Raise(u32 code, u16 line, const char* text) {
    if (m_flash_api_p)
        m_flash_api_p->ErrorRaise(code, line, STDNAND_FILE, text);
    else
        ExcErrorMsg(code, line, STDNAND_FILE, text);
}

bool StdNand::SchemeReady() {
    if (m_bInitDone && m_bb_mgr_p && m_nandapi_p && m_PrimaryBadBlockInfo_p &&
        m_SecondaryBadBlockInfo_p && m_BlankPage_p && m_NandDieInfo_p)
        return true;
    Raise(ERR_SETTING, LINE_INIT_FAILED, "Initialization failed");
    return false;
}

u32 StdNand::DieCount() const {
    if (m_bOwnDieInfo || !m_NandDieInfo_p) return 1;
    return ((m_devparms_p->AlgFlags >> 8) & 0xF) + 1;
}
