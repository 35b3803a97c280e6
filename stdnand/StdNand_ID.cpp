// StdNand: the identity checks (READ ID of every die of every socket against the device's
// manufacturer and device IDs, all sockets at once through the FPGA compare).
#include <cstdio>
#include <cstring>

#include "StdNand.h"
#include "plat.h"

// Checks manufacturer and device ID on each die, with all active sockets compared in parallel. A
// pass selects the die, starts READ ID, then sets an expected value before each read, since the
// devices put out the manufacturer ID first and the device ID next. Mismatches go to MisCompare,
// whose answer decides whether the check goes on. IDCheck makes one pass per die, while
// IDCheckLoop repeats it and logs the failing sockets. Both finish with a device reset.
void StdNand::ReadIdStart() {
    CmdWrite(NAND_CMD_READID);
    AddrCycleGang(0x00);
}

// The value must be in place before the read, because the read itself does the comparing. The mask
// is left as the caller set it.
u16 StdNand::CompareNext(u16 expected) {
    CompareValueSet(expected);
    return GangFlags();
}

// Reads both ID positions and drops the results; the real check starts READ ID afresh afterwards.
void StdNand::ReadIdUnchecked() {
    ReadIdStart();
    const u16 maker = m_devparms_p->ManufacturerId;
    (void)CompareNext(maker);
    (void)CompareNext(maker);
}

// Bit 0 is socket 4, so going down from bit 3 lists the sockets in rising order: 0x09 appends "1,
// 4, ". Text that does not fit is cut off.
void StdNand::AppendHostSockets(char* buf, std::size_t size, u16 sockets) {
    static const char* const kNames[4] = {"4, ", "3, ", "2, ", "1, "};
    for (int bit = 3; bit >= 0; --bit) {
        if (!(sockets & (1u << bit))) continue;
        const std::size_t used = std::strlen(buf);
        if (used + 1 < size) std::snprintf(buf + used, size - used, "%s", kNames[bit]);
    }
}

bool StdNand::IDCheck() {
    plat::DebugPrintf("StdNand::IDCheck()\n");
    if (!SchemeReady()) return false;
    SwitchToDie(0, nullptr);
    bool ok = true;
    for (u32 die = 0; die < DieCount() && ok; ++die) {
        SwitchToDie(die, nullptr);
        ChipEnable(true);
        if (m_devparms_p->AlgFlags & ALGF_STATUS_REISSUE) ReadIdUnchecked();
        ReadIdStart();
        CompareValueSet(m_devparms_p->ManufacturerId);
        // Needed for each die, since a status wait leaves its own mask behind.
        CompareMaskSet(m_DataCompMask);
        u16 d = GangFlags();
        if (d && !MisCompare(IDCHECK, static_cast<u8>(d), 0, CompareValueGet())) ok = false;
        if (ok) {
            d = CompareNext(m_devparms_p->DeviceId);
            if (d && !MisCompare(IDCHECK, static_cast<u8>(d), 0, CompareValueGet()))
                return false;
        }
    }
    if (ResetDevice()) ok = false;
    return ok;
}

bool StdNand::IDCheckLoop(int passes) {
    char line[96];
    std::snprintf(line, sizeof line, "StdNand::IDCheckLoop: count = %d", passes);
    m_flash_api_p->EventLogWrite(line);
    SwitchToDie(0, nullptr);
    CompareMaskSet(m_DataCompMask);
    bool ok = true;
    const u32 algFlags = m_devparms_p->AlgFlags;
    for (u32 die = 0; die < DieCount() && ok; ++die) {
        SwitchToDie(die, nullptr);
        for (int pass = 0; pass < passes; ++pass) {
            // A die reset of the previous pass used the compare mask for the status.
            CompareMaskSet(m_DataCompMask);
            ChipEnable(true);
            if (algFlags & ALGF_STATUS_REISSUE) ReadIdUnchecked();
            ReadIdStart();
            // Precharge the bus alternately high and low: a floating socket reads it back.
            m_nandapi_p->SetDataPins((pass % 2 == 0) ? 0xFFFF : 0x0000, true);
            u16 d = CompareNext(m_devparms_p->ManufacturerId);
            // The device ID is read only if the manufacturer ID matched, so d holds the sockets of
            // the first mismatch and the compare register still holds the value they missed.
            if (d == 0) d = CompareNext(m_devparms_p->DeviceId);
            if (d != 0) {
                const bool answer =
                    MisCompare(IDCHECK, static_cast<u8>(d), 0, CompareValueGet());
                std::snprintf(line, sizeof line, "StdNand::IDCheckLoop(): failed on socket(s): ");
                AppendHostSockets(line, sizeof line, d);
                m_flash_api_p->EventLogWrite(line);
                // A mismatch that MisCompare lets pass is logged but does not fail the loop.
                ok = ok && answer;
            }
            if (m_devparms_p->OpFlags & OPF_IDLOOP_RESET) {
                if (ResetDie()) ok = false;
            }
            ChipEnable(false);
            if (!ok) {
                // The result is already false, so the reset only returns the devices to a known
                // state.
                ResetDevice();
                return false;
            }
        }
    }
    ChipEnable(false);
    const int reset = ResetDevice();
    return ok && reset == 0;
}
