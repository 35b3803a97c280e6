// StdNand: power-up (safe pins, supplies in the device's order, identity loop, bad-block scan
// and the scheme's reports) and power-down (mark re-check, clean-up, supplies off).
#include <cstdio>
#include <cstring>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "StdNand.h"
#include "ose.h"
#include "plat.h"

namespace {

const u32 HOST_PIN_12 = 12;
const u32 HOST_PIN_A19 = 179;

const u16 LINE_RESET_UP = 3659;
const u16 LINE_SCAN = 3667;
const u16 LINE_LEAK = 3683;
const u16 LINE_SAVED_MEMORY = 3686;
const u16 LINE_REPORT = 3698;
const u16 LINE_READ_NOTIFY = 3713;
const u16 LINE_RESET_END = 3717;

}  // namespace

void StdNand::PowerUp() {
    plat::DebugPrintf("StdNand::PowerUp\n");
    if (!SchemeReady()) return;
    SetUpPrePowerUp();
    const u16 level1 = m_devparms_p->SupplyLevel1;
    const u16 level2 = m_devparms_p->SupplyLevel2;
    const u16 level3 = m_devparms_p->SupplyLevel3;
    if (m_devparms_p->AlgFlags & ALGF_SUPPLY3_FIRST) {
        m_flash_api_p->Supply3Set(level3, false);
        m_flash_api_p->Supply1Set(level1, false);
    } else {
        m_flash_api_p->Supply1Set(level1, false);
        m_flash_api_p->Supply3Set(level3, false);
    }
    m_flash_api_p->Supply2Set(level2, true);
    SetUpPostPowerUp();
}

void StdNand::SetUpPrePowerUp() {
    plat::DebugPrintf("StdNand::SetUpPrePowerUp\n");
    m_FirstJobFlags = 0xFF;
    m_DisabledDuts = 0;
    m_UnplacedReported = 0;
    m_ImageCountState = 0;
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    if (m_nandapi_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms;
        InitAPIParams(&parms);
        m_nandapi_p->SetFPGADefaults();
        m_nandapi_p->SM_InitNandParameters(&parms);
    }
    m_nandapi_p->InitPins(static_cast<PIN_NAME_E>(m_pinCE), static_cast<PIN_NAME_E>(m_pinWE),
                          static_cast<PIN_NAME_E>(m_pinOE), static_cast<PIN_NAME_E>(m_pinALE),
                          static_cast<PIN_NAME_E>(m_pinCLE));
    if (m_flash_api_p->PinAvailable(m_pinSE)) m_flash_api_p->PinSet(m_pinSE, PIN_LOW, 0, 0);
    m_flash_api_p->PinSet(HOST_PIN_12, PIN_LOW, 0, 0);
    if (m_devparms_p->AdapterNum != ADAPTER_KEEP_PIN179)
        m_flash_api_p->PinSet(HOST_PIN_A19, PIN_LOW, 0, 0);
    ChipEnable(false);
}

void StdNand::SetUpPostPowerUp() {
    plat::DebugPrintf("StdNand::SetUpPostPowerUp\n");
    plat::SpinRounds(10000);
    SwitchToDie(0, nullptr);
    m_flash_api_p->PinSet(HOST_PIN_12, PIN_HIGH, 0, 0);
    if (m_devparms_p->AdapterNum != ADAPTER_KEEP_PIN179)
        m_flash_api_p->PinSet(HOST_PIN_A19, PIN_LOW, 0, 0);
    ChipEnable(false);
    m_flash_api_p->PinDriversEnable(true);
    ose::delay(10);

    if (ResetDevice()) Raise(ERR_SETTING, LINE_RESET_UP, "Unknown error calling ResetDie");

    (void)IDCheckLoop(256);

    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p))
        Raise(ERR_SETTING, LINE_SCAN, "Unknown error calling BadBlockMemUpdate");

    m_MarkBadResult = m_bb_mgr_p->GetBlocksToMarkBad(m_MarkBadCounts_p, m_MarkBadLists_p,
                                                     m_BlankPage_p, &m_MarkBadExtra);
    if (m_MarkBadResult != 2) {
        if (!m_SavedBadBlockInfo_p) {
            m_SavedBadBlockInfo_p = static_cast<u8*>(ose::heap_alloc(m_DevBlocks));
            if (m_SavedBadBlockInfo_p)
                std::memcpy(m_SavedBadBlockInfo_p, m_PrimaryBadBlockInfo_p, m_DevBlocks);
            else
                Raise(ERR_SETTING, LINE_SAVED_MEMORY, "memory not available");
        } else {
            // The copy of an earlier power-up was never released by a power-down. It is
            // replaced by this power-up's table, which the marking compares with.
            std::memcpy(m_SavedBadBlockInfo_p, m_PrimaryBadBlockInfo_p, m_DevBlocks);
            Raise(ERR_SETTING, LINE_LEAK, "Memory Leak Detected");
        }
        AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
    }

    m_bb_mgr_p->NewDevicesNotify();
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        const u8 entry = m_PrimaryBadBlockInfo_p[b];
        if (entry == 0) continue;
        if (m_bb_mgr_p->ReportBadBlock(entry, b) != 0) {
            Raise(ERR_SETTING, LINE_REPORT, "Unknown error calling ReportBadBlock");
            break;
        }
    }
    m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify())
        Raise(ERR_SETTING, LINE_READ_NOTIFY,
              "unexpected number or position of bad blocks see eventlog");

    if (ResetDevice()) Raise(ERR_SETTING, LINE_RESET_END, "Unknown error calling ResetDie");

    PreProgVeriBlocksFlagRestore();
}

void StdNand::PowerDown() {
    plat::DebugPrintf("StdNand::PowerDown()\n");
    if (SchemeReady()) {
        SwitchToDie(0, nullptr);
        (void)ResetDevice();

        u32 changedSockets = 0;
        if (m_bCheckBBMarkInDataFile && m_flash_api_p->SysEvtChk() == 0 &&
            BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
            if (m_MarkBadResult == 1 || (m_MarkBadResult != 2 && m_bReadDone))
                AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
            m_bReadDone = false;
            const u32 active = LM_Phapi::ActiveDUTMaskGet() & 0xFFu;
            char line[96];
            for (u32 b = 0; b < m_DevBlocks; ++b) {
                const u8 was = m_PrimaryBadBlockInfo_p[b];
                const u8 now = m_SecondaryBadBlockInfo_p[b];
                const u32 changed = static_cast<u32>(was ^ now) & active;
                if (!changed) continue;
                std::snprintf(line, sizeof line,
                              "Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n",
                              static_cast<int>(b), static_cast<unsigned>(was),
                              static_cast<unsigned>(now));
                m_flash_api_p->EventLogWrite(line);
                changedSockets |= changed;
            }
        }
        if (changedSockets) MisCompare(READ, static_cast<u8>(changedSockets), 0, 0);

        std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
        std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
        ose::heap_free(m_SavedBadBlockInfo_p);
        m_SavedBadBlockInfo_p = nullptr;
        std::memset(m_BlankPage_p, 0xFF, m_PageBytes);
        m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_MarkBadCounts_p, m_MarkBadLists_p);
    }

    if (!m_flash_api_p) return;
    if (m_nandapi_p) {
        ChipEnable(false);
        m_flash_api_p->PinSet(HOST_PIN_12, PIN_LOW, 0, 0);
        plat::SpinRounds(1000);
        m_flash_api_p->PinDriversEnable(false);
    }
    m_flash_api_p->Supply1Set(0, false);
    m_flash_api_p->Supply2Set(0, false);
    m_flash_api_p->Supply3Set(0, true);
}
