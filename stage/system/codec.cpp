#include "stage/system/codec.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

namespace stage {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kInvalid = -1;
constexpr int8_t kSpace = -2;
constexpr int8_t kPad = -3;

constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> table{};
    table.fill(kInvalid);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    for (char c : {' ', '\t', '\n', '\r', '\f', '\v'}) table[static_cast<unsigned char>(c)] = kSpace;
    table['='] = kPad;
    return table;
}

constexpr std::array<int8_t, 256> kDecode = makeDecodeTable();

bool isGzip(const ValueData& in, std::size_t at) { return in.size() - at >= 2 && in[at] == 0x1f && in[at + 1] == 0x8b; }

bool isZlib(const ValueData& in) {
    if (in.size() < 2) return false;
    const unsigned header = (static_cast<unsigned>(in[0]) << 8) | in[1];
    return (in[0] & 0x0f) == Z_DEFLATED && (in[0] >> 4) <= 7 && header % 31 == 0;
}

// One zlib stream with its cleanup tied to scope, so that every early return frees it.
class Inflater {
public:
    explicit Inflater(bool gzip) { ok_ = inflateInit2(&z_, gzip ? 15 + 16 : 15) == Z_OK; }
    ~Inflater() {
        if (ok_) inflateEnd(&z_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ok() const { return ok_; }
    z_stream& stream() { return z_; }

private:
    z_stream z_{};
    bool ok_ = false;
};

// Runs the stream from in[pos] to its end; `pos` and out's size advance past what was used and made.
bool inflateStream(z_stream& z, const ValueData& in, std::size_t& pos, ValueData& out, std::size_t& produced,
                   std::size_t limit) {
    for (;;) {
        if (produced == out.size()) {
            if (produced >= limit) return false;
            const std::size_t grow = std::max<std::size_t>(produced, 16 * 1024);
            out.resize(produced + std::min(grow, limit - produced));
        }
        // avail_in and avail_out are 32-bit: feed and drain huge buffers in slices.
        const auto inSlice = static_cast<uInt>(std::min<std::size_t>(in.size() - pos, UINT_MAX));
        const auto outSlice = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, UINT_MAX));
        z.next_in = const_cast<Bytef*>(in.data() + pos);  // zlib's API is not const-correct; it only reads
        z.avail_in = inSlice;
        z.next_out = out.data() + produced;
        z.avail_out = outSlice;
        const int rc = inflate(&z, Z_NO_FLUSH);
        pos += inSlice - z.avail_in;
        produced += outSlice - z.avail_out;
        if (rc == Z_STREAM_END) return true;
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && pos == in.size()) return false;  // truncated
        if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
    }
}

}  // namespace

bool base64Decode(std::string_view text, ValueData& out) {
    out.clear();
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t bits = 0;
    int sextets = 0;  // in the current group of four
    int padding = 0;
    for (char ch : text) {
        const int8_t v = kDecode[static_cast<unsigned char>(ch)];
        if (v == kSpace) continue;
        if (v == kPad) {
            ++padding;
            continue;
        }
        if (v == kInvalid || padding > 0) {
            out.clear();
            return false;
        }
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++sextets == 4) {
            out.push_back(static_cast<uint8_t>(bits >> 16));
            out.push_back(static_cast<uint8_t>(bits >> 8));
            out.push_back(static_cast<uint8_t>(bits));
            bits = 0;
            sextets = 0;
        }
    }
    // A group of one sextet holds no whole byte; padding, when present, must complete the group exactly.
    const bool tailOk = sextets != 1 && (padding == 0 || (sextets > 0 && sextets + padding == 4));
    if (!tailOk) {
        out.clear();
        return false;
    }
    if (sextets == 2) {
        out.push_back(static_cast<uint8_t>(bits >> 4));
    } else if (sextets == 3) {
        out.push_back(static_cast<uint8_t>(bits >> 10));
        out.push_back(static_cast<uint8_t>(bits >> 2));
    }
    return true;
}

std::string base64Encode(const ValueData& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const uint32_t bits = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += kAlphabet[(bits >> 18) & 63];
        out += kAlphabet[(bits >> 12) & 63];
        out += kAlphabet[(bits >> 6) & 63];
        out += kAlphabet[bits & 63];
    }
    const std::size_t rest = data.size() - i;
    if (rest > 0) {
        const uint32_t bits = (uint32_t{data[i]} << 16) | (rest == 2 ? uint32_t{data[i + 1]} << 8 : 0u);
        out += kAlphabet[(bits >> 18) & 63];
        out += kAlphabet[(bits >> 12) & 63];
        out += rest == 2 ? kAlphabet[(bits >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool inflateData(const ValueData& in, ValueData& out, std::size_t maxOutput) {
    out.clear();
    const bool gzip = isGzip(in, 0);
    if (!gzip && !isZlib(in)) return false;
    // One byte of room past the cap tells "exactly the cap" from "more than the cap".
    const std::size_t limit = maxOutput == SIZE_MAX ? SIZE_MAX : maxOutput + 1;
    out.resize(std::min(limit, std::max<std::size_t>(in.size() * 4, 1024)));
    std::size_t pos = 0;
    std::size_t produced = 0;
    bool ok = true;
    do {
        Inflater inflater(gzip);
        ok = inflater.ok() && inflateStream(inflater.stream(), in, pos, out, produced, limit);
        // gzip files may be several members end to end (cat a.gz b.gz); anything else after the end is corrupt.
    } while (ok && gzip && pos < in.size() && isGzip(in, pos));
    if (!ok || pos != in.size() || produced > maxOutput) {
        out.clear();
        return false;
    }
    out.resize(produced);
    return true;
}

}  // namespace stage
