// The one Reed-Solomon encoder of the library: a systematic code over GF(2^m), stated as data
// (the field's primitive polynomial and symbol width, the generator polynomial's coefficients
// as logarithms), with a shift-register encoder that takes the message's symbols highest-degree
// coefficient first and keeps the remainder of M(x) x^n divided by g(x).
//
// How symbols are cut from a page's bytes and how the remainder is packed into parity bytes
// belong to each format (RsSectorCode.h, LinearBbtPage.h); the arithmetic is here once.
//
// The field's power and logarithm tables are built at compile time. Logarithms run from 1 to
// 2^m - 1 (the logarithm of 1 is 2^m - 1, not 0): the zero element is told by its value, never
// by its logarithm, so no non-zero feedback is ever taken for zero.
#pragma once
#include <cstdint>

#include "Types.h"

namespace bbm {

// A field GF(2^m) as tables: exp[i] = alpha^i for i = 0 .. 2 x order - 1 (stored twice, so a
// sum of two logarithms needs no reduction), log[v] for v = 1 .. order (log[0] unused).
struct GaloisField {
    u32 bits;   // m: bits of a symbol
    u32 order;  // 2^m - 1: non-zero elements
    const u16* exp;
    const u16* log;

    // a x b in the field.
    u32 Mul(u32 a, u32 b) const {
        if (a == 0 || b == 0) return 0;
        u32 e = log[a] + log[b];
        if (e >= order) e -= order;
        return exp[e];
    }
};

namespace rs_detail {

template <u32 Bits, u32 Poly>
struct FieldTables {
    static constexpr u32 kOrder = (1u << Bits) - 1;
    u16 exp[2 * kOrder];
    u16 log[kOrder + 1];
};

template <u32 Bits, u32 Poly>
constexpr FieldTables<Bits, Poly> BuildFieldTables() {
    FieldTables<Bits, Poly> t{};
    const u32 order = FieldTables<Bits, Poly>::kOrder;
    u32 v = 1;
    for (u32 i = 0; i < order; ++i) {
        t.exp[i] = static_cast<u16>(v);
        t.exp[i + order] = static_cast<u16>(v);
        // alpha^0 = 1 takes the logarithm `order`.
        t.log[v] = static_cast<u16>(i == 0 ? order : i);
        v <<= 1;
        if (v & (1u << Bits)) v ^= Poly;
    }
    return t;
}

template <u32 Bits, u32 Poly>
inline constexpr FieldTables<Bits, Poly> kFieldTables = BuildFieldTables<Bits, Poly>();

}  // namespace rs_detail

// The field GF(2^Bits) of the primitive polynomial Poly (with its x^Bits term, e.g. 0x211 for
// x^9 + x^4 + 1); alpha = x. Bits up to 15.
template <u32 Bits, u32 Poly>
inline constexpr GaloisField kGaloisField = {
    Bits, (1u << Bits) - 1, rs_detail::kFieldTables<Bits, Poly>.exp,
    rs_detail::kFieldTables<Bits, Poly>.log};

enum { RS_MAX_PARITY = 16 };

// A code: its field, the number n of parity symbols (1 .. RS_MAX_PARITY) and the monic
// generator g(x) = x^n + sum of g_i x^i, given as gen_log[i] = log g_i for i = 0 .. n - 1
// (constant term first; each below the field's order, every g_i non-zero).
struct RsCode {
    const GaloisField* field;
    u32 parity;
    const u16* gen_log;
};

// The encoder: Feed the message symbols, highest-degree coefficient first; Remainder(i) is
// then the coefficient of x^i of M(x) x^n mod g(x).
class RsEncoder {
public:
    explicit RsEncoder(const RsCode& code);

    // One message symbol (only its low m bits count).
    void Feed(u32 symbol);
    // Coefficient of x^i of the remainder (0 for i outside the parity).
    u32 Remainder(u32 i) const { return i < n_ ? r_[i] : 0; }
    u32 Parity() const { return n_; }

private:
    const RsCode& code_;
    u32 n_;
    u32 mask_;
    u32 r_[RS_MAX_PARITY];
};

}  // namespace bbm
