#include "ReedSolomon.h"

namespace bbm {

RsEncoder::RsEncoder(const RsCode& code)
    : code_(code),
      n_(code.parity < u32{RS_MAX_PARITY} ? code.parity : u32{RS_MAX_PARITY}),
      mask_(code.field ? code.field->order : 0),
      r_() {}

void RsEncoder::Feed(u32 symbol) {
    if (n_ == 0 || !code_.field) return;
    const GaloisField& gf = *code_.field;
    // The feedback: the symbol plus the remainder's highest coefficient.
    const u32 f = (symbol & mask_) ^ r_[n_ - 1];
    for (u32 i = n_ - 1; i > 0; --i) r_[i] = r_[i - 1];
    r_[0] = 0;
    if (f == 0) return;
    const u32 lf = gf.log[f];  // 1 .. order; with log g_i below the order no reduction is needed
    for (u32 i = 0; i < n_; ++i) r_[i] ^= gf.exp[lf + code_.gen_log[i]];
}

}  // namespace bbm
