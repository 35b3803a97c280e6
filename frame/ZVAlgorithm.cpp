// ZVAlgorithm: the base of every algorithm object the host holds (device tables, host API,
// power), and the destruction of any such object on the host's request.
#include "DevTables.h"
#include "FlashAlg.h"
#include "FlashAlgP.h"
#include "LM_Phapi.h"
#include "plat.h"

namespace {
// Algorithm types of other families that only the destruction knows.
const u32 kAlgoFamily3 = 3;
const u32 kAlgoFamily4 = 4;
const u32 kAlgoFamily6 = 6;
const u32 kAlgoTypeMask = 0xFFFFu;
}  // namespace

ZVAlgorithm::ZVAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : ZVAlgorithm(parms, pins, ALGO_BASE, PROG_API_BASE) {}

ZVAlgorithm::ZVAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E algo_type,
                         PROG_API_TYPE_E api_type)
    : m_progapi_p(nullptr),
      m_devparms_p(parms),
      m_devpins_p(pins),
      m_algo_type(algo_type),
      m_api_type(api_type),
      m_host_ports{0, 0, 0, 0, 0, 0, 0, 0} {
    plat::DebugPrintf("ZVAlgorithm Constructed\n");
}

void ZVAlgorithm::ProgApiPtrSet(ProgAPI* api) {
    m_progapi_p = api;
    if (APITypeGet() == PROG_API_FLASH) LM_Phapi::LMRegisterAPI(static_cast<FlashProgAPI*>(api));
}

void ZVAlgorithm::Initialize() {
    if (!m_progapi_p) return;
    FlashProgAPI* api = static_cast<FlashProgAPI*>(m_progapi_p);
    const u32 alg_base = api->AlgBaseAddrGet();
    const u32 gang = api->GangSktBaseAddrGet();
    const u32 compare = api->CompareBaseAddrGet();
    const u32 compare_mask = api->AuxBaseAddrGet();
    m_host_ports[0] = alg_base;
    m_host_ports[1] = gang;
    m_host_ports[2] = alg_base;
    m_host_ports[3] = gang;
    m_host_ports[4] = alg_base;
    m_host_ports[5] = gang;
    m_host_ports[6] = compare;
    m_host_ports[7] = compare_mask;
    plat::DebugPrintf("ZVAlgorithm Initialized\n");
}

DEVPARMS* ZVAlgorithm::GetDevParms() { return m_devparms_p; }

DEVPINS* ZVAlgorithm::GetDevPins() { return m_devpins_p; }

ALGO_TYPE_E ZVAlgorithm::AlgoTypeGet() { return static_cast<ALGO_TYPE_E>(m_algo_type); }

PROG_API_TYPE_E ZVAlgorithm::APITypeGet() { return static_cast<PROG_API_TYPE_E>(m_api_type); }

void ZVAlgorithm::PowerUp() {
    if (!m_progapi_p || !m_devparms_p) return;
    FlashProgAPI* api = static_cast<FlashProgAPI*>(m_progapi_p);
    api->Supply1Set(m_devparms_p->SupplyLevel1, true);
    api->Supply2Set(m_devparms_p->SupplyLevel2, true);
    api->Supply3Set(m_devparms_p->SupplyLevel3, true);
}

void ZVAlgorithm::PowerDown() {
    if (!m_progapi_p) return;
    FlashProgAPI* api = static_cast<FlashProgAPI*>(m_progapi_p);
    api->Supply1Set(0, true);
    api->Supply2Set(0, true);
    api->Supply3Set(0, true);
}

void ZVAlgorithm::AlgorithmDestruct(ZVAlgorithm* alg) {
    if (!alg) return;
    // The type is in the low 16 bits; the pool bit must not hide it.
    const u32 type = static_cast<u32>(alg->AlgoTypeGet()) & kAlgoTypeMask;
    switch (type) {
    case kAlgoFamily3:
    case kAlgoFamily4:
        // Those families are made with new and taken down by their deleting destructor.
        delete alg;
        break;
    case ALGO_FLASH_PAGED:
    case kAlgoFamily6: {
        // The object starts at its paging part, ahead of the part the host holds.
        AlgImagePaging* whole = static_cast<FlashAlgP*>(static_cast<FlashAlg*>(alg));
        if (alg->m_algo_type & ALGO_IN_POOL) {
            plat::DebugPrintf("ZVAlg Destruct: manual delete from LM_Phapi buffer\n");
            whole->~AlgImagePaging();
            LM_Phapi::AlignedBufFree(whole);
        } else {
            delete whole;
        }
        break;
    }
    default:
        break;
    }
}
