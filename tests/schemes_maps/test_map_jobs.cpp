// One whole job per block-0 map scheme on the simulated programmer (the shared block-0 job of
// Block0Job.h, on both FPGA paths between them): block 0 of each device's dump against the map
// pages of the scheme's format (MapRef.h), the rest page by page with the skip layout; the
// shared placement checker over every device.
#include <gtest/gtest.h>

#include "Block0Job.h"
#include "MapRef.h"

namespace {

using e2e::kBlocks;
using e2e::kPageBytes;
using mapref::BadSet;
using mapref::Bytes;

const e2e::Block0JobCase kCases[] = {
    // N = 128 entries: page 0 alone.
    {"Penman2", "0x29", &e2e::kFpgaPaths[0], "{}",
     [](const BadSet& bad, const Bytes&) {
         return e2e::Block0Pages{{0, mapref::Penman2Page(bad, kBlocks, 0, kPageBytes)}};
     }},
    // n = 128 - 8 positions, the same page from page 16 to 31.
    {"GslSkip", "0x16", &e2e::kFpgaPaths[1], "{}",
     [](const BadSet& bad, const Bytes&) {
         e2e::Block0Pages m;
         for (std::uint32_t p = 16; p < e2e::kPagesPerBlock; ++p)
             m[p] = mapref::GslPage(bad, kBlocks - e2e::kBlock0JobMaxBad, kBlocks, kPageBytes);
         return m;
     }},
};

class Block0MapJob : public ::testing::TestWithParam<e2e::Block0JobCase> {};

TEST_P(Block0MapJob, EverySocketHoldsItsMapAndTheImage) { e2e::ExpectBlock0Job(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Jobs, Block0MapJob, ::testing::ValuesIn(kCases), e2e::Block0JobName);

}  // namespace
