#!/usr/bin/env python3
"""The worked example of server/DICE.md, computed without the C++: the commitment, the stream seed and the first
ten rolls of a fixed seed and two nonces. tests/server/fair_dice_test.cpp asserts the same numbers.

    tools/fair_dice_example.py            # prints the example
    tools/fair_dice_example.py SEED NONCE...  # any game: hex seed, hex nonces in seat order; then the rolls
"""
import hashlib
import sys

MASK = (1 << 64) - 1


def rotl(x, k):
    return ((x << k) | (x >> (64 - k))) & MASK


class Xoshiro256StarStar:
    def __init__(self, words):
        self.s = list(words)

    def next(self):
        s = self.s
        result = (rotl((s[1] * 5) & MASK, 7) * 9) & MASK
        t = (s[1] << 17) & MASK
        s[2] ^= s[0]
        s[3] ^= s[1]
        s[1] ^= s[2]
        s[0] ^= s[3]
        s[2] ^= t
        s[3] = rotl(s[3], 45)
        return result


def splitmix64_words(seed, count):
    words = []
    for _ in range(count):
        seed = (seed + 0x9E3779B97F4A7C15) & MASK
        z = seed
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        words.append(z ^ (z >> 31))
    return words


def generator(stream_seed):
    words = [int.from_bytes(stream_seed[8 * k:8 * k + 8], "little") for k in range(4)]
    if not any(words):
        words = splitmix64_words(0, 4)
    return Xoshiro256StarStar(words)


def uniform_below(gen, n):
    rejected = (1 << 64) % n
    word = gen.next()
    while word < rejected:
        word = gen.next()
    return word % n


def rolls(seed, nonces, count):
    stream_seed = hashlib.sha256(seed + b"".join(nonces)).digest()
    gen = generator(stream_seed)
    return stream_seed, [1 + uniform_below(gen, 6) for _ in range(count)]


def main():
    if len(sys.argv) > 1:
        seed = bytes.fromhex(sys.argv[1])
        nonces = [bytes.fromhex(n) for n in sys.argv[2:]]
    else:
        seed = bytes(range(32))
        nonces = [bytes([0xAA]) * 32, bytes([0xBB]) * 32]
    stream_seed, first = rolls(seed, nonces, 10)
    print("seed        ", seed.hex())
    for i, nonce in enumerate(nonces, 1):
        print(f"nonce {i}     ", nonce.hex())
    print("commitment  ", hashlib.sha256(seed).hexdigest())
    print("stream seed ", stream_seed.hex())
    print("rolls       ", " ".join(str(r) for r in first))


if __name__ == "__main__":
    main()
