// Algorithm objects for the frame tests: a paged algorithm placed in the aligned pool the way
// the module's own object is, and objects of the other families AlgorithmDestruct knows.
#pragma once
#include <new>

#include "DevTables.h"
#include "FlashAlgP.h"
#include "LM_Phapi.h"

namespace frametest {

// Device parameters with the supply levels and sector count of this build's device.
inline DEVPARMS* TestDevParms() {
    static DEVPARMS p = [] {
        DEVPARMS d{};
        d.NumSectors = 4096;
        d.SupplyLevel1 = 180;
        d.SupplyLevel2 = 800;
        d.SupplyLevel3 = 170;
        return d;
    }();
    return &p;
}

inline DEVSECTORS* TestDevSectors() {
    static DEVSECTORS s[2];
    return s;
}

// Counts destructor runs; the optional hook runs inside the destructor.
struct Lifetime {
    int destroyed = 0;
    void (*hook)(void*) = nullptr;
    void* hook_arg = nullptr;
};

class TestPagedAlg : public FlashAlgP {
public:
    explicit TestPagedAlg(Lifetime* life)
        : FlashAlgP(TestDevParms(), nullptr, TestDevSectors()), life_(life) {}
    ~TestPagedAlg() override {
        if (life_) {
            ++life_->destroyed;
            if (life_->hook) life_->hook(life_->hook_arg);
        }
    }
    // Placed in the aligned pool and marked as living there; null when the pool refuses.
    static TestPagedAlg* CreateInPool(Lifetime* life) {
        void* block = LM_Phapi::AlignedBufGet(sizeof(TestPagedAlg));
        if (!block) return nullptr;
        TestPagedAlg* a = new (block) TestPagedAlg(life);
        a->m_algo_type |= ALGO_IN_POOL;
        return a;
    }

    u32 stored_type() const { return m_algo_type; }
    const u32* host_ports() const { return m_host_ports; }
    FlashProgAPI* flash_api() const { return m_flash_api_p; }
    ProgAPI* prog_api() const { return m_progapi_p; }

private:
    Lifetime* life_;
};

// A plain ZVAlgorithm of a given type (1 with the two-argument constructor).
class TestBaseAlg : public ZVAlgorithm {
public:
    TestBaseAlg(Lifetime* life) : ZVAlgorithm(TestDevParms(), nullptr), life_(life) {}
    TestBaseAlg(Lifetime* life, u32 type, PROG_API_TYPE_E api)
        : ZVAlgorithm(TestDevParms(), nullptr, static_cast<ALGO_TYPE_E>(type), api),
          life_(life) {}
    ~TestBaseAlg() override {
        if (life_) ++life_->destroyed;
    }
    ProgAPI* prog_api() const { return m_progapi_p; }
    const u32* host_ports() const { return m_host_ports; }

private:
    Lifetime* life_;
};

class TestFlashAlg : public FlashAlg {
public:
    explicit TestFlashAlg(Lifetime* life)
        : FlashAlg(TestDevParms(), nullptr, TestDevSectors()), life_(life) {}
    ~TestFlashAlg() override {
        if (life_) ++life_->destroyed;
    }

private:
    Lifetime* life_;
};

}  // namespace frametest
