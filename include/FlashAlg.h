// Algorithm object base classes: ZVAlgorithm (device tables, host API, power) and FlashAlg
// (the flash operations). Virtual operations are declared in the host's slot order.
#pragma once
#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "Types.h"

struct DEVPARMS;
struct DEVPINS;
struct DEVSECTORS;

class ZVAlgorithm : public AlgorithmTypes {
public:
    ZVAlgorithm(DEVPARMS* parms, DEVPINS* pins);
    ZVAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E algo_type, PROG_API_TYPE_E api_type);
    virtual ~ZVAlgorithm() {}

    // Slots 1-8.
    virtual void ProgApiPtrSet(ProgAPI* api);
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms();
    virtual DEVPINS* GetDevPins();
    virtual ALGO_TYPE_E AlgoTypeGet();
    virtual PROG_API_TYPE_E APITypeGet();
    virtual void PowerUp();
    virtual void PowerDown();

    // Takes any algorithm object apart on the host's request.
    static void AlgorithmDestruct(ZVAlgorithm* alg);

    // Bit of m_algo_type set when the object lives in the aligned buffer pool.
    static const u32 ALGO_IN_POOL = 0x80000000u;

protected:
    ProgAPI* m_progapi_p;
    DEVPARMS* m_devparms_p;
    DEVPINS* m_devpins_p;
    u32 m_algo_type;
    u32 m_api_type;
    u32 m_host_ports[8];
};

class FlashAlg : public ZVAlgorithm {
public:
    // Algorithm type ALGO_FLASH, host API type PROG_API_FLASH.
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors);
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, ALGO_TYPE_E algo_type,
             PROG_API_TYPE_E api_type);

    void ProgApiPtrSet(ProgAPI* api) override;
    void PowerUp() override;
    void PowerDown() override;

    // Slots 9-26.
    virtual bool IDCheck();
    virtual int BlankCheck();
    virtual int Erase();
    virtual int Program();
    virtual int Protect();
    virtual int Verify();
    virtual DEVSECTORS* GetDevSectors();
    virtual u32 GetNumSectors();
    virtual int Read();
    virtual int Function1(void* arg, int n);
    virtual int Function2(void* arg, int n);
    virtual int Function3(void* arg, int n);
    virtual int Op1(void* arg, int n);
    virtual int Op2(void* arg, int n);
    virtual int Op3(void* arg, int n);
    virtual int EraseBlock(int block);
    virtual int ProgramBlock(int block);
    virtual int ProtectBlock(int block);

protected:
    // Raises the not-supported error of a default body (with no host: debug port only).
    void NotSupported(u16 line, const char* file);

    FlashProgAPI* m_flash_api_p;
    DEVSECTORS* m_devsectors_p;
};
