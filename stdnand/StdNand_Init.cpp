// StdNand::Initialize: the host settings, the FPGA driver and pins, the bad-block scheme,
// and the sequencer parameter record.
#include <cstdio>
#include <cstring>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "StdNand.h"
#include "ose.h"
#include "plat.h"

namespace {

// Build time shown in the banner.
const char* const kBuildTime = "18:45:52";

// Setting names.
const char* const kSetBBMax = "BB: max allowed";
const char* const kSetBBPos = "BB: mark position";
const char* const kSetBBMask = "BB: mark mask";
const char* const kSetCheckBBMark = "Check BB Marker In DataFile";
const char* const kSetErrBits = "Error bits allowed in one page";
const char* const kSetForceOTP = "Force OTP Blank Check";
const char* const kSetSchemeDefault = "Bad block handling type";
const char* const kSetFill00 = "Fill00 to Initial BB";
const char* const kSetVerifyAfter = "Verify After Programming";
const char* const kSetVerifyLevel = "Verify Level";
const char* const kSetSkipFree = "Skip Free Pages";
const char* const kSetSkipLast = "Skip Last Free Space";
const char* const kSetDetection = "bad block detection";

// Source lines of the errors.
const u16 LINE_NO_PRIMARY = 1171;
const u16 LINE_NO_SECONDARY = 1180;
const u16 LINE_NANDAPI = 1192;
const u16 LINE_ERRBITS = 1374;
const u16 LINE_VERIFY_AFTER = 1439;
const u16 LINE_VERIFY_LEVEL = 1456;
const u16 LINE_NO_BLANK_PAGE = 1466;
const u16 LINE_NO_PAGE_FREE = 1496;
const u16 LINE_NO_LAST_FREE = 1500;
const u16 LINE_MARK_STYLE = 1531;
const u16 LINE_PREPROG_FLAGS = 1560;
const u16 LINE_NO_DIE_INFO = 1578;
const u16 LINE_ALE_STYLE = 3559;

const u32 kMaxErrBits = 16;

}  // namespace

void StdNand::Initialize() {
    char text[160];

    // 1. Banner.
    plat::DebugPrintf("*******StdNand was built at %s*******************\n", kBuildTime);

    // Nothing can be set up before the host has handed over its API.
    if (!m_flash_api_p) {
        Raise(ERR_SETTING, LINE_INIT_FAILED, "Initialization failed");
        return;
    }

    // A construction error had no host to go to; it goes now.
    if (m_CtorErrCode != 0) {
        const u32 code = m_CtorErrCode;
        m_CtorErrCode = 0;
        Raise(code, m_CtorErrLine, m_CtorErrText);
    }

    // 2. The two bad-block tables (host memory), made once. Without them nothing can run.
    if (!m_PrimaryBadBlockInfo_p) {
        m_PrimaryBadBlockInfo_p = static_cast<u8*>(m_flash_api_p->MemAlloc(m_DevBlocks));
        if (!m_PrimaryBadBlockInfo_p) {
            Raise(ERR_SETTING, LINE_NO_PRIMARY, "No enough memory m_PrimaryBadBlockInfo_p");
            return;
        }
        std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    }
    if (!m_SecondaryBadBlockInfo_p) {
        m_SecondaryBadBlockInfo_p = static_cast<u8*>(m_flash_api_p->MemAlloc(m_DevBlocks));
        if (!m_SecondaryBadBlockInfo_p) {
            Raise(ERR_SETTING, LINE_NO_SECONDARY, "No enough memory m_SecondaryBadBlockInfo_p");
            return;
        }
        std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    }

    // 3. Host ports.
    ZVAlgorithm::Initialize();

    // 4. The FPGA driver, made once (a pool block), checked at every Initialize.
    if (!m_nandapi_p) {
        m_nandapi_p = NANDHardwareAPI::CreateObj();
        if (!m_nandapi_p) {
            Raise(ERR_UNSUPPORTED_LAYOUT, LINE_NANDAPI, "NandAPI initialize failed");
            return;
        }
    }
    if (m_nandapi_p->Initialize(m_flash_api_p, m_bLegacyAdapter) != 0)
        Raise(ERR_UNSUPPORTED_LAYOUT, LINE_NANDAPI, "NandAPI initialize failed");

    // 5. Bad-block limit and mark position and mask. Each preset is the current value.
    u32 v = m_BlkBadMax;
    if (m_flash_api_p->ParamValueGet(kSetBBMax, &v) && v < m_DevBlocks) m_BlkBadMax = v;

    const bool smallPage16 = (m_DataWidth == 16) && (m_MainWords < 1024);
    v = m_BadBlkmarkOffset;
    if (m_flash_api_p->ParamValueGet(kSetBBPos, &v) && v < m_SpareWords) {
        m_BadBlkmarkOffset = static_cast<u8>(v);
        if (smallPage16) {
            // The record tests the word at the position, counted from spare word 0.
            for (unsigned i = 0; i < 32; ++i) default_BBmark_16bitsmallpage[i] = 0;
            default_BBmark_16bitsmallpage[32] = BBMARK_CODE_END;
            default_BBmark_16bitsmallpage[v % 256] = BBMARK_CODE_OR;
            m_bBBmark16FromWord0 = true;
        }
    }

    m_BBMarkCompMask = m_DataCompMask;
    v = m_DataCompMask;
    if (m_flash_api_p->ParamValueGet(kSetBBMask, &v) && v != 0xFFFF && m_DataWidth > 8 &&
        !m_bMarkAtWord2) {
        m_BBMarkCompMask = static_cast<u16>(v);
        if (smallPage16) {
            for (unsigned i = 0; i < 32; ++i) {
                u16& c = default_BBmark_16bitsmallpage[i];
                const bool orCode = (c == 2 || c == 4 || c == 6);
                const bool andCode = (c == 1 || c == 3 || c == 5);
                if (!orCode && !andCode) continue;
                if (m_BBMarkCompMask == 0)
                    c = orCode ? 2 : 1;
                else if (m_BBMarkCompMask == 0xFF00)
                    c = orCode ? 4 : 3;
                else if (m_BBMarkCompMask == 0x00FF)
                    c = orCode ? 6 : 5;
            }
        }
    }
    plat::DebugPrintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n",
                      static_cast<int>(m_BlkBadMax), static_cast<int>(m_BadBlkmarkOffset),
                      static_cast<unsigned>(m_BBMarkCompMask));

    // 6. Delay before the sequencer polls busy: 50 x (2^n - 1) microseconds.
    const u32 n = (m_devparms_p->OpFlags >> 8) & 0xF;
    m_uSdelayBusyPoll = (n == 0) ? 0 : 50u * ((1u << n) - 1u);
    plat::DebugPrintf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));

    // 7, 8. Sequencer and pins.
    if (m_nandapi_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms;
        InitAPIParams(&parms);
        m_nandapi_p->SetFPGADefaults();
        m_nandapi_p->SM_InitNandParameters(&parms);
    }
    m_nandapi_p->InitPins(static_cast<PIN_NAME_E>(m_pinCE), static_cast<PIN_NAME_E>(m_pinWE),
                          static_cast<PIN_NAME_E>(m_pinOE), static_cast<PIN_NAME_E>(m_pinALE),
                          static_cast<PIN_NAME_E>(m_pinCLE));

    // 9-11. The scheme, made once.
    BadBlockMgr::GetAllBBSchemes();
    if (!m_bb_mgr_p) {
        BB_SCHEME_PARAMS params;
        params.dev_blocks = m_DevBlocks;
        params.image_blocks = m_UserBlocks;
        params.pages_per_block = m_PagesPerBlock;
        params.max_bad_blocks = m_BlkBadMax;
        params.page_size = m_MainWords;
        params.spare_size = m_SpareWords;
        params.flashapi_p = m_flash_api_p;
        params.data_width = m_DataWidth;
        params.die_avail_start = m_die_avail_start;
        params.die_image_start = m_die_image_start;
        params.die_avail_end = m_die_avail_end;
        params.die_image_end = m_die_image_end;
        params.max_avail_bytes = m_max_avail_bytes;
        m_bb_mgr_p = BadBlockMgr::Construct(&params, m_BBSchemeParamName_p);
        if (m_bb_mgr_p) {
            const u32 offset = m_bb_mgr_p->GetBadBlockMarkOffset();
            if (offset != 0) m_BadBlkmarkOffset = static_cast<u8>(offset);
            m_bb_mgr_p->Initialize();
            m_bb_mgr_p->NewImageDataNotify();
            m_bInitDone = true;
        }
    }
    if (!m_bInitDone) {
        // Without a scheme no later step has anything to work for; every job refuses.
        Raise(ERR_SETTING, LINE_INIT_FAILED, "Initialization failed");
        return;
    }

    // 12.
    m_flash_api_p->SysInfoGet(SYSINFO_JOB_NAME);

    // 13. Job settings.
    v = 1;
    m_flash_api_p->ParamValueGet(kSetCheckBBMark, &v);
    m_bCheckBBMarkInDataFile = (v != 0);

    v = 0;
    if (m_flash_api_p->ParamValueGet(kSetErrBits, &v)) {
        std::snprintf(text, sizeof text, "Error bits allowed in one page=%d",
                      static_cast<int>(v));
        m_flash_api_p->EventLogWrite(text);
        if (v > kMaxErrBits)
            Raise(ERR_SETTING, LINE_ERRBITS,
                  "Error bits allowed in one page exceeds maximum of 16");
        else
            m_ErrBitsAllowed = v;
    } else {
        m_ErrBitsAllowed = 0;
    }

    v = 0;
    m_flash_api_p->ParamValueGet(kSetForceOTP, &v);
    m_bForceOTPBlankCheck = (v != 0);
    if (m_bForceOTPBlankCheck) plat::DebugPrintf("Force OTP Blank Check Enabled \n");

    v = 1;
    m_flash_api_p->ParamValueGet(SchemeSettingName(), &v);
    m_BBSchemeId = v;
    if (m_BBSchemeId == 0)
        plat::DebugPrintf(
            "Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

    v = 0;
    m_flash_api_p->ParamValueGet(kSetFill00, &v);
    m_bFill00InitialBB = (v != 0);
    if (m_bFill00InitialBB)
        plat::DebugPrintf(
            "For intial bad blocks, Fill main area of the pages which exist BB mark to "
            "0x00\n");

    // 14. Per-socket read-back registers.
    for (int i = 0; i < 4; ++i)
        m_DutDataReg_p[i] =
            hw::Reg16(m_flash_api_p->RegisterAddrGet(static_cast<HW_REG_E>(REG_SKT_DATA0 + i)));

    // 15. Ready bit of the status byte.
    m_ReadyBit = 0x40;
    const u32 cmdFlags = m_devparms_p->CmdFlags;
    if (cmdFlags & CMDF_READY_BIT_SET) {
        m_ReadyBit = static_cast<u16>(1u << ((cmdFlags >> 20) & 0x7));
        plat::DebugPrintf("Ready Bit status is 0x%X\n", static_cast<unsigned>(m_ReadyBit));
    }

    // 16. Verify settings.
    m_bVerifyAfterProg = false;
    v = 0;
    if (m_flash_api_p->ParamValueGet(kSetVerifyAfter, &v)) {
        std::snprintf(text, sizeof text, "%s=%d", kSetVerifyAfter, static_cast<int>(v));
        m_flash_api_p->EventLogWrite(text);
        if (v == 0 || v == 1) {
            m_bVerifyAfterProg = (v == 1);
        } else {
            std::snprintf(text, sizeof text, "Unexpected setting for %s", kSetVerifyAfter);
            Raise(ERR_SETTING, LINE_VERIFY_AFTER, text);
        }
    }
    m_VerifyStep = 1;
    v = 0;
    if (m_flash_api_p->ParamValueGet(kSetVerifyLevel, &v)) {
        std::snprintf(text, sizeof text, "%s=%d", kSetVerifyLevel, static_cast<int>(v));
        m_flash_api_p->EventLogWrite(text);
        switch (v) {
            case 10: m_VerifyStep = 10; break;
            case 25: m_VerifyStep = 4; break;
            case 50: m_VerifyStep = 2; break;
            case 100: m_VerifyStep = 1; break;
            default:
                std::snprintf(text, sizeof text, "Unexpected setting for %s", kSetVerifyLevel);
                Raise(ERR_SETTING, LINE_VERIFY_LEVEL, text);
                break;
        }
    }

    // 17. A page of 0xFF (the previous one goes back first).
    HostFree(m_BlankPage_p);
    m_BlankPage_p = static_cast<u8*>(m_flash_api_p->MemAlloc(m_PageBytes));
    if (m_BlankPage_p)
        std::memset(m_BlankPage_p, 0xFF, m_PageBytes);
    else
        Raise(ERR_SETTING, LINE_NO_BLANK_PAGE, "memory not available");

    // 18. Free-page skipping.
    v = 0;
    m_flash_api_p->ParamValueGet(kSetSkipFree, &v);
    m_bSkipFreePages = (v != 0);
    v = 0;
    m_flash_api_p->ParamValueGet(kSetSkipLast, &v);
    m_bSkipLastFreeSpace = (v != 0);
    if (m_bSkipFreePages)
        plat::DebugPrintf(
            "Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    if (m_bSkipLastFreeSpace)
        plat::DebugPrintf(
            "Within a block, The last Free spaces which all pages are filled with all 0xFF "
            "will skip programming\n");
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        const u32 statusBytes = m_UserBlocks * m_PagesPerBlock / 8;
        const u32 lastBytes = m_UserBlocks * 2;
        if (!m_pPageFreeStatus) {
            m_pPageFreeStatus = static_cast<u8*>(m_flash_api_p->MemAlloc(statusBytes));
            if (!m_pPageFreeStatus)
                Raise(ERR_SETTING, LINE_NO_PAGE_FREE, "No enough space for m_pPageFreeStatus");
        }
        if (!m_pBlockLastFreeSpaceBgnPage) {
            m_pBlockLastFreeSpaceBgnPage =
                static_cast<u16*>(m_flash_api_p->MemAlloc(lastBytes));
            if (!m_pBlockLastFreeSpaceBgnPage)
                Raise(ERR_SETTING, LINE_NO_LAST_FREE,
                      "No enough space for m_pBlockLastFreeSpaceBgnPage");
        }
        if (m_pPageFreeStatus && m_pBlockLastFreeSpaceBgnPage) {
            std::memset(m_pPageFreeStatus, 0, statusBytes);
            std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, lastBytes);
        } else {
            // Without the tables no page can be skipped: every page is programmed.
            m_bSkipFreePages = false;
            m_bSkipLastFreeSpace = false;
        }
    }

    // 19. Mark style of the scan.
    m_BBMarkStyle = BBMARK_DEFAULT;
    m_BBDetection = 0;
    v = 0;
    if (m_flash_api_p->ParamValueGet(kSetDetection, &v) && v != 0) {
        m_BBDetection = v;
        const int style = m_bb_mgr_p->BB_QueryStyle();
        m_flash_api_p->EventLogWrite(
            "WARNNING! Use BBM specified BB mark style, this should normally only be for "
            "RE-PROGRAMMING!\n");
        m_flash_api_p->EventLogWrite(
            "Please NOT put on programmed chips and blank chips together!\n");
        switch (style) {
            case BBMARK_TABLE:
                m_BBMarkStyle = BBMARK_TABLE;
                m_flash_api_p->EventLogWrite("BBM Use BBMARK_TABLE BB mark style\n");
                break;
            case BBMARK_PAGECHECK:
                m_BBMarkStyle = BBMARK_PAGECHECK;
                m_flash_api_p->EventLogWrite("BBM Use BBMARK_PAGECHECK BB mark style\n");
                break;
            case BBMARK_DEFAULT:
                m_BBMarkStyle = BBMARK_DEFAULT;
                m_flash_api_p->EventLogWrite("BBM Use BBMARK_DEFAULT BB mark style\n");
                break;
            default:
                Raise(ERR_SETTING, LINE_MARK_STYLE, "Error: Unknown BB MARK STYLE");
                break;
        }
    }

    // 20. Die table: one row for the whole device when the definition gives none.
    const u32 dies = ((m_devparms_p->AlgFlags >> 8) & 0xF) + 1;
    if (!m_NandDieInfo_p) {
        if (dies > 1)
            Raise(ERR_SETTING, LINE_NO_DIE_INFO, "Error: No die info while die numbers > 1");
        NandDieInfo* row = static_cast<NandDieInfo*>(ose::heap_alloc(sizeof(NandDieInfo)));
        if (row) {
            std::memset(row, 0, sizeof *row);
            row->DeviceId = m_devparms_p->DeviceId;
            row->PinCE = m_pinCE;
            row->FirstBlock = 0;
            row->LastBlock = m_DevBlocks - 1;
            m_NandDieInfo_p = row;
            m_bOwnDieInfo = true;
        } else {
            Raise(ERR_SETTING, LINE_NO_DIE_INFO, "memory not available");
        }
    }

    // 21. Trace lines.
    plat::DebugPrintf("bad block detection is #%d\n", static_cast<int>(m_BBDetection));
    plat::DebugPrintf("StdNand::Initialize DieNumber = #%d\n", static_cast<int>(dies));
    const u32 algFlags = m_devparms_p->AlgFlags;
    if (algFlags & ALGF_DIE_REL_BLOCKS)
        plat::DebugPrintf("SUBTRACT_STARTBLK for die block translate = true\n");
    if (algFlags & ALGF_FORCE_STD) plat::DebugPrintf("Force Belvane to use std mode\n");
    if (m_PageBytes % 4 != 0)
        plat::DebugPrintf("Warnning, pagesize = #%dB not 4bytes aligned!\n",
                          static_cast<int>(m_PageBytes));
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        plat::DebugPrintf(
            "BBMDisturbBlankCheck return true, Please note it might not work properly while "
            "multi-die supportted!\n");

    // 22. One flag byte per pre-programmed block, plus 5.
    const int preProg = m_bb_mgr_p->GetNumBlocksPreProg();
    if (preProg > 0) {
        HostFree(m_PreProgFlags_p);
        m_PreProgFlagsSize = 0;
        const u32 bytes = static_cast<u32>(preProg) + 5;
        m_PreProgFlags_p = static_cast<u8*>(m_flash_api_p->MemAlloc(bytes));
        if (m_PreProgFlags_p) {
            std::memset(m_PreProgFlags_p, 0, bytes);
            m_PreProgFlagsSize = bytes;
            plat::DebugPrintf("#%d blocks needs to be pre-programmed!\n", preProg);
        } else {
            Raise(ERR_SETTING, LINE_PREPROG_FLAGS, "memory not available");
        }
    }

    // 23. The address format of failure reports.
    m_flash_api_p->EventLogWrite("While an addressed error report, The address is formatted as:\n");
    m_flash_api_p->EventLogWrite(
        "BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");
}

const char* StdNand::SchemeSettingName() const {
    return m_BBSchemeParamName_p ? m_BBSchemeParamName_p : kSetSchemeDefault;
}

void StdNand::InitAPIParams(NAND_API_PARMS* p) {
    std::memset(p, 0, sizeof *p);
    p->PageSize = m_PageWords;
    switch (m_AleStyle) {
        case 0: p->NumAddrBytes = 3; break;
        case 1:
        case 2:
        case 4: p->NumAddrBytes = 4; break;
        case 3:
        case 5:
        case 6:
        case 7: p->NumAddrBytes = 5; break;
        default:
            Raise(ERR_UNSUPPORTED_LAYOUT, LINE_ALE_STYLE, "m_AleStyle invalid");
            p->NumAddrBytes = 0;
            break;
    }
    p->DataWidth = m_DataWidth;
    p->WaitStates = m_WaitStates;
    p->TwoByteReadCmd = (m_devparms_p->CmdFlags & CMDF_TWO_BYTE_READ) ? 1 : 0;
    p->uSdelayBusyPoll = m_uSdelayBusyPoll;
}
