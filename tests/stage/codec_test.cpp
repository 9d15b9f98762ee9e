/*
 * Checks base64 text and zlib or gzip data against the codec functions by round trip and by
 * damage. The helpers build repeatable input and pack it with zlib's own API, so inflateData is
 * tested against a separate compressor. Output vectors often start with stale bytes, because a
 * decode has to replace what it finds and a refused input has to leave the vector empty. The
 * inflate tests also probe joined gzip members and the limit on output size.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stage/system/codec.h"

namespace stage {
namespace {

ValueData bytes(const std::string& s) { return ValueData(s.begin(), s.end()); }

// Compressible but not trivial: runs of text broken by pseudo-random bytes.
ValueData sampleData(std::size_t size) {
    ValueData data(size);
    // A fixed seed gives the same bytes on each run, so a failing size can be reproduced.
    uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Each 64-byte block holds the 16-character phrase three times, then 16 bytes from the top
        // of the generator state. The text gives the compressor matches to find, and the noise
        // keeps literal bytes in the stream.
        data[i] = (i % 64 < 48) ? static_cast<uint8_t>("aeroplane chess "[i % 16]) : static_cast<uint8_t>(state >> 24);
    }
    return data;
}

ValueData zlibCompress(const ValueData& in) {
    // size is read and written by compress2: on entry it is the capacity of out, on return the
    // number of bytes produced. That is why out is cut to it afterwards.
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    ValueData out(size);
    EXPECT_EQ(compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), Z_BEST_COMPRESSION), Z_OK);
    out.resize(size);
    return out;
}

ValueData gzipCompress(const ValueData& in) {
    z_stream z{};
    // 15 asks for the largest window (32 KiB), and adding 16 makes zlib write a gzip header and
    // trailer in place of its own.
    EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The buffer has to take the whole stream at once, since deflate is called a single time with
    // Z_FINISH and has to answer Z_STREAM_END.
    ValueData out(deflateBound(&z, static_cast<uLong>(in.size())) + 32);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // total_out belongs to the stream state, so it is read before deflateEnd.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(bytes(c.plain)), c.encoded);
        // Two stale bytes make the empty case meaningful: decoding "" has to clear them, not just
        // succeed.
        ValueData out{9, 9};
        EXPECT_TRUE(base64Decode(c.encoded, out)) << c.encoded;
        EXPECT_EQ(out, bytes(c.plain)) << c.encoded;
    }
}

TEST(Base64, DecodesEveryByteThroughWhitespaceAndMissingPadding) {
    ValueData all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
    // The three lengths cover the three padding forms: 256 bytes leave one over (two '='), 255
    // divide evenly by three (no '='), and 254 leave two over (one '=').
    for (std::size_t length : {all.size(), all.size() - 1, all.size() - 2}) {
        const ValueData data(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string encoded = base64Encode(data);
        // Wrapped the way property-list writers do it: tabs, line breaks, a CR here and there.
        std::string wrapped = "\n\t";
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            wrapped += encoded[i];
            // A break follows every 20 characters. 255 and 254 bytes both encode to 340
            // characters, so there the last break trails the text and whitespace after the end is
            // covered too.
            if (i % 20 == 19) wrapped += "\r\n\t ";
        }
        ValueData out;
        ASSERT_TRUE(base64Decode(wrapped, out)) << length;
        EXPECT_EQ(out, data);

        std::string unpadded = encoded;
        while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
        ASSERT_TRUE(base64Decode(unpadded, out)) << length;
        EXPECT_EQ(out, data);
    }
}

TEST(Base64, RefusesMalformedText) {
    const char* cases[] = {
        "Z",             // one sextet holds no whole byte
        "Zm9vY",         // the same after a full group
        "Zg=",           // padding that does not complete the group
        "Zm9v=",         // padding after a complete group
        "====",          // padding alone
        "Zg==Zg==",      // data after padding
        "Zg=a",          // data after padding within a group
        "Zm9v!",         // outside the alphabet
        "Zm9v-_",        // the URL-safe alphabet is another format
        "Zm9v\xc3\xa9",  // non-ASCII
    };
    for (const char* text : cases) {
        ValueData out{1, 2, 3};
        EXPECT_FALSE(base64Decode(text, out)) << text;
        EXPECT_TRUE(out.empty()) << text;
    }
    ValueData out{1};
    // The explicit length of 4 carries the NUL into the decoder. Built from a plain C string, the
    // view would stop at "Zm".
    EXPECT_FALSE(base64Decode(std::string_view("Zm\0v", 4), out)) << "an embedded NUL is not whitespace";
}

// Pairs a packing helper with a label for failure messages, so that one loop can put both
// containers through the same checks.
struct Format {
    const char* name;
    ValueData (*compress)(const ValueData&);
};
const Format kFormats[] = {{"zlib", zlibCompress}, {"gzip", gzipCompress}};

TEST(Inflate, RestoresGzipAndZlibData) {
    for (const Format& format : kFormats) {
        // Size 0 is a valid stream with no content: packed it still has a header and a trailer,
        // and it has to inflate to an empty vector with a true result.
        for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{300000}}) {
            const ValueData plain = sampleData(size);
            ValueData out{7};
            ASSERT_TRUE(inflateData(format.compress(plain), out)) << format.name << " " << size;
            EXPECT_EQ(out, plain) << format.name << " " << size;
        }
    }
}

TEST(Inflate, RefusesTruncatedCorruptAndForeignData) {
    const ValueData plain = sampleData(50000);
    for (const Format& format : kFormats) {
        const ValueData packed = format.compress(plain);
        // Two bytes are a whole zlib header and ten a whole gzip header, so these cuts end just
        // where the compressed data should begin. The last cut loses one byte of the trailer.
        const std::size_t cuts[] = {1, 2, 10, packed.size() / 2, packed.size() - 1};
        for (std::size_t keep : cuts) {
            ValueData cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(keep));
            ValueData out{7};
            EXPECT_FALSE(inflateData(cut, out)) << format.name << " cut to " << keep;
            EXPECT_TRUE(out.empty());
        }
        ValueData flipped = packed;
        flipped[flipped.size() / 2] ^= 0x55;
        ValueData out;
        EXPECT_FALSE(inflateData(flipped, out)) << format.name << ": the checksum must catch a changed byte";

        ValueData trailing = packed;
        trailing.push_back('x');
        EXPECT_FALSE(inflateData(trailing, out)) << format.name << ": bytes after the end";
    }
    ValueData out;
    // No input at all is refused, unlike a packed empty buffer, which RestoresGzipAndZlibData
    // accepts.
    EXPECT_FALSE(inflateData({}, out));
    EXPECT_FALSE(inflateData(bytes("plain text, not compressed"), out));
    ValueData raw = zlibCompress(plain);
    raw.erase(raw.begin(), raw.begin() + 2);  // a bare deflate stream, header gone
    EXPECT_FALSE(inflateData(raw, out));
}

// A gzip file may be several members in a row, and the output is their contents joined: here 1000
// + 13 = 1013 bytes. Bytes after the first member are therefore not an error in themselves, while
// the lone 'x' in the test above is.
TEST(Inflate, ReadsConcatenatedGzipMembers) {
    const ValueData first = sampleData(1000);
    const ValueData second = bytes("second member");
    ValueData packed = gzipCompress(first);
    const ValueData more = gzipCompress(second);
    packed.insert(packed.end(), more.begin(), more.end());
    ValueData out;
    ASSERT_TRUE(inflateData(packed, out));
    ValueData expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(out, expected);
}

TEST(Inflate, HoldsTheOutputCap) {
    const ValueData plain = sampleData(100000);
    for (const Format& format : kFormats) {
        const ValueData packed = format.compress(plain);
        ValueData out;
        EXPECT_TRUE(inflateData(packed, out, plain.size())) << format.name << ": exactly the cap fits";
        EXPECT_EQ(out.size(), plain.size());
        // One byte less than the content, 99999 against 100000, has to fail and drop the output
        // already held from the call before.
        EXPECT_FALSE(inflateData(packed, out, plain.size() - 1)) << format.name;
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(inflateData(packed, out, 0)) << format.name;
    }
    // A small bomb: one byte past the default 64 MiB cap, in a few kilobytes; it must stop, not fill memory.
    const ValueData zeros((64u << 20) + 1, 0);
    const ValueData bomb = zlibCompress(zeros);
    ASSERT_LT(bomb.size(), 100000u);
    ValueData out;
    EXPECT_FALSE(inflateData(bomb, out)) << "the default cap is 64 MiB";
    EXPECT_FALSE(inflateData(bomb, out, 1u << 20));
    // With the cap raised to 67108865 bytes the same data inflates, which shows that the two
    // refusals came from the limit and not from the stream.
    EXPECT_TRUE(inflateData(bomb, out, zeros.size()));
    EXPECT_EQ(out, zeros);
}

}  // namespace
}  // namespace stage
