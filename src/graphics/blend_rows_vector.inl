// The vector row routines, written once over a register type and included by one file per
// instruction set (blend_rows_sse2.cpp, blend_rows_avx2.cpp), which defines first:
//   QN_REGISTER      the register type (__m128i, __m256i)
//   QN_OP(name)      an intrinsic on lanes (_mm_##name, _mm256_##name)
//   QN_WHOLE(name)   an intrinsic on the whole register (_mm_##name##_si128, ...)
//   QN_KERNELS       the name of the function that hands out the set
// Everything but that function has internal linkage, so each instruction set keeps its own
// copy and no code built for one set runs on a processor that lacks it.
//
// Only the cases that dominate real frames are vectorised: mode 0 of an alpha-carrying layer at
// any opacity and mode 0 of an opaque layer at partial opacity. Every other routine, and the
// pixels left over at the end of a row, are the portable ones, so each set produces exactly the
// bytes of the portable set.

namespace qn {
namespace {

struct V {
    using Reg = QN_REGISTER;
    static constexpr int kPixels = sizeof(Reg) / 4;
    static Reg zero() { return QN_WHOLE(setzero)(); }
    static Reg set16(int16_t v) { return QN_OP(set1_epi16)(v); }
    static Reg set8(char v) { return QN_OP(set1_epi8)(v); }
    static Reg load(const uint8_t* p) { return QN_WHOLE(loadu)(reinterpret_cast<const Reg*>(p)); }
    static void store(uint8_t* p, Reg v) { QN_WHOLE(storeu)(reinterpret_cast<Reg*>(p), v); }
    static Reg srli16(Reg v, int n) { return QN_OP(srli_epi16)(v, n); }
    static Reg srai16(Reg v, int n) { return QN_OP(srai_epi16)(v, n); }
    static Reg add16(Reg a, Reg b) { return QN_OP(add_epi16)(a, b); }
    static Reg sub16(Reg a, Reg b) { return QN_OP(sub_epi16)(a, b); }
    static Reg add8(Reg a, Reg b) { return QN_OP(add_epi8)(a, b); }
    static Reg mullo16(Reg a, Reg b) { return QN_OP(mullo_epi16)(a, b); }
    static Reg and_(Reg a, Reg b) { return QN_WHOLE(and)(a, b); }
    static Reg unpacklo8(Reg a, Reg b) { return QN_OP(unpacklo_epi8)(a, b); }
    static Reg unpackhi8(Reg a, Reg b) { return QN_OP(unpackhi_epi8)(a, b); }
    template <int Order>
    static Reg shufflelo16(Reg v) { return QN_OP(shufflelo_epi16)(v, Order); }
    template <int Order>
    static Reg shufflehi16(Reg v) { return QN_OP(shufflehi_epi16)(v, Order); }
    static Reg packus16(Reg a, Reg b) { return QN_OP(packus_epi16)(a, b); }
};

using Reg = V::Reg;

// Mode 0, alpha-carrying layer: every byte becomes (d·(256 − w) + s·(w + 1)) >> 8 with the
// pixel's weight w = sA (opacity 256) or (a·sA) >> 8. Both products fit 16 bits, and so does
// their sum: it is 256·d + w·(s − d) + s, at most 65535 whichever of s and d is larger.
template <bool Full>
void alphaNormal(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int pixels, int a) {
    const Reg zero = V::zero();
    const Reg opacity = V::set16(static_cast<int16_t>(a));
    const Reg base = V::set16(256);
    const Reg one = V::set16(1);
    auto blendHalf = [&](Reg d, Reg s) {
        // The pixel's source alpha (lane 3 of its four) in all four of its lanes.
        Reg w = V::template shufflehi16<0xFF>(V::template shufflelo16<0xFF>(s));
        if constexpr (!Full) w = V::srli16(V::mullo16(w, opacity), 8);
        return V::srli16(V::add16(V::mullo16(d, V::sub16(base, w)), V::mullo16(s, V::add16(w, one))), 8);
    };
    int i = 0;
    for (; i + V::kPixels <= pixels; i += V::kPixels) {
        const Reg d = V::load(dst + 4 * i);
        const Reg s = V::load(src + 4 * i);
        const Reg low = blendHalf(V::unpacklo8(d, zero), V::unpacklo8(s, zero));
        const Reg high = blendHalf(V::unpackhi8(d, zero), V::unpackhi8(s, zero));
        V::store(dst + 4 * i, V::packus16(low, high));
    }
    if (i < pixels) {
        const BlendRow rest = scalarKernels().blendRoutines(JOB_BLEND_ALPHA)[Full ? 1 : 0];
        rest(dst + 4 * i, src + 4 * i, rule, pixels - i, a);
    }
}

// Mode 0, opaque layer at opacity a < 256, every byte: from the nearer end, so that the
// product (d − s)·(256 − a) or (s − d)·a stays within 16 bits; a = 128 is the midpoint of the
// halves.
void opaqueNormalPartial(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int pixels, int a) {
    const Reg zero = V::zero();
    const Reg halfMask = V::set8(0x7F);
    const Reg factor = V::set16(static_cast<int16_t>(a > 128 ? 256 - a : a));
    int i = 0;
    for (; i + V::kPixels <= pixels; i += V::kPixels) {
        const Reg d = V::load(dst + 4 * i);
        const Reg s = V::load(src + 4 * i);
        Reg result;
        if (a == 128) {
            result = V::add8(V::and_(V::srli16(d, 1), halfMask), V::and_(V::srli16(s, 1), halfMask));
        } else {
            // Moving from `from` towards `to` by factor / 256.
            const Reg from = a > 128 ? s : d;
            const Reg to = a > 128 ? d : s;
            const Reg fromLow = V::unpacklo8(from, zero);
            const Reg fromHigh = V::unpackhi8(from, zero);
            const Reg low = V::add16(fromLow, V::srai16(V::mullo16(V::sub16(V::unpacklo8(to, zero), fromLow), factor), 8));
            const Reg high = V::add16(fromHigh, V::srai16(V::mullo16(V::sub16(V::unpackhi8(to, zero), fromHigh), factor), 8));
            result = V::packus16(low, high);
        }
        V::store(dst + 4 * i, result);
    }
    if (i < pixels) scalarKernels().blendRoutines(JOB_BLEND_OPAQUE)[0](dst + 4 * i, src + 4 * i, rule, pixels - i, a);
}

BlendKernels makeVectorSet() {
    BlendKernels set = scalarKernels();
    set.blend[JOB_BLEND_ALPHA - JOB_BLEND_OPAQUE][1] = alphaNormal<true>;
    set.blend[JOB_BLEND_ALPHA - JOB_BLEND_OPAQUE][0] = alphaNormal<false>;
    set.blend[0][0] = opaqueNormalPartial;
    return set;
}

}  // namespace

const BlendKernels* QN_KERNELS() {
    static const BlendKernels set = makeVectorSet();
    return &set;
}

}  // namespace qn
