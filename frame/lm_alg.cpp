// The module process: hands the algorithm object to the host in exchange for the host API,
// destroys it on request, and otherwise waits. The jobs themselves run on the host's thread.
#include "lm_alg.h"

#include "AlgoCreate.h"
#include "FlashAlg.h"
#include "ose.h"
#include "plat.h"

#if defined(__GNUC__)
#define LM_SECTION(name) __attribute__((section(name), used))
#else
#define LM_SECTION(name)
#endif

namespace {

const char* const kMsgNoAlgorithm = "LmAlgInit():  Unable to create algorithm.\n";
const char* const kMsgGotProgApi = "LmAlgInit():  Received ptr to ProgAPI\n";
const char* const kMsgSentAlgorithm = "LmAlgInit():  Sent ptr to ZVAlgorithm.\n";
const char* const kMsgUnknownSignal = "LmAlgInit(): Received unknown signal\n";

// Selection lists: {count, signal numbers...}; {0} takes any signal.
const ose::SIGSELECT kSelProgApi[] = {1, LM_SIG_PROGAPI};
const ose::SIGSELECT kSelAny[] = {0};

// Size of the signal 4 reply: the signal number only.
const ose::OSBUFSIZE kDestructReplySize = sizeof(ose::SIGSELECT);

}  // namespace

void lm_alg_main() { LmAlgInit(); }

void LmAlgInit() { LmAlgInitWith(AlgoCreate); }

void LmAlgInitWith(ZVAlgorithm* (*create)()) {
    ZVAlgorithm* alg = create ? create() : nullptr;

    if (!alg) {
        plat::DebugPrintf("%s", kMsgNoAlgorithm);
    } else {
        // Handshake: only signal 3 is taken; anything else waits in the queue.
        for (;;) {
            ose::SIGNAL* sig = ose::receive(kSelProgApi);
            ProgAPI* api = static_cast<ProgAPI*>(sig->ptr_sig.ptr);
            if (!api) {
                // A signal 3 without a host API is no handshake: the object is not handed
                // out to a host it could never call.
                plat::DebugPrintf("%s", kMsgUnknownSignal);
                ose::free_buf(&sig);
                continue;
            }
            plat::DebugPrintf("%s", kMsgGotProgApi);
            alg->ProgApiPtrSet(api);
            ose::SIGNAL* reply = ose::alloc(ose::PTR_SIGNAL_SIZE, LM_SIG_PROGAPI);
            reply->ptr_sig.ptr = alg;
            ose::send(&reply, ose::sender(&sig));
            plat::DebugPrintf("%s", kMsgSentAlgorithm);
            ose::free_buf(&sig);
            break;
        }
    }

    // Service loop.
    for (;;) {
        ose::SIGNAL* sig = ose::receive(kSelAny);
        if (sig->sig_no == LM_SIG_DESTRUCT) {
            if (alg) {
                ZVAlgorithm::AlgorithmDestruct(alg);
                alg = nullptr;
            }
            ose::SIGNAL* reply = ose::alloc(kDestructReplySize, LM_SIG_DESTRUCT);
            ose::send(&reply, ose::sender(&sig));
        } else {
            plat::DebugPrintf("%s", kMsgUnknownSignal);
        }
        ose::free_buf(&sig);
    }
}

// --- load-module configuration block -------------------------------------------------------

#define LM_BE32(v)                                                                  \
    {                                                                               \
        static_cast<u8>((v) >> 24), static_cast<u8>((v) >> 16), static_cast<u8>((v) >> 8), \
            static_cast<u8>(v)                                                      \
    }

// The loader's keys, in its order: each "KEY=VALUE" ended by a line feed.
#define LM_CONFIG_KEYS                                            \
    "OSE_LM_IDENTITY=7Q4D2K91\n"                                  \
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n" \
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"     \
    "OSE_LM_POOL_SIZE=0x8000\n"                                   \
    "OSE_LM_SUPERVISOR_MODE=YES\n"                                \
    "OSE_LM_MAIN_NAME=7Q4D2K91\n"                                 \
    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"                             \
    "OSE_LM_MAIN_PRIORITY=20\n"

namespace {
const u32 kConfigMagic = 0x2BAD4ADAu;
const u32 kKeyCapacity = 4096;
const u32 kKeyLength = sizeof(LM_CONFIG_KEYS) - 1;
static_assert(kKeyLength == 270, "key text length of this build");
}  // namespace

LM_SECTION(".lm_config")
const LmConfigBlock lm_config_block = {
    LM_BE32(kConfigMagic),
    LM_BE32(kKeyCapacity),
    LM_BE32(kKeyLength),
    {0, 0, 0, 0, 0, 0, 0, 0},
#if LM_CONFIG_SELF_ADDRESS
    &lm_config_block,
#else
    {0, 0, 0, 0},
#endif
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    "OSE load module",
    LM_CONFIG_KEYS,
};

// --- build stamp ---------------------------------------------------------------------------

namespace {

constexpr const char* kMonthAbbr[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kMonthName[12] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};

#if defined(__clang__)
#define LM_COMPILER "clang " __clang_version__
#elif defined(__GNUC__)
#define LM_COMPILER "GCC " __VERSION__
#else
#define LM_COMPILER "C++ compiler"
#endif

struct StampWriter {
    LmBuildStamp s;
    unsigned pos;

    constexpr StampWriter() : s{}, pos(0) {}
    constexpr void put(char c) {
        if (pos + 1 < sizeof(s.text)) s.text[pos++] = c;  // room for the final zero
    }
    constexpr void put(const char* t) {
        while (*t) put(*t++);
    }
};

constexpr bool SameStart(const char* a, const char* b, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// FNV-1a over a text, from a given state.
constexpr unsigned long long Fnv1a(unsigned long long h, const char* t, unsigned n) {
    for (unsigned i = 0; i < n && t[i]; ++i) {
        h ^= static_cast<unsigned char>(t[i]);
        h *= 0x100000001B3ull;
    }
    return h;
}

// The stamp: the compiler's build date ("Mmm dd yyyy", day blank-padded) and time
// ("hh:mm:ss") become "Month dd yyyy hh:mm:ss". The signature is the module's identity
// checksum: 29 bytes of FNV-1a digests over the stamp lines before it and the loader keys.
constexpr LmBuildStamp MakeBuildStamp() {
    StampWriter w;
    const char* title = "Quillmar Corporation Algorithm";
    for (unsigned i = 0; title[i]; ++i) w.s.title[i] = title[i];

    w.put("OS=OSE 4.3.1\n");
    w.put("Compiler=" LM_COMPILER "\n");
    w.put("Builddate=");
    const char* date = __DATE__;
    for (unsigned m = 0; m < 12; ++m)
        if (SameStart(date, kMonthAbbr[m], 3)) w.put(kMonthName[m]);
    w.put(' ');
    w.put(date[4] == ' ' ? '0' : date[4]);
    w.put(date[5]);
    w.put(' ');
    for (unsigned i = 7; i < 11; ++i) w.put(date[i]);
    w.put(' ');
    w.put(__TIME__);
    w.put('\n');
    w.put("Encryption=1\n");

    const unsigned signed_len = w.pos;
    const char* keys = LM_CONFIG_KEYS;
    w.put("Signature=");
    const char* hex = "0123456789ABCDEF";
    unsigned digits = 0;
    for (unsigned round = 0; digits < 58; ++round) {
        unsigned long long h = 0xCBF29CE484222325ull ^ (0x9E3779B97F4A7C15ull * (round + 1));
        h = Fnv1a(h, w.s.text, signed_len);
        h = Fnv1a(h, keys, kKeyLength);
        for (unsigned b = 0; b < 8 && digits < 58; ++b) {
            const unsigned byte = static_cast<unsigned>((h >> (56 - 8 * b)) & 0xFF);
            w.put(hex[byte >> 4]);
            w.put(hex[byte & 0xF]);
            digits += 2;
        }
    }
    return w.s;
}

}  // namespace

LM_SECTION(".lm_stamp")
const LmBuildStamp lm_build_stamp = MakeBuildStamp();
