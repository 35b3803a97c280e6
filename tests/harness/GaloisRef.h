// Reed-Solomon arithmetic computed for the tests from its definition alone, to compare the
// module's parity bytes with: GF(2^Bits) of the primitive polynomial Poly (with its x^Bits
// term) by shift-and-add (no tables), powers of alpha = x, logarithms by search, a generator
// multiplied out from consecutive roots, and the remainder of M(x) x^n by plain long division
// (no register loop).
#pragma once
#include <cstdint>
#include <vector>

namespace gfref {

template <unsigned Bits, unsigned Poly>
struct Field {
    static constexpr std::uint32_t kOrder = (1u << Bits) - 1;

    static std::uint32_t Mul(std::uint32_t a, std::uint32_t b) {
        std::uint32_t r = 0;
        while (b) {
            if (b & 1u) r ^= a;
            b >>= 1;
            a <<= 1;
            if (a & (1u << Bits)) a ^= Poly;
        }
        return r;
    }
    // alpha^e.
    static std::uint32_t Pow(std::uint32_t e) {
        std::uint32_t v = 1;
        for (std::uint32_t i = 0; i < e; ++i) v = Mul(v, 2);
        return v;
    }
    // The e in 0 .. order - 1 with alpha^e = v (v non-zero), by search.
    static std::uint32_t Log(std::uint32_t v) {
        std::uint32_t p = 1;
        for (std::uint32_t e = 0; e < kOrder; ++e, p = Mul(p, 2))
            if (p == v) return e;
        return 0xFFFFFFFFu;
    }
    // (x - alpha^first)(x - alpha^(first + 1))...(x - alpha^(first + n - 1)) (minus is plus in
    // the field), n + 1 coefficients, highest degree first (the first is 1).
    static std::vector<std::uint32_t> Generator(std::uint32_t first, std::uint32_t n) {
        std::vector<std::uint32_t> g{1};
        for (std::uint32_t i = first; i < first + n; ++i) {
            std::vector<std::uint32_t> next(g.size() + 1, 0);
            for (std::size_t k = 0; k < g.size(); ++k) {
                next[k] ^= g[k];
                next[k + 1] ^= Mul(g[k], Pow(i));
            }
            g = next;
        }
        return g;
    }
    // The remainder of M(x) x^n divided by g(x) (n = g.size() - 1), M's coefficients highest
    // degree first; the n remainder coefficients, highest degree first.
    static std::vector<std::uint32_t> Remainder(const std::vector<std::uint32_t>& msg,
                                                const std::vector<std::uint32_t>& g) {
        const std::size_t n = g.size() - 1;
        std::vector<std::uint32_t> w(msg);
        w.resize(msg.size() + n, 0);
        for (std::size_t i = 0; i < msg.size(); ++i) {
            const std::uint32_t c = w[i];
            if (!c) continue;
            for (std::size_t j = 0; j <= n; ++j) w[i + j] ^= Mul(c, g[j]);
        }
        return std::vector<std::uint32_t>(w.end() - static_cast<std::ptrdiff_t>(n), w.end());
    }
};

}  // namespace gfref
