// StdNand: the algorithm object of the module. It drives up to four generic NAND devices at
// once through the FPGA driver and places the image with the bad-block scheme the host
// selected. The object starts at its AlgImagePaging part; the host holds its FlashAlg part.
//
// Sources: StdNand.cpp (construction, destructor, small operations), StdNand_Init.cpp
// (Initialize), StdNand_Addr.cpp (addressing, dies, sockets, command cycles), StdNand_ID.cpp
// (identity checks), StdNand_Scan.cpp (bad-block scan), StdNand_Power.cpp (power sequencing),
// StdNand_Erase.cpp, _Blank.cpp, _Program.cpp, _Verify.cpp, _Read.cpp, _OTP.cpp, _Mark.cpp.
#pragma once
#include <cstddef>

#include "BadBlockMgr.h"
#include "DevTables.h"
#include "FlashAlgP.h"
#include "NANDHardwareAPI.h"
#include "Types.h"
#include "hw.h"

// Source file name given with every error StdNand raises.
#define STDNAND_FILE "stdnand"

// NAND command bytes.
enum : u8 {
    NAND_CMD_READ0 = 0x00,
    NAND_CMD_READ1 = 0x01,
    NAND_CMD_READ_CONFIRM = 0x30,
    NAND_CMD_READ_SPARE = 0x50,
    NAND_CMD_PROGRAM = 0x80,
    NAND_CMD_PROGRAM_CONFIRM = 0x10,
    NAND_CMD_ERASE = 0x60,
    NAND_CMD_ERASE_CONFIRM = 0xD0,
    NAND_CMD_STATUS = 0x70,
    NAND_CMD_READID = 0x90,
    NAND_CMD_RESET = 0xFF
};

class StdNand : public FlashAlgP {
public:
    // Socket adapters (catalogue numbers): the adapters wired with the legacy pin scheme,
    // the adapter whose SE line must be A9, and the adapter whose pin 179 is left alone.
    static constexpr u32 LEGACY_ADAPTER_COUNT = 21;
    static const u32 LEGACY_ADAPTERS[LEGACY_ADAPTER_COUNT];
    static constexpr u32 ADAPTER_K388 = 7388;
    static constexpr u32 ADAPTER_KEEP_PIN179 = 7179;
    static bool IsLegacyAdapter(u32 adapter);
    // Source line of "Initialization failed".
    static constexpr u16 LINE_INIT_FAILED = 1351;

    // ---- construction (StdNand.cpp) ---------------------------------------------------
    // 1: obsolete form (no pins, no pass-through values).
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* p,
            bool markAtWord2);
    // 2: the form AlgoCreate uses.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* p,
            u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
            u32 maxAvailBytes, bool markAtWord2);
    // 3: with an OTP description.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* p,
            NAND_OTP_Info* otp, u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
            u32 dieImageEnd, u32 maxAvailBytes, bool markAtWord2);
    // 4: with an OTP description and a die table.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* p,
            NAND_OTP_Info* otp, NandDieInfo* dies, u32 dieAvailStart, u32 dieImageStart,
            u32 dieAvailEnd, u32 dieImageEnd, u32 maxAvailBytes, bool markAtWord2);

    // Each takes a block of the object's size from the aligned pool and constructs in place;
    // null when the pool gives no block.
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                              StdNandParams* p, bool markAtWord2);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                              StdNandParamsPins* p, u32 dieAvailStart, u32 dieImageStart,
                              u32 dieAvailEnd, u32 dieImageEnd, u32 maxAvailBytes,
                              bool markAtWord2);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                              StdNandParamsPins* p, NAND_OTP_Info* otp, u32 dieAvailStart,
                              u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd,
                              u32 maxAvailBytes, bool markAtWord2);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                              StdNandParamsPins* p, NAND_OTP_Info* otp, NandDieInfo* dies,
                              u32 dieAvailStart, u32 dieImageStart, u32 dieAvailEnd,
                              u32 dieImageEnd, u32 maxAvailBytes, bool markAtWord2);

    // Placement in a pool block; a null block yields null and no constructor runs.
    static void* operator new(std::size_t size, void* where) noexcept { return where; }
    static void operator delete(void* p, void* where) noexcept {}
    // The object lives in the pool and is never freed by delete.
    static void operator delete(void* p) noexcept {}

    // Block numbers are u32 as in the scheme contract. BlockNumTranslate (slot 29) fills,
    // per socket index, the physical block (phys, when given), the block number used in the
    // address cycles (dieBlock) and the die (dieIndex, when given). It answers false when
    // some socket's block lies in no die (outside the device, e.g. BB_NO_BLOCK from the
    // scheme): such sockets get dieIndex BB_NO_BLOCK and are in m_NoDieSockets; a caller
    // leaves them out of that block (SetDutsState without them) and never addresses them.

    // ---- the paged table, slot order --------------------------------------------------
    // 1
    ~StdNand() override;
    // 2-5, 7 (6 IsSupported inherited)
    int Program(ImagePageInfo& info) override;            // StdNand_Program.cpp
    int Verify(ImagePageInfo& info) override;             // StdNand_Verify.cpp
    int VerifySecProt() override;                         // StdNand.cpp
    int Read(ImagePageInfo& info) override;               // StdNand_Read.cpp
    int ReadSecProt() override;                           // StdNand.cpp
    // 8, 9 (StdNand_Power.cpp)
    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    // 10-15
    virtual int Program_Std(ImagePageInfo& info);         // StdNand_Program.cpp
    virtual int Verify_Std(ImagePageInfo& info);          // StdNand_Verify.cpp
    virtual int BlankCheck_Std();                         // StdNand_Blank.cpp
    virtual int Program_SM(ImagePageInfo& info);          // StdNand_Program.cpp
    virtual int Verify_SM(ImagePageInfo& info);           // StdNand_Verify.cpp
    virtual int BlankCheck_SM();                          // StdNand_Blank.cpp
    // 16, 17 (StdNand_Program.cpp)
    virtual int ProgStatusCheck();
    virtual int GetProgResult(u32 block, u32* dieBlock, u32 page);
    // 18 (StdNand_Erase.cpp)
    virtual int EraseBlock(u32 block, u32* dieBlock,
                           u32* physBlock);
    // 19-22
    virtual int ProgramBlock_Std(ImagePageInfo& info, u32 block,
                                 u32* dieBlock);  // StdNand_Program.cpp
    virtual int ProgramBlock_SM(ImagePageInfo& info, u32 block,
                                u32* dieBlock);   // StdNand_Program.cpp
    virtual int VerifyBlock_Std(ImagePageInfo& info, u32 block,
                                u32* dieBlock);   // StdNand_Verify.cpp
    virtual int VerifyBlock_SM(ImagePageInfo& info, u32 block,
                               u32* dieBlock);    // StdNand_Verify.cpp
    // 23, 24 (StdNand_Program.cpp)
    virtual int PreProgVeriBlocks();
    virtual void PreProgVeriBlocksFlagRestore();
    // 25-28 (StdNand_OTP.cpp)
    virtual int BlankCheckOTP();
    virtual int ProgramOTP(ImagePageInfo& info);
    virtual int VerifyOTP(ImagePageInfo& info);
    virtual int ReadOTP(ImagePageInfo& info);
    // 29-32 (StdNand_Addr.cpp)
    virtual bool BlockNumTranslate(u32 logical, u32* phys,
                                   u32* dieBlock, u32* dieIndex);
    virtual bool MisCompare(DEV_OP_E op, u8 sockets, u32 address, u16 data);
    virtual bool CheckDieExist(u32 die, const u32* dieIndex);
    virtual bool SwitchToDie(u32 die, const u32* dieIndex);
    // 33, 34 (StdNand_Scan.cpp)
    virtual int GetBBMarkPages(u32 block);
    virtual u32 GetRealBBMarkPage(u32 block, int j);

    // ---- the host's table (FlashAlg part) ---------------------------------------------
    void Initialize() override;        // StdNand_Init.cpp
    ALGO_TYPE_E AlgoTypeGet() override;  // low 16 bits of m_algo_type
    void PowerUp() override;           // StdNand_Power.cpp
    void PowerDown() override;         // StdNand_Power.cpp
    bool IDCheck() override;           // StdNand_ID.cpp
    int BlankCheck() override;         // StdNand_Blank.cpp
    int Erase() override;              // StdNand_Erase.cpp
    int Protect() override;            // StdNand.cpp
    // The argument-less forms keep the not-supported defaults.
    using FlashAlgP::Program;
    using FlashAlgP::Read;
    using FlashAlgP::Verify;
    using FlashAlgP::EraseBlock;

    // ---- initialization (StdNand_Init.cpp) --------------------------------------------
    void InitAPIParams(NAND_API_PARMS* p);
    // Name of the setting that selects the scheme (the device definition's, or "Bad block
    // handling type"); every read of the scheme setting uses it.
    const char* SchemeSettingName() const;

    // ---- addressing, dies, sockets, command cycles (StdNand_Addr.cpp) -----------------
    static u16 GetSocketEnumFromWord(u16 n);
    static u32 DeviceAddrCompute(u32 block, u32 page) {
        return static_cast<u32>((block << 12) | page);
    }
    bool SetDutsState(u32 wanted);
    int BlkAddSet(u8 cmd, bool wait, u32 block, const u32* dieBlocks,
                  u32 page, int timeout, bool rowOnly);
    int BusyWait(int polls, DEV_OP_E op, u32 address, bool report);
    int ResetDevice();
    int ResetDie();
    // One command cycle on every selected socket: CLE up, gang write, CLE down.
    void CmdWrite(u8 cmd);
    // Chip enable of the selected die.
    void ChipEnable(bool low);
    // Chip enable high then low.
    void ChipEnablePulse();
    // The address bytes of one page address per socket (column bytes first, low byte
    // first, unless rowOnly; then the row bytes, low first); returns the number of cycles.
    unsigned AddrBytes(const u32* dieBlocks, u32 page, u32 column, bool rowOnly,
                       u8 bytes[5][4]) const;
    // BlkAddSet with a column in the first one or two address bytes.
    int BlkAddSetCol(u8 cmd, bool wait, u32 block, const u32* dieBlocks, u32 page,
                     u32 column, int timeout, bool rowOnly);
    // One address cycle with the same byte on every socket.
    void AddrCycleGang(u8 value);
    // Sends address cycles that differ per socket.
    void AddrCycles(const u8 bytes[5][4], unsigned n);
    // Compare ports of the FPGA (cached from the host in ZVAlgorithm::Initialize).
    void CompareValueSet(u16 v);
    u16 CompareValueGet();
    void CompareMaskSet(u16 m);
    u16 CompareMaskGet();
    // One read of the gang data port: the sockets that differ from the compare value.
    u16 GangFlags();
    // Socket mask cut to the four sockets before it reaches the host.
    static u8 SocketBits(u32 mask) { return static_cast<u8>(mask & 0x0F); }
    // Number of dies (AlgFlags bits 8-11 plus 1).
    u32 DieCount() const;
    // True when Initialize made a scheme; otherwise raises 553 "Initialization failed"
    // (every operation that needs the scheme starts with it and returns its failure code).
    bool SchemeReady();
    // Raises an error through the host with this module's file name "stdnand".
    void Raise(u32 code, u16 line, const char* text);
    // Returns a host memory block (MemFree) and nulls the pointer.
    template <class T> void HostFree(T*& block) {
        if (block && m_flash_api_p) m_flash_api_p->MemFree(block);
        block = nullptr;
    }

    // ---- identity check (StdNand_ID.cpp) ----------------------------------------------
    // READ ID sequence: command 0x90 and one address cycle 0x00.
    void ReadIdStart();
    // Writes the expected byte to the compare value port and reads the next byte of every
    // socket: the sockets that differ.
    u16 CompareNext(u16 expected);
    // The unchecked READ ID of AlgFlags 0x2: both bytes compared with ManufacturerId,
    // results not looked at.
    void ReadIdUnchecked();
    bool IDCheckLoop(int passes);
    // Event-log text of a socket list in host numbers ("1, " for bit 3 ... "4, " for bit 0).
    static void AppendHostSockets(char* buf, std::size_t size, u16 sockets);

    // ---- initial bad-block scan (StdNand_Scan.cpp) ------------------------------------
    int BadBlockMemUpdate(u8* table);
    u16 SpecialBBmarkCompare(const u16* codes);
    bool IsBlockBad(u32 socket, u32 block);
    // Whether page is one of the block's bad-block mark pages.
    bool IsBBMarkPage(u32 block, u32 page);
    void AddNewBadBlocksToTable(u8* table);

    // ---- power sequencing (StdNand_Power.cpp): see the paged and host tables ----------

    // ---- erase (StdNand_Erase.cpp) ----------------------------------------------------
    int EraseFullDevice();
    int EraseUsingBBM();

    // ---- blank check (StdNand_Blank.cpp) ----------------------------------------------
    void GenerateDevAddr(const u32 dieBlock[4], u32 page,
                         unsigned long addr[5]);
    // mode: the scheme's DATA_MODE_E (0 gang, 1 set).
    unsigned char CheckDutlife(DATA_MODE_E mode, unsigned char** bufs);

    // ---- program (StdNand_Program.cpp) ------------------------------------------------
    int PageProgramDut(int socket, u32 block, u32* dieBlock,
                       u32 page, const unsigned char* data, u32 len);
    void PageProgramGang(const unsigned char* data, u32 len);
    void CheckBlockFreePages(ImagePageInfo& info, u32 block);
    void CheckImageBadBlkmark(u32 len, unsigned char** bufs, DATA_MODE_E mode,
                              u32 block, u32 page, const u16* marks);

    // ---- verify (StdNand_Verify.cpp) --------------------------------------------------
    unsigned short ProcessVerifyBitFail(u32 block, u32 page,
                                        unsigned short result);
    int PageVerifyGang(u32 block, u32 page, const unsigned char* data,
                       u32 len);
    int PageVerifySet(u32 block, u32 page, unsigned char** bufs,
                      u32 len);

    // ---- marking and filling bad blocks (StdNand_Mark.cpp) ----------------------------
    void WriteNewBadBlocks();
    void FillBadBlock();
    void MarkBadBlock();
    void DisableAllDutsExcept(int keep, bool* wasOff);

    // ---- members, in the order of the object's data model -----------------------------
    BadBlockMgr* m_bb_mgr_p;
    NANDHardwareAPI* m_nandapi_p;
    u32 m_AleStyle;
    u32 m_DevBlocks;
    u32 m_UserBlocks;
    u32 m_BlkBadMax;
    u32 m_die_avail_start;
    u32 m_die_image_start;
    u32 m_max_avail_bytes;
    u32 m_die_avail_end;
    u32 m_die_image_end;
    u32 m_BlkSelOffset;
    NAND_OTP_Info* m_otp_info_p;
    u32 m_PagesPerBlock;
    u32 m_MainWords;
    u32 m_SpareWords;
    u32 m_PageWords;
    u32 m_PageBytes;
    u32 m_read_timeout;
    u32 m_reset_timeout;
    u32 m_WaitStates;
    u32 m_ErrBitsAllowed;
    u32 m_pinCE;
    u32 m_pinWE;
    u32 m_pinOE;
    u32 m_pinALE;
    u32 m_pinCLE;
    u32 m_pinSE;
    const char* m_BBSchemeParamName_p;
    u16 m_DataCompMask;
    u16 m_ReadyBit;
    u8 m_DataWidth;
    u8 m_BadBlkmarkOffset;
    u16 m_BBMarkCompMask;
    u8 m_VerifyStep;
    bool m_bMarkAtWord2;
    bool m_bLegacyAdapter;
    bool m_bCheckBBMarkInDataFile;
    bool m_bInitDone;
    bool m_bVerifyAfterProg;
    bool m_bResetBeforeProg;
    bool m_bResetBeforeRead;
    bool m_bForceOTPBlankCheck;
    bool m_bImageMarkSeen;
    bool m_bReadDone;
    u8* m_PrimaryBadBlockInfo_p;
    u8* m_SecondaryBadBlockInfo_p;
    hw::Reg16 m_DutDataReg_p[4];
    int m_MarkBadResult;
    int* m_MarkBadCounts_p;
    u32** m_MarkBadLists_p;
    u8* m_BlankPage_p;
    int m_MarkBadExtra;
    u8* m_SavedBadBlockInfo_p;
    u32 m_DisabledDuts;
    NandDieInfo* m_NandDieInfo_p;
    u8 m_FirstJobFlags;
    u32 m_BBSchemeId;
    bool m_bFill00InitialBB;
    u8* m_pPageFreeStatus;
    u16* m_pBlockLastFreeSpaceBgnPage;
    bool m_bSkipFreePages;
    bool m_bSkipLastFreeSpace;
    u32 m_uSdelayBusyPoll;
    u32 m_BBMarkStyle;
    u32 m_BBDetection;
    u8* m_PreProgFlags_p;

    // ---- further state ----------------------------------------------------------------
    // Mark record of the scan of 16-bit small-page devices (Initialize may rebuild it).
    static constexpr unsigned BBMARK_16_ENTRIES = 33;
    u16 default_BBmark_16bitsmallpage[BBMARK_16_ENTRIES];
    // The record was rebuilt from "BB: mark position": its entries count from spare word 0.
    bool m_bBBmark16FromWord0;
    // The die table was made by Initialize (one row, module heap) rather than given.
    bool m_bOwnDieInfo;
    // Sockets (bits 0-3) whose block in the last BlockNumTranslate lies in no die.
    u8 m_NoDieSockets;
    // Bytes of m_PreProgFlags_p.
    u32 m_PreProgFlagsSize;
    // A construction error, kept until a host exists and raised at Initialize.
    u32 m_CtorErrCode;
    u16 m_CtorErrLine;
    const char* m_CtorErrText;
    // "Bad Block Flag Type" and "Special BB flag", read once per scan.
    bool m_bSpecialFlagMode;
    u16 m_SpecialFlagValue;
    bool m_bSpecialFlagMissing;

private:
    void Construct(DEVPARMS* parms, const StdNandParams* p, const StdNandParamsPins* pp,
                   NAND_OTP_Info* otp, NandDieInfo* dies, u32 dieAvailStart,
                   u32 dieImageStart, u32 dieAvailEnd, u32 dieImageEnd, u32 maxAvailBytes,
                   bool markAtWord2);
    void CtorInit();
    // Records a construction error for Initialize.
    void CtorError(u32 code, u16 line, const char* text);
    // Parts of the scan (StdNand_Scan.cpp).
    int ScanBlockIdCheck(u32 b);
    int ScanTableStyle();
    int ScanDefault(u8* table);
    void ScanPageCheckStyle(u8* table);

    StdNand(const StdNand&) = delete;
    StdNand& operator=(const StdNand&) = delete;

public:
    // ---- helpers of StdNand_Erase/_Blank/_Program/_Verify/_Read/_OTP/_Mark.cpp --------
    // (added by their author below this line)
    // Program status still to be collected (one page behind): the page it belongs to and
    // whether the state machine programmed it.
    bool m_ProgPending = false;
    bool m_ProgPendSm = false;
    u32 m_ProgPendBlock = 0;
    u32 m_ProgPendPage = 0;
    // Last page programmed in the current pass (the address of the final status check).
    bool m_ProgAny = false;
    u32 m_ProgLastBlock = 0;
    u32 m_ProgLastPage = 0;
    // Sockets whose state-machine bit-error count (4 bits, saturating at 15) cannot tell
    // whether the page exceeds the allowance; set by ProcessVerifyBitFail.
    u16 m_SmUncertain = 0;
    // Re-enable step of a single-socket write: switches on again the sockets that
    // DisableAllDutsExcept switched off.
    void ReenableDutsExcept(int keep, const bool* wasOff);
    // Collects the outstanding program status, if any (GetProgResult of its page): 0 or 6.
    int CollectProgStatus();
    // READ STATUS, then up to ProgTimeout reads under the program status compare (ready,
    // not write-protected, not failed); the sockets still failing after the last read.
    u16 ProgStatusPoll(bool delayFirst);
    // Socket mask of a state-machine result byte: the timeout and compare nibbles folded
    // into bits 0-3; 0xFF (a fault of the machine itself) = every active socket.
    static u8 SmResultSockets(u8 r);
    // Pages checked per block on the state-machine paths ("Verify Level"): the first ones.
    u32 SmCheckedPages() const;
    // Read set-up of one page on all selected sockets (READ, address; on two-cycle devices
    // READ CONFIRM, busy wait, READ again and, with again30, READ CONFIRM once more): 0 done,
    // 1 failed.
    int PageReadSetup(u32 block, const u32* dieBlocks, u32 page, bool again30, bool irqOff);
    // Sockets in the job (active, or parked by StdNand for another die) whose physical block
    // in phys is marked bad for them in the power-up bad-block table; a socket whose block
    // lies in no die is not counted.
    u8 ScanBadSockets(const u32* phys) const;
    // Fails each socket of `sockets` because image data is mapped onto its block phys[s]
    // that the power-up scan found bad: an event-log line naming the block and the socket,
    // then the report (READ, the socket's bit, address 0, data 1). False when the host
    // refused a failure.
    bool FailScanBadSockets(u8 sockets, const u32* phys);
    // No image data is left out in silence. Once per power-up, before the first Program
    // writes anything: a selected image block at or past the scheme's NumBlocksProgGet (past
    // the image block its last logical block carries) whose bytes are not all 0xFF fails every
    // active socket (an event-log line naming the first
    // such block and the count, then the report READ, the socket's bit, address 0, data 1).
    // 0 when the image fits or every failure was accepted; 6 when the host refused one (and
    // on every later Program of this power-up).
    int ImageCountCheck();
    // After BlockNumTranslate of a selected logical block: the sockets of the job that it
    // left without a block (m_NoDieSockets) fail once per power-up, with the block named,
    // when the bytes of the image block it carries are not all 0xFF. They are left out of the block whatever
    // the host answers.
    void FailUnplacedSockets(u32 logical);
    // Sockets failed by FailUnplacedSockets since power-up, and the state of ImageCountCheck
    // (0 not yet run, 1 done, 2 a failure refused).
    u8 m_UnplacedReported = 0;
    u8 m_ImageCountState = 0;
    // The host API and the device parameters, for the helper functions of these sources.
    FlashProgAPI* HostApi() const { return m_flash_api_p; }
    DEVPARMS* DevParms() const { return m_devparms_p; }
    // ---- end of their helpers ---------------------------------------------------------
};
