// Paged algorithm interface: AlgImagePaging (operations on a window of the image) and
// FlashAlgP, which joins it with FlashAlg. The object starts at its AlgImagePaging part;
// the host holds a pointer to its FlashAlg part.
#pragma once
#include "FlashAlg.h"
#include "ImagePageInfo.h"

class AlgImagePaging : public AlgorithmTypes {
public:
    // Slots 1-6.
    virtual ~AlgImagePaging() {}
    virtual int Program(ImagePageInfo& info) = 0;
    virtual int Verify(ImagePageInfo& info) = 0;
    virtual int VerifySecProt() = 0;
    virtual int Read(ImagePageInfo& info) = 0;
    virtual bool IsSupported(ALG_SUPPORT_QUERY_E q, void** out);
};

class FlashAlgP : public AlgImagePaging, public FlashAlg {
public:
    // Algorithm type ALGO_FLASH_PAGED, host API type PROG_API_FLASH.
    FlashAlgP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors);
    FlashAlgP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, ALGO_TYPE_E algo_type,
              PROG_API_TYPE_E api_type);

    // Slot 7.
    virtual int ReadSecProt();

    // Paged operations (defaults raise the not-supported error).
    int Program(ImagePageInfo& info) override;
    int Verify(ImagePageInfo& info) override;
    int VerifySecProt() override;
    int Read(ImagePageInfo& info) override;

    // The un-paged forms stay those of FlashAlg.
    using FlashAlg::Program;
    using FlashAlg::Read;
    using FlashAlg::Verify;

    // Defaults of the paged family replace FlashAlg's for these.
    void PowerUp() override;
    void PowerDown() override;
    bool IDCheck() override;
    int BlankCheck() override;
    int Erase() override;
    int Protect() override;
    int EraseBlock(int block) override;
    int ProgramBlock(int block) override;
    int ProtectBlock(int block) override;
};
